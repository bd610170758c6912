#include "app/features/dns/latency_probe.h"

#include "app/core/async_completion.h"
#include "app/features/dns/dns_thread.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

namespace quelbor {

QCoro::Task<std::optional<std::chrono::microseconds>> LatencyProbe::measure(QHostAddress address) const {
    using Result = std::optional<std::chrono::microseconds>;
    std::shared_ptr<DnsThread> thread = DnsThread::acquire();
    const LatencyProbe probe = *this;
    // A named function, not a temporary: g++ 12 mishandles temporaries inside co_await.
    const std::function<QCoro::Task<Result>()> work = [probe, address] { return probe.measureHere(address); };
    co_return co_await thread->run(work);
}

QCoro::Task<std::optional<std::chrono::microseconds>> LatencyProbe::measureHere(QHostAddress address) const {
    auto* socket = new QTcpSocket;
    AsyncCompletion<QString> done; // empty: connected
    QObject::connect(socket, &QAbstractSocket::connected, socket, [done] { done.complete(QString()); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                     [done, socket] { done.complete(socket->errorString()); });
    const auto limit = timeout;
    // The socket's own timer goes with the socket: a one-shot limit would
    // still wake this thread after an answered probe.
    auto* limitTimer = new QTimer(socket);
    limitTimer->setSingleShot(true);
    QObject::connect(limitTimer, &QTimer::timeout, socket, [done, limit] {
        done.complete(QStringLiteral("no connection within %1 ms").arg(limit.count()));
    });
    limitTimer->start(limit);
    QElapsedTimer clock;
    clock.start();
    socket->connectToHost(address, port);
    const QString error = co_await done;
    const qint64 elapsedNs = clock.nsecsElapsed();
    limitTimer->stop();
    socket->disconnect();
    socket->abort(); // no orderly shutdown
    socket->deleteLater();
    if (!error.isEmpty()) {
        qDebug().noquote() << "latency probe to" << address.toString() << "failed:" << error;
        co_return std::nullopt;
    }
    co_return std::chrono::microseconds(elapsedNs / 1000);
}

} // namespace quelbor
