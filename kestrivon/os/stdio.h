#pragma once
// Standard input and output as the protocol needs them: raw bytes, no
// newline translation, stdin read by plain blocking reads on its own thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "kestrivon/error.h"
#include "kestrivon/secret_text.h"

namespace kestrivon {

// Reads up to n bytes of standard input: the count, 0 at the end of input.
// On Windows the process's standard input handle, raw (no C runtime stream).
Result<std::size_t> readStdin(char* buf, std::size_t n);

// Writes all bytes to standard output, raw; false when they could not be
// written (a closed output, or none at all).
bool writeStdout(std::string_view bytes);

// Lines from a byte source through a 4096-byte buffer. One reader thread.
// The start line carries the private key, so lines are secret texts and the
// buffer's bytes are zeroed as soon as they are taken.
class LineReader {
public:
    // Far above the largest configuration or DNS answer a line carries.
    static constexpr std::size_t defaultMaxLine = 16 << 20;

    using Source = std::function<Result<std::size_t>(char* buf, std::size_t n)>;
    explicit LineReader(Source src, std::size_t maxLine = defaultMaxLine)
        : _src(std::move(src))
        , _maxLine(maxLine) {}
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line feed. At the end of input (error "EOF",
    // code endOfInput) or on a read error, tail gets what was read after the
    // last line feed. A line longer than maxLine bytes is skipped up to its line
    // feed and gives the error "line too long" (code lineTooLong); reading
    // may go on after it.
    Result<SecretText> readLine(SecretText* tail = nullptr);

private:
    void take(SecretText& line, std::size_t n, bool& overlong);

    Source _src;
    std::size_t _maxLine;
    char _buf[4096];
    std::size_t _at = 0, _len = 0;
};

} // namespace kestrivon
