// The route feature: status, device registration and configuration, exit,
// observations, extra volume and the supported applications.
//
// The configuration names the edge the service was given at start:
//   QUELBOR_DEV_EDGE_PUBLIC_KEY   the edge's WireGuard public key (standard base64)
//   QUELBOR_DEV_EDGE_ENDPOINT     its address:port
// Without them the route is not open ("ready" false).
//
// For tests, POST /dev/kestrivon switches the account's route answers:
//   {"eligible": bool, "ready": bool, "quota_bytes": n, "left_bytes": n, "refuse_registration": bool}
// and GET /dev/kestrivon/devices lists the registered route devices with their
// public keys and addresses, so an edge can admit them.
//
// A route registration is one of the account's devices (device_endpoints.h)
// given a key: the status lists the account's devices against the plan's one
// limit, as the devices page does, and a device the account does not have yet
// takes a place under that limit.
#include "tools/devservice/dev_service.h"
#include "tools/devservice/device_endpoints.h"
#include "tools/devservice/kestrivon_extras.h"

#include <QDateTime>
#include <QJsonArray>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

struct RouteDevice {
    qint64 id = 0;
    qint64 userId = 0;
    QString name, platform, publicKey;
    QJsonValue exit = QJsonValue::Null;
    int observations = 0;
};

struct DevRoute {
    bool eligible = true;
    bool ready = true;
    qint64 quotaBytes = 50LL << 30;
    qint64 usedBytes = 0;
    qint64 leftBytes = 50LL << 30;
    bool refuseRegistration = false;
    QString edgeKey = qEnvironmentVariable("QUELBOR_DEV_EDGE_PUBLIC_KEY");
    QString edgeEndpoint = qEnvironmentVariable("QUELBOR_DEV_EDGE_ENDPOINT");
    QList<RouteDevice> devices;

    RouteDevice* find(qint64 user, qint64 id) {
        for (auto& d : devices)
            if (d.userId == user && d.id == id)
                return &d;
        return nullptr;
    }
    const RouteDevice* find(qint64 user, qint64 id) const {
        return const_cast<DevRoute*>(this)->find(user, id);
    }

    static QString address(qint64 id) { return QStringLiteral("10.77.0.%1/32").arg(1 + id); }

    QJsonObject config(const RouteDevice& d) const {
        const QJsonObject game{
            {"key", "game"},
            {"name", "بازی‌های نمایشی"},
            {"domains", QJsonArray{"games.demo.quelbor.test"}},
            {"ranges", QJsonArray{"198.18.0.0/16"}},
            {"tcp_ports", QJsonArray{27015}},
            {"udp_ports", QJsonArray{QJsonArray{27000, 27100}}},
            {"apps", QJsonObject{{"windows", QJsonArray{"gamebox.exe"}}, {"android", QJsonArray{}}}}};
        return {{"device_id", d.id},
                {"address", address(d.id)},
                {"mtu", 1420},
                {"edge", QJsonObject{{"endpoint", edgeEndpoint}, {"public_key", edgeKey}, {"keepalive", 5}}},
                {"ready", ready && !edgeKey.isEmpty() && !edgeEndpoint.isEmpty()},
                {"observe", true},
                {"profiles", QJsonObject{{"version", 1}, {"profiles", QJsonArray{game}}}}};
    }

