#pragma once
// The local channel to the Discord desktop application: Windows named pipes,
// Unix sockets elsewhere. Synchronous and short: reads take only what is
// already waiting, so callers poll; a write that the peer does not take in
// writeLimit fails. Anyone may listen under Discord's name, so nothing the
// peer does holds the caller (the UI thread) longer than that, and no read
// takes more than one frame. No Qt here (the Windows side is syntax-checked
// without it).

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quelbor {

class DiscordPipe {
public:
    // One frame at most: its header and the longest payload (DiscordFrame).
    static constexpr std::size_t maxRead = 8 + 64 * 1024;
    static constexpr std::chrono::milliseconds writeLimit{250};

    virtual ~DiscordPipe() = default;
    // Opens the first of "discord-ipc-0" … "discord-ipc-9" that exists.
    virtual bool open() = 0;
    // True only when every byte was written within writeLimit.
    virtual bool write(const std::string& bytes) = 0;
    // The bytes waiting now, at most `most` (and maxRead); empty when none
    // (or not open). A peer that has gone away closes the pipe.
    virtual std::string readAvailable(std::size_t most = maxRead) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};

// This platform's pipe.
std::shared_ptr<DiscordPipe> makeSystemDiscordPipe();

} // namespace quelbor
