#include "app/features/dns/system_lookup.h"

#include "app/core/async_completion.h"
#include "app/features/dns/dns_forwarder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace quelbor {

QCoro::Task<> lookupThrough(QHostAddress server, QString hostname, std::chrono::milliseconds limit) {
    struct Later {
        void operator()(QObject* o) const { o->deleteLater(); }
    };
    // Made on the caller's thread, which runs its events.
    std::unique_ptr<QUdpSocket, Later> socket(new QUdpSocket);
    AsyncCompletion<bool> done;
    QUdpSocket* s = socket.get();
    QObject::connect(s, &QIODevice::readyRead, s, [s, done] {
        while (s->hasPendingDatagrams())
            s->receiveDatagram();
        done.complete(true);
    });
    const QByteArray query = DnsForwarder::probeQuery(quint16(QDateTime::currentMSecsSinceEpoch()), hostname);
    if (s->writeDatagram(query, server, 53) != query.size())
        co_return;
    QTimer::singleShot(limit, s, [done] { done.complete(false); });
    co_await done;
}

QCoro::Task<> systemLookup(QString hostname, std::chrono::milliseconds limit) {
    AsyncCompletion<bool> done;
    const int id = QHostInfo::lookupHost(hostname, qApp, [done](const QHostInfo&) { done.complete(true); });
    QTimer::singleShot(limit, qApp, [done, id] {
        if (done.complete(false))
            QHostInfo::abortHostLookup(id);
    });
    co_await done;
}

} // namespace quelbor
