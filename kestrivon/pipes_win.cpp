/*
 * Opens the two named pipes given on the command line and makes them the process's standard input
 * and output. The Win32 standard handles are replaced first, then the C runtime's stdout, so both
 * ways of writing reach the same pipe.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "kestrivon/pipes.h"

namespace kestrivon {

namespace {

// With length -1 the count n includes the null, so the string gets n - 1 characters; the null
// lands on the string's own terminator.
std::wstring wide(const char* s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    return w;
}

// rfind from position 0 can match only at the start. Ordinary file paths are thus refused before
// anything is opened.
bool isPipeName(const std::wstring& name) {
    return name.rfind(L"\\\\.\\pipe\\", 0) == 0;
}

} // namespace

Result<bool> attachPipes(int argc, char** argv) {
    if (argc < 4 || std::string_view(argv[1]) != "--pipes")
        return false;
    const std::wstring inName = wide(argv[2]), outName = wide(argv[3]);
    if (!isPipeName(inName) || !isPipeName(outName))
        return Error("kestrivon: pipes: not pipe names");
    // SECURITY_IDENTIFICATION: the application's side cannot act as this (elevated) process.
    HANDLE in = CreateFileW(inName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    HANDLE out = CreateFileW(outName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE)
        return Error("kestrivon: pipes: open error " + std::to_string(GetLastError()));
    SetStdHandle(STD_INPUT_HANDLE, in);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    // The descriptor takes over the handle, so closing the descriptor closes the pipe end too.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(out), _O_BINARY);
    if (fd < 0 || _dup2(fd, _fileno(stdout)) != 0)
        return Error("kestrivon: pipes: stdout");
    // Text mode would turn each line feed into a carriage return and line feed.
    _setmode(_fileno(stdout), _O_BINARY);
    return true;
}

} // namespace kestrivon
