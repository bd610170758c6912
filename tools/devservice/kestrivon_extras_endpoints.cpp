// The route feature's extra volume: POST /api/kestrivon/extras buys the pack
// from the wallet. The request id makes it idempotent: a purchase already made
// under that id is answered again without a second charge.
//
// For tests, POST /dev/kestrivon/extras sets {"wallet_toman": n, "lose_answers": n}
// (the next n purchases are made, but answered 504 as a gateway that gave up
// waiting) and GET /dev/kestrivon/extras tells {"charges", "wallet_toman"}.
#include "tools/devservice/dev_service.h"
#include "tools/devservice/kestrivon_extras.h"

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

struct Pack {
    QString id;
    qint64 gb;
    qint64 toman;
};
const Pack packs[] = {{QStringLiteral("gb10"), 10, 90000}};

const Pack* packById(const QString& id) {
    for (const auto& p : packs)
        if (p.id == id)
            return &p;
    return nullptr;
}

void registerExtras(DevService& s) {
    s.server().route("/api/kestrivon/extras", Method::Post, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        auto& extras = s.feature<DevRouteExtras>();
        const auto body = DevService::jsonBody(r);
        const Pack* pack = body ? packById(body->value("pack").toString()) : nullptr;
        const QString requestId = body ? body->value("request_id").toString() : QString();
        if (!pack || requestId.isEmpty())
            return DevService::error(Status::UnprocessableEntity, QStringLiteral("بستهٔ حجم نامعتبر است."),
                                     QStringLiteral("validation_error"));
        const auto key = std::make_pair(user->id, requestId);
        if (!extras.byRequestId.contains(key)) {
            if (extras.walletToman < pack->toman)
                return DevService::error(Status::PaymentRequired, QStringLiteral("موجودی کیف پول کافی نیست."),
                                         QStringLiteral("insufficient_funds"));
            extras.walletToman -= pack->toman;
            ++extras.charges;
            extras.boughtBytes[user->id] += pack->gb << 30;
            extras.byRequestId.insert(key, QJsonObject{{"pack", pack->id}, {"gb", pack->gb}});
            if (extras.answersToLose > 0) {
                --extras.answersToLose;
                return DevService::error(Status::GatewayTimeout, QStringLiteral("پاسخی از سرور نرسید."),
                                         QStringLiteral("gateway_timeout"));
            }
        }
        // The purchase answers with the account's new route status.
        return DevService::json(extras.status ? extras.status(user->id) : QJsonObject{});
    });

    s.server().route("/dev/kestrivon/extras", Method::Post, [&s](const QHttpServerRequest& r) {
        auto& extras = s.feature<DevRouteExtras>();
        const QJsonObject b = DevService::jsonBody(r).value_or(QJsonObject{});
        extras.walletToman = b.value("wallet_toman").toInteger(extras.walletToman);
        extras.answersToLose = static_cast<int>(b.value("lose_answers").toInteger(extras.answersToLose));
        return DevService::json(QJsonObject{{"ok", true}});
    });

    s.server().route("/dev/kestrivon/extras", Method::Get, [&s](const QHttpServerRequest&) {
        const auto& extras = s.feature<DevRouteExtras>();
        return DevService::json(
            QJsonObject{{"charges", extras.charges}, {"wallet_toman", extras.walletToman}});
    });
}

const DevEndpoints extras{"kestrivon extras", registerExtras};

} // namespace

} // namespace quelbor::dev
