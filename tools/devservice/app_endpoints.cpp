// The application's gate and crash reports.
//
// The gate answers the open state unless switched, for a manual test:
//   at start:  QUELBOR_DEV_GATE=maintenance|blocked|update quelbor_devservice ...
//   while up:  curl --cacert ca.pem -X POST https://127.0.0.1:8443/dev/app/status -d '{"maintenance": true}'
//              (any of "maintenance", "blocked", "force_update", with the texts of the status answer;
//               POST {} opens the gate again)
// Crash reports are kept in memory and printed; GET /dev/app/crashes lists them.
#include "tools/devservice/dev_service.h"

#include <QDebug>
#include <QJsonArray>

namespace quelbor::dev {

QJsonArray devSocialChannels(); // community_endpoints.cpp

namespace {

using Status = QHttpServerResponse::StatusCode;

struct AppGate {
    QJsonObject status;
    QJsonArray crashes;

    AppGate() {
        const QString mode = qEnvironmentVariable("QUELBOR_DEV_GATE");
        if (mode == "maintenance")
            status = {
                {"maintenance", true},
                {"maintenance_message",
                 QStringLiteral(
                     "سرویس در حال به‌روزرسانی است (سرویس توسعه).")}};
        else if (mode == "blocked")
            status = {{"blocked", true}};
        else if (mode == "update")
            status = {{"force_update", true},
                      {"latest_version", "9.9.9"},
                      {"download_url", "https://quelbor.ir/download"},
                      {"changelog", QStringLiteral("نسخهٔ آزمایشی سرویس توسعه.")}};
    }

    QJsonObject answer() const {
        QJsonObject a{{"maintenance", false},
                      {"blocked", false},
                      {"force_update", false},
                      {"update_available", false},
                      {"social", devSocialChannels()}};
        for (auto it = status.begin(); it != status.end(); ++it)
            a.insert(it.key(), it.value());
        return a;
    }
};

void registerApp(DevService& s) {
    s.server().route(
        "/api/public/app/status", QHttpServerRequest::Method::Get,
        [&s](const QHttpServerRequest&) { return DevService::json(s.feature<AppGate>().answer()); });

    s.server().route(
        "/api/public/app/crash", QHttpServerRequest::Method::Post, [&s](const QHttpServerRequest& r) {
            const auto body = DevService::jsonBody(r);
            if (!body || !body->value("report").isString())
                return DevService::error(Status::UnprocessableEntity,
                                         QStringLiteral("گزارش خطا خوانا نبود."));
            s.feature<AppGate>().crashes.append(*body);
            qDebug().noquote() << "devservice: crash report from" << body->value("version").toString() << "\n"
                               << body->value("report").toString().left(400);
            return DevService::json(QJsonObject{{"ok", true}});
        });

    // Development switches, not part of the service's API.
    s.server().route("/dev/app/status", QHttpServerRequest::Method::Post, [&s](const QHttpServerRequest& r) {
        const auto body = DevService::jsonBody(r);
        if (!body)
            return DevService::error(Status::BadRequest, QStringLiteral("a JSON object is needed"));
        s.feature<AppGate>().status = *body;
        return DevService::json(s.feature<AppGate>().answer());
    });
    s.server().route("/dev/app/crashes", QHttpServerRequest::Method::Get, [&s](const QHttpServerRequest&) {
        return DevService::json(QJsonObject{{"crashes", s.feature<AppGate>().crashes}});
    });
}

const DevEndpoints app{"app", registerApp};

} // namespace

} // namespace quelbor::dev
