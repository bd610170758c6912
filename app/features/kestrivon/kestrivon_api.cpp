#include "app/features/kestrivon/kestrivon_api.h"

#include "app/net/api_client.h"
#include "app/net/json_answer_fields.h"

#include <QJsonArray>
#include <QJsonValue>

namespace quelbor {

namespace {

struct DecodeFailure {
    using Key = const char*;
    [[noreturn]] static void fail(const char* key, json::Expected, json::Fault fault) {
        if (fault == json::Fault::missing)
            throw KestrivonDecodeError(std::string("kestrivon: \"") + key + "\" is missing");
        // another type, or a number outside the 64-bit range
        throw KestrivonDecodeError(std::string("kestrivon: unexpected type of \"") + key + "\"");
    }
};
using DecodeFields = json::Reader<DecodeFailure>;

QJsonValue valueOf(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key));
}

bool trueOnly(const QJsonObject& o, const char* key) {
    return json::trueOnly(valueOf(o, key));
}

std::optional<std::int64_t> optInt(const QJsonObject& o, const char* key) {
    return DecodeFields::optNumber(valueOf(o, key), key);
}

std::int64_t intOr0(const QJsonObject& o, const char* key) {
    return optInt(o, key).value_or(0);
}

std::int64_t requiredInt(const QJsonObject& o, const char* key) {
    return DecodeFields::number(valueOf(o, key), key);
}

std::optional<QString> optText(const QJsonObject& o, const char* key) {
    return DecodeFields::optText(valueOf(o, key), key);
}

QString requiredText(const QJsonObject& o, const char* key) {
    return DecodeFields::text(valueOf(o, key), key);
}

template <class T> QList<T> objects(const QJsonObject& o, const char* key) {
    return DecodeFields::strictObjects<QList<T>>(valueOf(o, key), key, &T::fromJson);
}

QStringList texts(const QJsonValue& v) {
    return json::lenientTexts<QStringList>(v);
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
    if (const auto up = DecodeFields::optFlag(valueOf(o, "up"), "up"))
        e.up = *up;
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
    const QJsonValue list = valueOf(answer, "profiles");
    DecodeFields::expectList(list, "profiles");
    for (const QJsonValue& item : list.toArray()) { // absent or null: no items
        if (!item.isObject())
            continue;
        const QJsonObject p = item.toObject();
        if (!p.value(QLatin1String("name")).isString() ||
            !json::trueUnlessFalse(p.value(QLatin1String("listed"))))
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
