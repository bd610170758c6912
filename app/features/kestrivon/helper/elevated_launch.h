#pragma once
// Starts a program with administrator rights through the system's consent
// prompt (Windows only; plain Win32, no Qt, so it is checked with mingw-w64).

#include <string>

namespace quelbor {

struct ElevatedChild {
    void* process = nullptr; // a process handle, owned by the caller; null on failure
    unsigned long error = 0; // the system's error code when it did not start
};

// `parameters` is the command-line tail, already quoted. `owner` (a window
// handle, or null) is the window the consent prompt belongs to, so that it
// comes to the front over it instead of flashing in the taskbar. Waits for the
// user's answer to the prompt: call it off the UI thread.
ElevatedChild startElevated(const std::wstring& exe, const std::wstring& parameters, void* owner);
unsigned long exitCodeOf(void* process); // STILL_ACTIVE while it runs
void terminate(void* process);
unsigned long processIdOf(void* process);
// The process at the client end of a server pipe; 0 when unknown.
unsigned long pipeClientProcessId(void* pipe);
void closeProcess(void* process);

} // namespace quelbor
