#include "app/features/discord/discord_rpc.h"

#include "app/features/discord/discord_frame.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QJsonValue>
#include <QTimer>

#include <algorithm>

namespace quelbor {

DiscordRpc::DiscordRpc(QString clientId, std::shared_ptr<DiscordPipe> pipe, std::function<qint64()> pid,
                       Timing timing)
    : _clientId(std::move(clientId))
    , _pipe(std::move(pipe))
    , _pid(pid ? std::move(pid) : [] { return QCoreApplication::applicationPid(); })
    , _timing(timing) {}

DiscordRpc::~DiscordRpc() {
    *_alive = false;
}

QCoro::Task<bool> DiscordRpc::connect() {
    if (connected())
        co_return true;
    _connected = false;
    if (!_pipe->open())
        co_return false;
    const QJsonObject hello{{"v", 1}, {"client_id", _clientId}};
    if (!_pipe->write(DiscordFrame::encode(DiscordFrame::handshake, hello))) {
        _pipe->close();
        co_return false;
    }
    std::weak_ptr<bool> alive = _alive;
    const QDeadlineTimer deadline(_timing.deadline);
    while (!deadline.hasExpired()) {
        // One frame at most: an incomplete one is shorter than that.
        _buffer +=
            _pipe->readAvailable(DiscordPipe::maxRead - std::min(_buffer.size(), DiscordPipe::maxRead));
        const auto d = DiscordFrame::decode(_buffer);
        if (d.outcome == DiscordFrame::Outcome::oversized) {
            _buffer.clear();
            _pipe->close();
            co_return false;
        }
        if (d.outcome == DiscordFrame::Outcome::complete) {
            _buffer.clear();
            _connected = d.opcode == DiscordFrame::frame && d.payload.value("evt").toString() == "READY";
            if (!_connected)
                _pipe->close();
            co_return _connected;
        }
        // Gone mid-frame: no need to wait out the deadline.
        if (!_pipe->isOpen())
            co_return false;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(_timing.poll);
        co_await timer;
        if (alive.expired())
            co_return false;
    }
    _pipe->close();
    co_return false;
}

bool DiscordRpc::setActivity(const std::optional<QJsonObject>& activity) {
    if (!connected())
        return false;
    ++_nonce;
    const QJsonObject command{
        {"cmd", "SET_ACTIVITY"},
        {"args", QJsonObject{{"pid", _pid()}, {"activity", activity ? QJsonValue(*activity) : QJsonValue()}}},
        {"nonce", QString::number(_nonce)}};
    const bool ok = _pipe->write(DiscordFrame::encode(DiscordFrame::frame, command));
    // Discord's answers are never examined.
    (void)_pipe->readAvailable();
    if (!ok)
        close();
    return ok;
}

void DiscordRpc::drain() {
    if (_connected)
        (void)_pipe->readAvailable();
}

void DiscordRpc::close() {
    _connected = false;
    _pipe->close();
}

} // namespace quelbor
