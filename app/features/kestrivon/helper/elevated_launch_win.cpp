#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "app/features/kestrivon/helper/elevated_launch.h"

namespace quelbor {

ElevatedChild startElevated(const std::wstring& exe, const std::wstring& parameters, void* owner) {
    // Runs on a pool thread: the shell wants COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct ComScope {
        bool on;
        ~ComScope() {
            if (on)
                CoUninitialize();
        }
    } scope{SUCCEEDED(com)};
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = static_cast<HWND>(owner);
    info.lpVerb = L"runas";
    info.lpFile = exe.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    ElevatedChild child;
    if (!ShellExecuteExW(&info) || info.hProcess == nullptr) {
        child.error = GetLastError(); // ERROR_CANCELLED: the user said no
        return child;
    }
    child.process = info.hProcess;
    return child;
}

unsigned long exitCodeOf(void* process) {
    DWORD code = 0;
    if (!GetExitCodeProcess(static_cast<HANDLE>(process), &code))
        return 1;
    return code;
}

void terminate(void* process) {
    TerminateProcess(static_cast<HANDLE>(process), 1);
}

unsigned long processIdOf(void* process) {
    return GetProcessId(static_cast<HANDLE>(process));
}

unsigned long pipeClientProcessId(void* pipe) {
    ULONG pid = 0;
    if (!GetNamedPipeClientProcessId(static_cast<HANDLE>(pipe), &pid))
        return 0;
    return pid;
}

void closeProcess(void* process) {
    if (process)
        CloseHandle(static_cast<HANDLE>(process));
}

} // namespace quelbor
