#pragma once
// Times a TCP connection to the resolver's address: the figure the engine
// shows as latency. No TLS, no data: only the connect. The connect is made and
// timed on the DNS thread (dns_thread.h), so a busy window does not add to the
// figure; measure() is called on the main thread.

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

    // The same on the calling thread.
    QCoro::Task<std::optional<std::chrono::microseconds>> measureHere(QHostAddress address) const;
};

} // namespace quelbor
