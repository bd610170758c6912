// The Discord channel over the local named pipes "\\.\pipe\discord-ipc-N".
// Opened for identification only, so a program that took the pipe's name first
// cannot act as this user. Overlapped, so that a peer that stops reading (any
// local account may create the pipe while Discord is not running) costs a
// write at most writeLimit.
#include "app/features/discord/discord_pipe.h"

#include <windows.h>

#include <algorithm>

namespace quelbor {

namespace {

class WindowsDiscordPipe : public DiscordPipe {
public:
    ~WindowsDiscordPipe() override {
        close();
        if (_event)
            CloseHandle(_event);
    }

    bool open() override {
        close();
        if (!_event)
            _event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!_event)
            return false;
        for (int n = 0; n < 10; ++n) {
            const std::wstring name = L"\\\\.\\pipe\\discord-ipc-" + std::to_wstring(n);
            HANDLE h =
                CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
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
        const bool ok = transfer(false, const_cast<char*>(bytes.data()), DWORD(bytes.size()), &written);
        return ok && written == bytes.size();
    }

    std::string readAvailable(std::size_t most) override {
        if (!_handle)
            return {};
        DWORD waiting = 0;
        if (!PeekNamedPipe(_handle, nullptr, 0, nullptr, &waiting, nullptr)) {
            // A broken pipe: Discord has gone.
            if (GetLastError() == ERROR_BROKEN_PIPE)
                close();
            return {};
        }
        // The count is the peer's to choose: never more than one frame.
        const DWORD wanted = DWORD(std::min<std::size_t>({waiting, most, maxRead}));
        if (wanted == 0)
            return {};
        std::string out(wanted, '\0');
        DWORD read = 0;
        if (!transfer(true, out.data(), wanted, &read))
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
    // One overlapped read or write, waited for at most writeLimit; one still
    // pending then is cancelled (and waited for: its buffer is ours).
    bool transfer(bool reading, char* data, DWORD size, DWORD* done) {
        OVERLAPPED o{};
        o.hEvent = _event;
        ResetEvent(_event);
        const BOOL started = reading ? ReadFile(_handle, data, size, nullptr, &o)
                                     : WriteFile(_handle, data, size, nullptr, &o);
        if (!started && GetLastError() != ERROR_IO_PENDING)
            return false;
        if (!started && WaitForSingleObject(_event, DWORD(writeLimit.count())) != WAIT_OBJECT_0)
            CancelIoEx(_handle, &o);
        return GetOverlappedResult(_handle, &o, done, TRUE) != FALSE;
    }

    HANDLE _handle = nullptr;
    HANDLE _event = nullptr;
};

} // namespace

std::shared_ptr<DiscordPipe> makeSystemDiscordPipe() {
    return std::make_shared<WindowsDiscordPipe>();
}

} // namespace quelbor