    QJsonObject status(const DevDevices& account, qint64 user) const {
        QJsonArray mine;
        for (const auto& d : account.devices) {
            if (d.userId != user)
                continue;
            const RouteDevice* routed = find(user, d.id);
            mine.push_back(QJsonObject{{"id", d.id},
                                       {"name", d.label},
                                       {"platform", d.platform},
                                       {"exit", routed ? routed->exit : QJsonValue(QJsonValue::Null)}});
        }
        return {{"eligible", eligible},
                {"ready", ready},
                {"plan", demoAccount().planName},
                {"month", "1405-09"},
                {"quota_bytes", quotaBytes},
                {"used_bytes", usedBytes},
                {"left_bytes", leftBytes},
                {"extra_bytes", 0},
                {"warn", quotaBytes > 0 && leftBytes < quotaBytes / 10},
                {"max_devices", account.maxDevices},
                {"devices", mine},
                {"packs", QJsonArray{QJsonObject{{"id", "gb10"}, {"gb", 10}, {"toman", 90000}}}},
                {"rate_kbps", 50000},
                {"exits", QJsonArray{QJsonObject{{"id", "de-fra"},
                                                 {"country", "آلمان"},
                                                 {"country_code", "DE"},
                                                 {"datacenter", "فرانکفورت"},
                                                 {"up", true},
                                                 {"ping_ms", 84}},
                                     QJsonObject{{"id", "nl-ams"},
                                                 {"country", "هلند"},
                                                 {"country_code", "NL"},
                                                 {"datacenter", "آمستردام"},
                                                 {"up", true},
                                                 {"ping_ms", 97}}}},
                {"auto_exit", "de-fra"}};
    }
};

