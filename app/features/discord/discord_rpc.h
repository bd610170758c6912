#pragma once
// A minimal client of Discord's local IPC: handshake, the ready event, then
// SET_ACTIVITY commands. One client serves one connection; after a failed
// attempt or write its user makes a new one.

#include "app/features/discord/discord_pipe.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quelbor {

// The handshake polls for the ready event until the deadline.
struct DiscordTiming {
    std::chrono::milliseconds poll{50};
    std::chrono::milliseconds deadline{2000};
};

class DiscordRpc {
public:
    using Timing = DiscordTiming;

    DiscordRpc(QString clientId, std::shared_ptr<DiscordPipe> pipe, std::function<qint64()> pid = {},
               Timing timing = {});
    ~DiscordRpc();

    // Handshake and wait for the ready event; every failing path closes the pipe.
    QCoro::Task<bool> connect();
    // None clears the activity. A failed write closes the client.
    bool setActivity(const std::optional<QJsonObject>& activity);
    // Reads and drops what Discord sent, noticing a Discord that has gone.
    void drain();
    void close();
    bool connected() const { return _connected && _pipe->isOpen(); }

private:
    QString _clientId;
    std::shared_ptr<DiscordPipe> _pipe;
    std::function<qint64()> _pid;
    Timing _timing;
    bool _connected = false;
    quint64 _nonce = 0;
    std::string _buffer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quelbor
