#pragma once
// Times a TCP connection to the resolver's address: the figure the engine
// shows as latency. No TLS, no data: only the connect.

#include <QCoro/QCoroTask>
#include <QHostAddress>

#include <chrono>
#include <optional>

namespace quelbor {

struct LatencyProbe {
    quint16 port = 443;
    std::chrono::milliseconds timeout{4000};

    // The time the connection took to open, or nothing (refused,
    // unreachable, time-out). Never throws.
    QCoro::Task<std::optional<std::chrono::microseconds>> measure(QHostAddress address) const;
};

} // namespace quelbor
