// The Discord channel over the local named pipes "\\.\pipe\discord-ipc-N".
// Opened for identification only, so a program that took the pipe's name first
// cannot act as this user.
#include "app/features/discord/discord_pipe.h"

#include <windows.h>

namespace quelbor {

namespace {

class WindowsDiscordPipe : public DiscordPipe {
public:
    ~WindowsDiscordPipe() override { close(); }

    bool open() override {
        close();
        for (int n = 0; n < 10; ++n) {
            const std::wstring name = L"\\\\.\\pipe\\discord-ipc-" + std::to_wstring(n);
            HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
            if (h != INVALID_HANDLE_VALUE && h != nullptr) {
                _handle = h;
                return true;
            }
        }
        return false;
    }

    bool write(const std::string& bytes) override {
        if (!_handle)
            return false;
        DWORD written = 0;
        const BOOL ok = WriteFile(_handle, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        return ok && written == bytes.size();
    }

    std::string readAvailable() override {
        if (!_handle)
            return {};
        DWORD waiting = 0;
        if (!PeekNamedPipe(_handle, nullptr, 0, nullptr, &waiting, nullptr)) {
            // A broken pipe: Discord has gone.
            if (GetLastError() == ERROR_BROKEN_PIPE)
                close();
            return {};
        }
        if (waiting == 0)
            return {};
        std::string out(waiting, '\0');
        DWORD read = 0;
        if (!ReadFile(_handle, out.data(), waiting, &read, nullptr))
            return {};
        out.resize(read);
        return out;
    }

    bool isOpen() const override { return _handle != nullptr; }

    void close() override {
        if (_handle) {
            CloseHandle(_handle);
            _handle = nullptr;
        }
    }

private:
    HANDLE _handle = nullptr;
};

} // namespace

std::shared_ptr<DiscordPipe> makeSystemDiscordPipe() {
    return std::make_shared<WindowsDiscordPipe>();
}

} // namespace quelbor
