#include "tools/devservice/doh_log.h"

#include <QStringList>

namespace quelbor::dev {

void DohLog::record(DohSeen s) {
    seen.push_back(std::move(s));
    if (seen.size() > 5000)
        seen.remove(0, seen.size() - 5000);
}

std::optional<std::pair<QString, int>> dnsQuestion(const QByteArray& q) {
    if (q.size() < 12)
        return std::nullopt;
    int at = 12;
    QStringList labels;
    while (at < q.size()) {
        const int len = static_cast<quint8>(q[at]);
        if (len == 0) {
            if (at + 5 > q.size())
                return std::nullopt;
            const int qtype = (static_cast<quint8>(q[at + 1]) << 8) | static_cast<quint8>(q[at + 2]);
            return std::pair{labels.join(QLatin1Char('.')).toLower(), qtype};
        }
        if (len > 63 || at + 1 + len > q.size())
            return std::nullopt;
        labels.push_back(QString::fromLatin1(q.mid(at + 1, len)));
        at += 1 + len;
    }
    return std::nullopt;
}

QString peerAddress(const QHttpServerRequest& request) {
    QHostAddress a = request.remoteAddress();
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    if (ok)
        a = QHostAddress(v4);
    return a.toString();
}

} // namespace quelbor::dev
