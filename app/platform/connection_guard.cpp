#include "app/platform/connection_guard.h"

#include <QString>

namespace quelbor::connectionGuard {

QByteArray handshake() {
    return QByteArrayLiteral("quelbor_dns-connection 1\n");
}

bool sameProgram(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    return QString(a)
               .replace(QLatin1Char('\\'), QLatin1Char('/'))
               .compare(QString(b).replace(QLatin1Char('\\'), QLatin1Char('/')), Qt::CaseInsensitive) == 0;
}

InstanceLock::Holder holderFrom(const QByteArray& line, const ServerFacts& server, const QString& ownImage) {
    const qsizetype end = line.indexOf('\n');
    if (end < 0 || line.left(end + 1) != handshake())
        return InstanceLock::Holder::notACopy;
    if (server.image ? !sameProgram(*server.image, ownImage) : server.sameAccount)
        return InstanceLock::Holder::notACopy; // another program, or one of ours the system did not name
    return server.sameAccount ? InstanceLock::Holder::thisAccount : InstanceLock::Holder::otherAccount;
}

bool mayHandOverTo(const ServerFacts& server, const QString& ownImage) {
    return server.sameAccount && server.image && sameProgram(*server.image, ownImage);
}

} // namespace quelbor::connectionGuard
