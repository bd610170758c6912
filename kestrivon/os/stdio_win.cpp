#include <windows.h>

#include <string>

#include "kestrivon/os/stdio.h"

namespace kestrivon {

// The handles, not the C runtime's streams: a helper started through the
// consent prompt has no streams, and its pipes are set as these handles.
// The pipes are not overlapped: plain blocking ReadFile on the reader thread.
// A closed pipe is the end of input.
Result<std::size_t> readStdin(char* buf, std::size_t n) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE)
        return std::size_t(0);
    DWORD got = 0;
    if (!ReadFile(in, buf, DWORD(n > 0x7fffffff ? 0x7fffffff : n), &got, nullptr)) {
        DWORD e = GetLastError();
        if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF || e == ERROR_PIPE_NOT_CONNECTED)
            return std::size_t(0);
        return Error("read error " + std::to_string(e));
    }
    return std::size_t(got);
}

bool writeStdout(std::string_view bytes) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return false;
    while (!bytes.empty()) {
        DWORD wrote = 0;
        const DWORD n = DWORD(bytes.size() > 0x7fffffff ? 0x7fffffff : bytes.size());
        if (!WriteFile(out, bytes.data(), n, &wrote, nullptr) || wrote == 0)
            return false;
        bytes.remove_prefix(wrote);
    }
    return true;
}

} // namespace kestrivon
