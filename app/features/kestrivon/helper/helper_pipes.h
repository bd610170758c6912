#pragma once
// The named pipe pair between the application and its elevated helper on
// Windows (plain Win32, no Qt: the Windows test launcher uses it too). Each
// pipe has one instance, is made first (a pipe of that name made earlier by
// anyone makes the creation fail), takes no remote client, and admits only
// the current user and the Administrators group: a standard account that
// elevates with an administrator's credentials runs the helper as that
// account. The helper is told this process's id and checks that it serves
// both pipes.

#include <string>

namespace quelbor {

struct HelperPipes {
    // Server ends, overlapped: `in` is written (the helper's input), `out` is read.
    void* in = nullptr;
    void* out = nullptr;
    std::wstring inName, outName;
};

// Makes the pair named after tag; the system's error code, 0 on success.
unsigned long createHelperPipes(const std::wstring& tag, HelperPipes& pipes);
void closeHelperPipes(HelperPipes& pipes);

// The helper's command-line tail: --pipes "IN" "OUT" --server-pid PID.
std::wstring helperPipeParameters(const HelperPipes& pipes, unsigned long serverPid);

// The helper exits with this code when a pipe is served by another process.
constexpr unsigned long helperPipesRefusedExit = 3;

} // namespace quelbor
