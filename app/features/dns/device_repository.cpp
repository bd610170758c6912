#include "app/features/dns/device_repository.h"

#include <QDebug>

#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/json_answer_fields.h"

#include <QJsonArray>

#include <limits>
#include <stdexcept>

namespace quelbor {
namespace {

std::optional<QString> optionalText(const QJsonObject& o, const char* key) {
    return json::trimmedText(o.value(QLatin1String(key)));
}

// A number that no int holds makes the answer unreadable.
int integerOr(const QJsonObject& o, const char* key, int fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return fallback;
    const auto n = json::wholeNumber(v);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw std::invalid_argument(std::string("number out of range at ") + key);
    return static_cast<int>(*n);
}

// The service's answer did not describe a device.
Device readDevice(const QJsonObject& json) {
    try {
        return Device::fromJson(json);
    } catch (const std::invalid_argument&) {
        throw ApiException(QStringLiteral("پاسخ سرور قابل خواندن نبود."));
    }
}

} // namespace

Device Device::fromJson(const QJsonObject& o) {
    const QJsonValue id = o.value(QStringLiteral("id"));
    const auto number = json::wholeNumber(id);
    if (!number)
        throw std::invalid_argument("device without a numeric id in range");
    Device d;
    d.id = *number;
    d.label = optionalText(o, "label");
    d.platform = optionalText(o, "platform");
    d.model = optionalText(o, "model");
    d.dohUrl = optionalText(o, "doh_url");
    d.tokenPrefix = optionalText(o, "token_prefix");
    d.hasToken = json::trueOnly(o.value(QStringLiteral("has_token")));
    if (const auto seen = optionalText(o, "last_seen_at")) {
        const QDateTime t = QDateTime::fromString(*seen, Qt::ISODateWithMs);
        if (t.isValid())
            d.lastSeenAt = t;
    }
    json::eachItem(o.value(QStringLiteral("signed_out")), [&](const QJsonValue& v) {
        if (auto t = json::trimmedText(v))
            d.signedOut.push_back(std::move(*t));
    });
    return d;
}

DeviceRoster DeviceRoster::fromJson(const QJsonObject& o) {
    DeviceRoster r;
    json::eachItem(o.value(QStringLiteral("items")), [&](const QJsonValue& v) {
        if (!v.isObject())
            return;
        // One unreadable entry costs that entry, not the whole list.
        try {
            r.items.push_back(Device::fromJson(v.toObject()));
        } catch (const std::invalid_argument& e) {
            qDebug().noquote() << "devices: entry skipped -" << e.what();
        }
    });
    r.maxDevices = integerOr(o, "max_devices", 1);
    r.used = integerOr(o, "used", 0);
    r.issuingAvailable = json::trueUnlessFalse(o.value(QStringLiteral("issuing_available")));
    return r;
}

QCoro::Task<DeviceRoster> DeviceRepository::list() {
    const QJsonObject answer = co_await _api->get(path);
    try {
        co_return DeviceRoster::fromJson(answer);
    } catch (const std::invalid_argument&) {
        throw ApiException(QStringLiteral("پاسخ سرور قابل خواندن نبود."));
    }
}

QCoro::Task<Device> DeviceRepository::registerDevice(QString appVersion, DeviceRegistration identity) {
    QJsonObject body{{"label", identity.label},
                     {"platform", identity.platform},
                     {"model", identity.model},
                     {"app_version", appVersion},
                     {"device_id_hash", identity.deviceIdHash}};
    const QJsonObject answer = co_await _api->post(path, body);
    co_return readDevice(answer);
}

QCoro::Task<Device> DeviceRepository::rotate(std::int64_t id) {
    const QString p = path + QLatin1Char('/') + QString::number(id) + QStringLiteral("/rotate");
    const QJsonObject answer = co_await _api->post(p);
    co_return readDevice(answer);
}

QCoro::Task<> DeviceRepository::revoke(std::int64_t id) {
    const QString p = path + QLatin1Char('/') + QString::number(id);
    co_await _api->del(p);
}

QCoro::Task<Device> DeviceRepository::rename(std::int64_t id, QString label) {
    const QString p = path + QLatin1Char('/') + QString::number(id);
    QJsonObject body{{"label", label}};
    const QJsonObject answer = co_await _api->patch(p, body);
    co_return readDevice(answer);
}

const Provider<DeviceRepository> deviceRepositoryProvider{
    "deviceRepositoryProvider",
    [](ProviderScope& scope) { return std::make_shared<DeviceRepository>(scope.get(apiClientProvider)); }};

} // namespace quelbor