void registerRoute(DevService& s) {
    // The extra volume bought (kestrivon_extras_endpoints.cpp) adds to the month.
    s.feature<DevRouteExtras>().status = [&s](qint64 user) {
        QJsonObject status = s.feature<DevRoute>().status(s.feature<DevDevices>(), user);
        const qint64 extra = s.feature<DevRouteExtras>().boughtBytes.value(user);
        status.insert("extra_bytes", extra);
        status.insert("left_bytes", status.value("left_bytes").toInteger() + extra);
        return status;
    };
    s.server().route("/api/kestrivon/status", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        return DevService::json(s.feature<DevRouteExtras>().status(user->id));
    });

    s.server().route("/api/kestrivon/devices", Method::Post, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        auto& route = s.feature<DevRoute>();
        const auto body = DevService::jsonBody(r);
        if (!body || !body->value("public_key").isString() ||
            QByteArray::fromBase64(body->value("public_key").toString().toLatin1()).size() != 32)
            return DevService::error(Status::UnprocessableEntity, QStringLiteral("کلید دستگاه نامعتبر است."),
                                     QStringLiteral("validation_error"));
        const auto full = [] {
            return DevService::error(
                Status::Forbidden,
                QStringLiteral("سقف دستگاه‌های مسیر ویژه پر شده است."),
                QStringLiteral("device_limit"));
        };
        if (route.refuseRegistration)
            return full();
        const QString name = body->value("name").toString();
        const QString platform = body->value("platform").toString();
        auto& account = s.feature<DevDevices>();
        // The account's device of that name (the application names a route
        // device by the first 60 characters of its label).
        const DevDevice* device = nullptr;
        for (const auto& d : account.devices)
            if (d.userId == user->id && d.label.left(60) == name)
                device = &d;
        if (!device) {
            if (account.countOf(user->id) >= account.maxDevices)
                return full();
            DevDevice d;
            d.id = account.nextId++;
            d.userId = user->id;
            d.label = name;
            d.platform = platform;
            d.createdAt = d.lastSeenAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            account.devices.push_back(d);
            device = &account.devices.back();
        }
        RouteDevice d{device->id, user->id, name, platform, body->value("public_key").toString()};
        if (RouteDevice* known = route.find(user->id, device->id))
            *known = d;
        else
            route.devices.push_back(d);
        return DevService::json(route.config(d), Status::Created);
    });

    s.server().route("/api/kestrivon/devices/<arg>/config", Method::Get,
                     [&s](qint64 id, const QHttpServerRequest& r) {
                         DevUser* user = s.signedInUser(r);
                         if (!user)
                             return DevService::unauthorized();
                         auto& route = s.feature<DevRoute>();
                         const RouteDevice* d = route.find(user->id, id);
                         if (!d)
                             return DevService::error(Status::NotFound, QStringLiteral("دستگاه پیدا نشد."),
                                                      QStringLiteral("not_found"));
                         return DevService::json(route.config(*d));
                     });

    s.server().route(
        "/api/kestrivon/devices/<arg>/exit", Method::Put, [&s](qint64 id, const QHttpServerRequest& r) {
            DevUser* user = s.signedInUser(r);
            if (!user)
                return DevService::unauthorized();
            RouteDevice* d = s.feature<DevRoute>().find(user->id, id);
            const auto body = DevService::jsonBody(r);
            if (!d)
                return DevService::error(Status::NotFound, QStringLiteral("دستگاه پیدا نشد."),
                                         QStringLiteral("not_found"));
            if (!body || !(body->value("exit").isString() || body->value("exit").isNull()))
                return DevService::error(Status::UnprocessableEntity, QStringLiteral("سرور نامعتبر است."),
                                         QStringLiteral("validation_error"));
            d->exit = body->value("exit");
            return DevService::json(QJsonObject{{"exit", d->exit}});
        });

    s.server().route("/api/kestrivon/devices/<arg>/observations", Method::Post,
                     [&s](qint64 id, const QHttpServerRequest& r) {
                         DevUser* user = s.signedInUser(r);
                         if (!user)
                             return DevService::unauthorized();
                         RouteDevice* d = s.feature<DevRoute>().find(user->id, id);
                         const auto body = DevService::jsonBody(r);
                         if (!d)
                             return DevService::error(Status::NotFound, QStringLiteral("دستگاه پیدا نشد."),
                                                      QStringLiteral("not_found"));
                         if (!body || !body->value("rows").isArray())
                             return DevService::error(Status::UnprocessableEntity,
                                                      QStringLiteral("گزارش نامعتبر است."),
                                                      QStringLiteral("validation_error"));
                         ++d->observations;
                         return DevService::json(QJsonObject{{"ok", true}});
                     });

    s.server().route("/api/kestrivon/profiles", Method::Get, [&s](const QHttpServerRequest& r) {
        if (!s.signedInUser(r))
            return DevService::unauthorized();
        return DevService::json(QJsonObject{
            {"profiles",
             QJsonArray{QJsonObject{{"name", "بازی‌های نمایشی"},
                                    {"listed", true},
                                    {"apps", QJsonObject{{"windows", QJsonArray{"gamebox.exe"}},
                                                         {"android", QJsonArray{"com.demo.gamebox"}}}}}}}});
    });

    s.server().route("/dev/kestrivon", Method::Post, [&s](const QHttpServerRequest& r) {
        auto& route = s.feature<DevRoute>();
        const QJsonObject b = DevService::jsonBody(r).value_or(QJsonObject{});
        route.eligible = b.value("eligible").toBool(route.eligible);
        route.ready = b.value("ready").toBool(route.ready);
        route.quotaBytes = b.value("quota_bytes").toInteger(route.quotaBytes);
        route.leftBytes = b.value("left_bytes").toInteger(route.leftBytes);
        route.refuseRegistration = b.value("refuse_registration").toBool(route.refuseRegistration);
        return DevService::json(QJsonObject{{"ok", true}});
    });

    s.server().route("/dev/kestrivon/devices", Method::Get, [&s](const QHttpServerRequest&) {
        QJsonArray list;
        for (const auto& d : s.feature<DevRoute>().devices)
            list.push_back(QJsonObject{{"id", d.id},
                                       {"name", d.name},
                                       {"platform", d.platform},
                                       {"public_key", d.publicKey},
                                       {"address", DevRoute::address(d.id)},
                                       {"exit", d.exit},
                                       {"observations", d.observations}});
        return DevService::json(QJsonObject{{"devices", list}});
    });
}

const DevEndpoints route{"kestrivon", registerRoute};

} // namespace

} // namespace quelbor::dev
