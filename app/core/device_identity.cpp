#include "app/core/device_identity.h"

#include "app/platform/computer_name.h"

#include <QUuid>

namespace quelbor {

QString DeviceIdentity::clean(const QString& name) {
    const QString t = name.trimmed();
    return t.size() > 60 ? t.left(60) : t;
}

DeviceIdentity::Description DeviceIdentity::describe(const NameSource& name) {
    const auto raw = name ? name() : computerName();
    if (!raw)
        return {QStringLiteral("دستگاه"), QStringLiteral("windows"), QStringLiteral("other")};
    const QString cleaned = clean(*raw);
    return {cleaned.isEmpty() ? QStringLiteral("رایانهٔ ویندوز") : cleaned, cleaned,
            QStringLiteral("windows")};
}

QCoro::Task<DeviceIdentity> DeviceIdentity::load(std::shared_ptr<SharedPreferences> prefs, NameSource name) {
    QString id = prefs->getString(storageKey).value_or(QString());
    if (id.size() < 8) {
        id = QUuid::createUuid().toString(QUuid::Id128);
        prefs->setString(storageKey, id);
    }
    auto d = describe(name);
    co_return DeviceIdentity{id, d.label, d.model, d.platform};
}

QCoro::Task<DeviceIdentity> DeviceIdentityHolder::identity() {
    if (!_value)
        _value = co_await DeviceIdentity::load(_prefs, _name);
    DeviceIdentity copy = *_value; // g++ 12 moves from a dereferenced member in co_return
    co_return copy;
}

} // namespace quelbor
