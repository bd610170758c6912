#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "kestrivon/stdio.h"

namespace kestrivon {

void prepareStdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

// Anonymous pipes are not overlapped: plain blocking ReadFile on the reader
// thread. A closed pipe is the end of input.
Result<std::size_t> readStdin(char* buf, std::size_t n) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE)
        return std::size_t(0);
    DWORD got = 0;
    if (!ReadFile(in, buf, DWORD(n > 0x7fffffff ? 0x7fffffff : n), &got, nullptr)) {
        DWORD e = GetLastError();
        if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF)
            return std::size_t(0);
        return Error("read error " + std::to_string(e));
    }
    return std::size_t(got);
}

} // namespace kestrivon
