#pragma once
// The one way the application starts a program with administrator rights on
// Windows: the shell's "runas" through the consent prompt, with an owner
// window so that the prompt comes to the front instead of flashing in the
// taskbar. The route helper and the DNS settings' scripts both go this way.

#include <string>

namespace quelbor {

struct ElevatedStart {
    void* process = nullptr; // a process handle, owned by the caller; null on failure
    unsigned long error = 0; // the system's error code when it did not start (1223: declined)
};

// `parameters` is the command-line tail, already quoted; `owner` a window
// handle (PromptOwner). Waits for the user's answer: call it off the UI thread.
ElevatedStart shellStartElevated(const std::wstring& exe, const std::wstring& parameters, void* owner);

// The window a consent prompt belongs to, made on the UI thread: the
// application's shown window, or, while the window is hidden in the tray, a
// hidden owner window of our own brought to the foreground, gone with this
// object (after the prompt was answered).
class PromptOwner {
public:
    PromptOwner();
    ~PromptOwner();
    PromptOwner(const PromptOwner&) = delete;
    PromptOwner& operator=(const PromptOwner&) = delete;
    void* handle() const { return _handle; }

private:
    void* _handle = nullptr;
    void* _own = nullptr; // ours to destroy
};

} // namespace quelbor
