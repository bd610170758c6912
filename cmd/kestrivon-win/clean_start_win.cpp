// "kestrivon-win clean-start <program> <arguments…>": the elevated start of
// the application's PowerShell scripts. The consent prompt starts a program
// with the user's environment (HKCU\Environment), where a COR_* profiler or a
// user PATH would load the user's code into an elevated .NET program before
// its first line. So the prompt elevates this plain program, which starts the
// system's program with the machine's own environment and no other, and ends
// with its exit code.
#include "cmd/kestrivon-win/clean_start_win.h"

#include "app/platform/machine_environment.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrivon {

int cleanStart() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return cleanStartRefused;
    std::vector<std::wstring> args(argv + std::min(argc, 2), argv + argc);
    LocalFree(argv);
    const quelbor::MachineFolders folders = quelbor::machineFolders();
    if (args.empty() || !quelbor::isSystemProgram(args.front(), folders))
        return cleanStartRefused; // only the system's own programs
    std::wstring line;
    for (const std::wstring& a : args)
        line += (line.empty() ? L"" : L" ") + quelbor::commandLineArgument(a);
    std::wstring block =
        quelbor::environmentBlock(quelbor::machineEnvironment(quelbor::systemVariables(), folders));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(args.front().c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), folders.system.c_str(),
                        &si, &pi))
        return cleanStartRefused;
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return int(code);
}

} // namespace kestrivon
