#pragma once
// The Discord channel over Unix sockets: "discord-ipc-N" in each folder given,
// by default $XDG_RUNTIME_DIR, then $TMPDIR, $TMP, $TEMP and /tmp.

#include "app/features/discord/discord_pipe.h"

namespace quelbor {

class SocketDiscordPipe : public DiscordPipe {
public:
    explicit SocketDiscordPipe(std::vector<std::string> folders = defaultFolders());
    ~SocketDiscordPipe() override { close(); }

    static std::vector<std::string> defaultFolders();

    bool open() override;
    bool write(const std::string& bytes) override;
    std::string readAvailable(std::size_t most = maxRead) override;
    bool isOpen() const override { return _fd >= 0; }
    void close() override;

private:
    std::vector<std::string> _folders;
    int _fd = -1;
};

} // namespace quelbor
