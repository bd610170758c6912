#pragma once
// Standard input and output as the protocol needs them: raw bytes, no
// newline translation, stdin read by plain blocking reads on its own thread.

#include <cstddef>
#include <functional>
#include <string>

#include "kestrivon/error.h"

namespace kestrivon {

// Binary mode for stdin and stdout (Windows); nothing elsewhere.
void prepareStdio();

// Reads up to n bytes of standard input: the count, 0 at the end of input.
Result<std::size_t> readStdin(char* buf, std::size_t n);

// Lines from a byte source through a 4096-byte buffer. One reader thread.
class LineReader {
public:
    using Source = std::function<Result<std::size_t>(char* buf, std::size_t n)>;
    explicit LineReader(Source src)
        : _src(std::move(src)) {}

    // The next line without its line feed. At the end of input (error "EOF")
    // or on a read error, tail gets what was read after the last line feed.
    Result<std::string> readLine(std::string* tail = nullptr);

private:
    Source _src;
    char _buf[4096];
    std::size_t _at = 0, _len = 0;
};

} // namespace kestrivon
