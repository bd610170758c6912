#include "app/platform/connection_guard.h"

namespace quelbor::connectionGuard {

QByteArray handshake() {
    return QByteArrayLiteral("quelbor_dns-connection 1\n");
}

InstanceLock::Holder holderFrom(const QByteArray& line, bool sameAccount) {
    const qsizetype end = line.indexOf('\n');
    if (end < 0 || line.left(end + 1) != handshake())
        return InstanceLock::Holder::notACopy;
    return sameAccount ? InstanceLock::Holder::thisAccount : InstanceLock::Holder::otherAccount;
}

} // namespace quelbor::connectionGuard
