// Sign-in with the seeded demo user, token renewal, the signed-in account and
// sign-out. Enough for a first token pair; the sign-in flows add their own.
#include "tools/devservice/dev_service.h"

#include <QJsonArray>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;

void registerAuth(DevService& s) {
    s.server().route(
        "/api/user/auth/login", QHttpServerRequest::Method::Post, [&s](const QHttpServerRequest& r) {
            const auto body = DevService::jsonBody(r);
            if (!body || !body->value("phone").isString() || !body->value("password").isString())
                return DevService::json(
                    QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "phone and password required"}}}}},
                    Status::UnprocessableEntity);
            DevUser* user = s.state().userByPhone(body->value("phone").toString());
            if (!user || !user->checkPassword(body->value("password").toString()))
                return DevService::error(Status::Unauthorized,
                                         QStringLiteral("شماره موبایل یا رمز عبور نادرست است."),
                                         QStringLiteral("invalid_credentials"));
            return DevService::signedIn(s, *user);
        });

    s.server().route(
        "/api/user/auth/refresh", QHttpServerRequest::Method::Post, [&s](const QHttpServerRequest& r) {
            const auto body = DevService::jsonBody(r);
            const QJsonValue token = body ? body->value("refresh_token") : QJsonValue();
            const auto pair = token.isString() ? s.state().rotate(token.toString()) : std::nullopt;
            if (!pair)
                return DevService::error(Status::Unauthorized,
                                         QStringLiteral("نشست شما معتبر نیست. دوباره وارد شوید."),
                                         QStringLiteral("invalid_refresh_token"));
            return DevService::json(*pair);
        });

    s.server().route("/api/user/auth/me", QHttpServerRequest::Method::Get, [&s](const QHttpServerRequest& r) {
        const DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        return DevService::json(QJsonObject{{"user", user->toJson()}});
    });

    s.server().route("/api/user/auth/logout", QHttpServerRequest::Method::Post,
                     [&s](const QHttpServerRequest& r) {
                         // An expired bearer is refused as on every signed-in route (the
                         // client renews and replays); none at all is accepted.
                         if (!r.value("Authorization").isEmpty() && !s.signedInUser(r))
                             return DevService::unauthorized();
                         if (const auto body = DevService::jsonBody(r))
                             s.state().revoke(body->value("refresh_token").toString());
                         return DevService::json(QJsonObject{{"ok", true}});
                     });
}

const DevEndpoints auth{"auth", registerAuth};

} // namespace

} // namespace quelbor::dev
