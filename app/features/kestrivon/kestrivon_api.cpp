#include "app/features/kestrivon/kestrivon_api.h"

#include "app/net/api_client.h"
#include "app/net/json_fields.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace quelbor {

namespace {

[[noreturn]] void wrongType(const char* key) {
    throw KestrivonDecodeError(std::string("kestrivon: unexpected type of \"") + key + "\"");
}

bool absent(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

bool trueOnly(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)) == QJsonValue(true);
}

std::optional<std::int64_t> optInt(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v))
        return std::nullopt;
    const auto n = json::wholeNumber(v);
    if (!n)
        wrongType(key); // not a number, or outside the 64-bit range
    return *n;
}

std::int64_t intOr0(const QJsonObject& o, const char* key) {
    return optInt(o, key).value_or(0);
}

std::int64_t requiredInt(const QJsonObject& o, const char* key) {
    const auto v = optInt(o, key);
    if (!v)
        throw KestrivonDecodeError(std::string("kestrivon: \"") + key + "\" is missing");
    return *v;
}

std::optional<QString> optText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        wrongType(key);
    return v.toString();
}

QString requiredText(const QJsonObject& o, const char* key) {
    const auto v = optText(o, key);
    if (!v)
        throw KestrivonDecodeError(std::string("kestrivon: \"") + key + "\" is missing");
    return *v;
}

template <class T> QList<T> objects(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    QList<T> out;
    if (absent(v))
        return out;
    if (!v.isArray())
        wrongType(key);
    for (const QJsonValue& item : v.toArray())
        if (item.isObject())
            out.push_back(T::fromJson(item.toObject()));
    return out;
}

QStringList texts(const QJsonValue& v) {
    QStringList out;
    if (!v.isArray())
        return out;
    for (const QJsonValue& item : v.toArray())
        if (item.isString())
            out.push_back(item.toString());
    return out;
}

} // namespace

KestrivonDevice KestrivonDevice::fromJson(const QJsonObject& o) {
    optText(o, "name");
    optText(o, "platform");
    return {requiredInt(o, "id"), optText(o, "exit")};
}

ExtraPack ExtraPack::fromJson(const QJsonObject& o) {
    return {requiredText(o, "id"), requiredInt(o, "gb"), requiredInt(o, "toman")};
}

KestrivonExit KestrivonExit::fromJson(const QJsonObject& o) {
    KestrivonExit e;
    e.id = requiredText(o, "id");
    e.country = optText(o, "country").value_or(QString());
    e.countryCode = optText(o, "country_code").value_or(QString());
    e.datacenter = optText(o, "datacenter").value_or(QString());
    const QJsonValue up = o.value(QLatin1String("up"));
    if (!absent(up)) {
        if (!up.isBool())
            wrongType("up");
        e.up = up.toBool();
    }
    e.pingMs = optInt(o, "ping_ms");
    return e;
}

KestrivonStatus KestrivonStatus::fromJson(const QJsonObject& o) {
    KestrivonStatus s;
    s.eligible = trueOnly(o, "eligible");
    s.ready = trueOnly(o, "ready");
    s.quotaBytes = intOr0(o, "quota_bytes");
    s.usedBytes = intOr0(o, "used_bytes");
    s.leftBytes = intOr0(o, "left_bytes");
    s.extraBytes = intOr0(o, "extra_bytes");
    s.warn = trueOnly(o, "warn");
    s.maxDevices = intOr0(o, "max_devices");
    s.devices = objects<KestrivonDevice>(o, "devices");
    s.packs = objects<ExtraPack>(o, "packs");
    s.rateKbps = intOr0(o, "rate_kbps");
    s.exits = objects<KestrivonExit>(o, "exits");
    s.autoExit = optText(o, "auto_exit");
    optText(o, "plan");
    optText(o, "month");
    return s;
}

double KestrivonStatus::fraction() const {
    if (quotaBytes < 1)
        return 0.0;
    const double f = static_cast<double>(usedBytes) / static_cast<double>(quotaBytes);
    return f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f;
}

std::optional<KestrivonExit> KestrivonStatus::exitById(const std::optional<QString>& id) const {
    if (!id)
        return std::nullopt;
    for (const auto& e : exits)
        if (e.id == *id)
            return e;
    return std::nullopt;
}

QCoro::Task<KestrivonStatus> KestrivonApi::status() {
    co_return KestrivonStatus::fromJson(co_await _api->get(QStringLiteral("/api/kestrivon/status")));
}

QCoro::Task<QJsonObject> KestrivonApi::registerDevice(QString name, QString publicKey) {
    QJsonObject body;
    body.insert(QStringLiteral("public_key"), publicKey);
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("platform"), QStringLiteral("windows"));
    co_return co_await _api->post(QStringLiteral("/api/kestrivon/devices"), body);
}

QCoro::Task<QJsonObject> KestrivonApi::config(std::int64_t deviceId) {
    co_return co_await _api->get(QStringLiteral("/api/kestrivon/devices/") + QString::number(deviceId) +
                                 QStringLiteral("/config"));
}

QCoro::Task<> KestrivonApi::setExit(std::int64_t deviceId, std::optional<QString> exit) {
    QJsonObject body;
    body.insert(QStringLiteral("exit"), exit ? QJsonValue(*exit) : QJsonValue(QJsonValue::Null));
    co_await _api->put(QStringLiteral("/api/kestrivon/devices/") + QString::number(deviceId) +
                           QStringLiteral("/exit"),
                       body);
}

QCoro::Task<> KestrivonApi::observe(std::int64_t deviceId, QJsonObject report) {
    co_await _api->post(QStringLiteral("/api/kestrivon/devices/") + QString::number(deviceId) +
                            QStringLiteral("/observations"),
                        report);
}

QCoro::Task<KestrivonStatus> KestrivonApi::buyExtra(QString pack, QString requestId) {
    QJsonObject body;
    body.insert(QStringLiteral("pack"), pack);
    body.insert(QStringLiteral("request_id"), requestId);
    co_return KestrivonStatus::fromJson(co_await _api->post(QStringLiteral("/api/kestrivon/extras"), body));
}

QList<KestrivonProfile> KestrivonApi::profilesFromJson(const QJsonObject& answer) {
    QList<KestrivonProfile> out;
    const QJsonValue list = answer.value(QLatin1String("profiles"));
    if (absent(list))
        return out;
    if (!list.isArray())
        wrongType("profiles");
    for (const QJsonValue& item : list.toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject p = item.toObject();
        if (!p.value(QLatin1String("name")).isString() ||
            p.value(QLatin1String("listed")) == QJsonValue(false))
            continue;
        const QJsonObject apps = p.value(QLatin1String("apps")).toObject();
        out.push_back({texts(apps.value(QLatin1String("android"))), p.value(QLatin1String("name")).toString(),
                       texts(apps.value(QLatin1String("windows")))});
    }
    return out;
}

QCoro::Task<QList<KestrivonProfile>> KestrivonApi::listed() {
    co_return profilesFromJson(co_await _api->get(QStringLiteral("/api/kestrivon/profiles")));
}

QCoro::Task<QStringList> KestrivonApi::supported() {
    QStringList names;
    for (const auto& p : co_await listed())
        if (!names.contains(p.name))
            names.push_back(p.name);
    co_return names;
}

} // namespace quelbor
