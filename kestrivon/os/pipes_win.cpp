/*
 * Opens the two named pipes given on the command line and installs them as the process's standard
 * handles. The arguments are checked in full before a pipe is opened, and both servers are checked
 * before SetStdHandle, so a refused pipe never becomes a standard handle. Each failure after an
 * open closes what was opened.
 */
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrivon/os/pipes.h"

namespace kestrivon {

namespace {

// With length -1 the count n includes the terminator, hence n - 1 characters. An empty string
// gives n = 1 and a failure 0; both return an empty string, which isPipeName rejects.
std::wstring wide(const char* s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    return w;
}

// The prefix is 9 characters long, so a longer name has something after it. This keeps CreateFileW
// from being handed an ordinary file path or a pipe on another machine.
bool isPipeName(const std::wstring& name) {
    return name.rfind(L"\\\\.\\pipe\\", 0) == 0 && name.size() > 9;
}

// A decimal process id above 0; 0 when it is anything else.
unsigned long parsePid(std::string_view s) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit v; 4294967296 passes
    // here and is turned down by the final range check.
    if (s.empty() || s.size() > 10)
        return 0;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + unsigned(c - '0');
    }
    return v > 0xffffffffULL ? 0 : static_cast<unsigned long>(v);
}

HANDLE openEnd(const std::wstring& name, DWORD access) {
    // SECURITY_IDENTIFICATION: the serving side cannot act as this (elevated) process.
    return CreateFileW(name.c_str(), access, 0, nullptr, OPEN_EXISTING,
                       SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
}

unsigned long serverOf(HANDLE pipe) {
    ULONG pid = 0;
    // 0 when the query fails. It cannot equal the expected pid, since attachPipes has already
    // rejected 0, so an unknown server is refused.
    return GetNamedPipeServerProcessId(pipe, &pid) ? pid : 0;
}

} // namespace

Result<bool> attachPipes(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != "--pipes")
        return false;
    if (argc != 6 || std::string_view(argv[4]) != "--server-pid")
        return Error("kestrivon: pipes: usage: --pipes IN OUT --server-pid PID");
    const std::wstring inName = wide(argv[2]), outName = wide(argv[3]);
    const unsigned long server = parsePid(argv[5]);
    if (!isPipeName(inName) || !isPipeName(outName))
        return Error("kestrivon: pipes: not pipe names");
    if (server == 0)
        return Error("kestrivon: pipes: bad server process id");
    HANDLE in = openEnd(inName, GENERIC_READ);
    if (in == INVALID_HANDLE_VALUE)
        return Error("kestrivon: pipes: open error " + std::to_string(GetLastError()));
    HANDLE out = openEnd(outName, GENERIC_WRITE);
    if (out == INVALID_HANDLE_VALUE) {
        // Saved first, because CloseHandle may overwrite the thread's last error.
        const DWORD e = GetLastError();
        CloseHandle(in);
        return Error("kestrivon: pipes: open error " + std::to_string(e));
    }
    // Any process of the user could have made a pipe of that name: only the
    // application that started this helper may drive it.
    for (HANDLE end : {in, out})
        if (const unsigned long by = serverOf(end); by != server) {
            CloseHandle(in);
            CloseHandle(out);
            return Error(ErrorCode::pipesRefused, "kestrivon: pipes: served by process " +
                                                      std::to_string(by) + ", not " + std::to_string(server));
        }
    // From here the handles belong to the process as its standard input and output, so they are
    // left open.
    SetStdHandle(STD_INPUT_HANDLE, in);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    return true;
}

} // namespace kestrivon
