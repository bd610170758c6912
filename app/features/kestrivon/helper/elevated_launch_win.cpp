/*
 * Starts and handles elevated processes through plain pointers, so that callers need no Windows
 * types. The handle from startElevated serves the queries and terminate() until closeProcess()
 * releases it.
 */
#include <windows.h>

#include "app/features/kestrivon/helper/elevated_launch.h"
#include "app/platform/elevated_start.h"

namespace quelbor {

ElevatedChild startElevated(const std::wstring& exe, const std::wstring& parameters, void* owner) {
    // The application's one way to a consent prompt.
    const ElevatedStart started = shellStartElevated(exe, parameters, owner);
    return ElevatedChild{started.process, started.error};
}

unsigned long exitCodeOf(void* process) {
    DWORD code = 0;
    // A failed query reads as exit code 1, not as STILL_ACTIVE, so a caller that polls for the end
    // stops.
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
