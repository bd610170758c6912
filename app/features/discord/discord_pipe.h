#pragma once
// The local channel to the Discord desktop application: Windows named pipes,
// Unix sockets elsewhere. Synchronous and short: reads take only what is
// already waiting, so callers poll. No Qt here (the Windows side is
// syntax-checked without it).

#include <memory>
#include <string>
#include <vector>

namespace quelbor {

class DiscordPipe {
public:
    virtual ~DiscordPipe() = default;
    // Opens the first of "discord-ipc-0" … "discord-ipc-9" that exists.
    virtual bool open() = 0;
    // True only when every byte was written.
    virtual bool write(const std::string& bytes) = 0;
    // The bytes waiting now, never more; empty when none (or not open). A peer
    // that has gone away closes the pipe.
    virtual std::string readAvailable() = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};

// This platform's pipe.
std::shared_ptr<DiscordPipe> makeSystemDiscordPipe();

} // namespace quelbor
