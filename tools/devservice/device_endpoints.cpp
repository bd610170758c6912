// The account's devices and their personal resolvers: list, register (the
// plan's limit, demo_account.h; the oldest is signed out past it), rotate,
// revoke and rename. Each device's DoH URL is this service's own "/dns-query/<token>".
#include "tools/devservice/device_endpoints.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

QString newToken() {
    QString t;
    for (int i = 0; i < 4; ++i)
        t += QString::number(QRandomGenerator::system()->generate64(), 36);
    return t;
}

QJsonObject deviceJson(const DevService& s, const DevDevice& d, const QStringList& signedOut = {}) {
    QJsonObject o{{"id", d.id},
                  {"label", d.label},
                  {"platform", d.platform},
                  {"model", d.model},
                  {"app_version", d.appVersion},
                  {"doh_url", d.token.isEmpty()
                                  ? QJsonValue(QJsonValue::Null)
                                  : QJsonValue(s.baseUrl() + QStringLiteral("/dns-query/") + d.token)},
                  {"token_prefix", d.token.left(6)},
                  {"has_token", !d.token.isEmpty()},
                  {"created_at", d.createdAt},
                  {"last_seen_at", d.lastSeenAt}};
    if (!signedOut.isEmpty())
        o.insert("signed_out", QJsonArray::fromStringList(signedOut));
    return o;
}

DevDevice* findDevice(DevDevices& all, qint64 user, qint64 id) {
    for (auto& d : all.devices)
        if (d.userId == user && d.id == id)
            return &d;
    return nullptr;
}

void registerDevices(DevService& s) {
    s.server().route("/api/user/devices", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        auto& all = s.feature<DevDevices>();
        QJsonArray items;
        for (const auto& d : all.devices)
            if (d.userId == user->id)
                items.push_back(deviceJson(s, d));
        return DevService::json(QJsonObject{{"items", items},
                                            {"max_devices", all.maxDevices},
                                            {"used", items.size()},
                                            {"issuing_available", all.issuingAvailable},
                                            {"plan_name", demoAccount().planName}});
    });

    s.server().route("/api/user/devices", Method::Post, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const auto body = DevService::jsonBody(r);
        if (!body || !body->value("device_id_hash").isString())
            return DevService::json(
                QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "device_id_hash required"}}}}},
                Status::UnprocessableEntity);
        auto& all = s.feature<DevDevices>();
        if (!all.issuingAvailable)
            return DevService::error(Status::ServiceUnavailable,
                                     QStringLiteral("صدور نشانی اختصاصی موقتاً ممکن نیست."),
                                     QStringLiteral("issuing_unavailable"));
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const QString hash = body->value("device_id_hash").toString();
        for (auto& d : all.devices)
            if (d.userId == user->id && d.hash == hash) {
                if (d.token.isEmpty())
                    d.token = newToken();
                d.lastSeenAt = now;
                d.appVersion = body->value("app_version").toString();
                return DevService::json(deviceJson(s, d));
            }
        QStringList signedOut;
        while (all.countOf(user->id) >= all.maxDevices) {
            for (auto it = all.devices.begin(); it != all.devices.end(); ++it)
                if (it->userId == user->id) {
                    signedOut.push_back(it->label);
                    all.devices.erase(it);
                    break;
                }
        }
        DevDevice d;
        d.id = all.nextId++;
        d.userId = user->id;
        d.hash = hash;
        d.label = body->value("label").toString();
        d.platform = body->value("platform").toString();
        d.model = body->value("model").toString();
        d.appVersion = body->value("app_version").toString();
        d.token = newToken();
        d.createdAt = d.lastSeenAt = now;
        all.devices.push_back(d);
        return DevService::json(deviceJson(s, d, signedOut));
    });

    s.server().route("/api/user/devices/<arg>/rotate", Method::Post,
                     [&s](qint64 id, const QHttpServerRequest& r) {
                         DevUser* user = s.signedInUser(r);
                         if (!user)
                             return DevService::unauthorized();
                         DevDevice* d = findDevice(s.feature<DevDevices>(), user->id, id);
                         if (!d)
                             return DevService::error(Status::NotFound, QStringLiteral("دستگاه پیدا نشد."),
                                                      QStringLiteral("not_found"));
                         d->token = newToken();
                         return DevService::json(deviceJson(s, *d));
                     });

    s.server().route("/api/user/devices/<arg>", Method::Delete, [&s](qint64 id, const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        auto& all = s.feature<DevDevices>();
        for (auto it = all.devices.begin(); it != all.devices.end(); ++it)
            if (it->userId == user->id && it->id == id) {
                all.devices.erase(it);
                return DevService::json(QJsonObject{{"ok", true}});
            }
        return DevService::error(Status::NotFound, QStringLiteral("دستگاه پیدا نشد."),
                                 QStringLiteral("not_found"));
    });

    s.server().route("/api/user/devices/<arg>", Method::Patch, [&s](qint64 id, const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        DevDevice* d = findDevice(s.feature<DevDevices>(), user->id, id);
        if (!d)
            return DevService::error(Status::NotFound, QStringLiteral("دستگاه پیدا نشد."),
                                     QStringLiteral("not_found"));
        const auto body = DevService::jsonBody(r);
        const QString label = body ? body->value("label").toString().trimmed() : QString();
        if (label.isEmpty() || label.size() > 60)
            return DevService::error(Status::UnprocessableEntity, QStringLiteral("نام دستگاه معتبر نیست."),
                                     QStringLiteral("validation_error"));
        d->label = label;
        return DevService::json(deviceJson(s, *d));
    });
}

const DevEndpoints devices{"devices", registerDevices};

} // namespace

const DevDevice* DevDevices::byToken(const QString& token) const {
    if (token.isEmpty())
        return nullptr;
    for (const auto& d : devices)
        if (d.token == token)
            return &d;
    return nullptr;
}

int DevDevices::countOf(qint64 user) const {
    int n = 0;
    for (const auto& d : devices)
        n += d.userId == user;
    return n;
}

} // namespace quelbor::dev
