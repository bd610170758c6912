// The account's activation state and referral programme, and the service's
// social channels (read by the public status answer).
// POST /dev/activation {"phone", ...keys} replaces a user's activation state.
#include "tools/devservice/demo_account.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/doh_log.h"

#include <QJsonArray>

#include <algorithm>
#include <optional>

namespace quelbor::dev {

QJsonArray devSocialChannels() {
    return QJsonArray{
        QJsonObject{{"key", "telegram"},
                    {"label", QStringLiteral("تلگرام")},
                    {"url", "https://t.me/quelbor"},
                    {"handle", "@quelbor"}},
        QJsonObject{{"key", "instagram"},
                    {"label", QStringLiteral("اینستاگرام")},
                    {"url", "https://instagram.com/quelbor"},
                    {"handle", "quelbor"}},
        QJsonObject{{"key", "discord"},
                    {"label", QStringLiteral("دیسکورد")},
                    {"url", "https://discord.gg/quelbor"},
                    {"handle", ""}},
    };
}

std::optional<QString> devPaidPlanName(DevService& s, qint64 user); // billing_endpoints.cpp

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

struct Community {
    std::map<qint64, QJsonObject> activation;

    // What the service knows of the account: served once its resolver answered
    // a lookup, paid while billing holds a paid plan.
    QJsonObject activationOf(DevService& s, qint64 user) const {
        auto it = activation.find(user);
        if (it != activation.end())
            return it->second;
        const auto& seen = s.feature<DohLog>().seen;
        const bool served =
            std::any_of(seen.cbegin(), seen.cend(), [user](const DohSeen& d) { return d.userId == user; });
        const std::optional<QString> plan = devPaidPlanName(s, user);
        return {{"needs_activation", true},
                {"has_identity", true},
                {"ever_served", served},
                {"is_paid", plan.has_value()},
                {"ip_count", 1},
                {"token_count", 0},
                {"serving_via", "doh"},
                {"plan_name", plan ? QJsonValue(*plan) : QJsonValue()},
                {"may_control_services", plan.has_value()}};
    }
};

void registerCommunity(DevService& s) {
    s.server().route("/api/user/activation", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        return DevService::json(s.feature<Community>().activationOf(s, user->id));
    });

    s.server().route("/api/referral/me", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const DemoAccount& demo = demoAccount();
        QJsonArray invited;
        int rewarded = 0;
        for (const auto& i : demo.invitees) {
            invited.push_back(QJsonObject{{"phone_masked", i.phoneMasked},
                                          {"status", i.status},
                                          {"status_label", i.statusLabel},
                                          {"reward_toman", i.rewardToman}});
            rewarded += i.status == QLatin1String("rewarded");
        }
        return DevService::json(QJsonObject{
            {"enabled", true},
            {"code", QStringLiteral("QLB%1").arg(user->id, 4, 10, QLatin1Char('0'))},
            {"referrer_reward_toman", demo.referrerRewardToman},
            {"referee_reward_toman", demo.refereeRewardToman},
            {"min_purchase_toman", demo.minPurchaseToman},
            {"total_earned_toman", demo.earnedToman()},
            {"counts", QJsonObject{{"registered", int(demo.invitees.size())}, {"rewarded", rewarded}}},
            {"invited", invited}});
    });

    s.server().route("/dev/activation", Method::Post, [&s](const QHttpServerRequest& r) {
        const auto body = DevService::jsonBody(r);
        DevUser* user = body ? s.state().userByPhone(body->value("phone").toString()) : nullptr;
        if (!user)
            return DevService::error(Status::NotFound, QStringLiteral("no user with that phone"));
        QJsonObject state = *body;
        state.remove("phone");
        s.feature<Community>().activation[user->id] = state;
        return DevService::json(state);
    });
}

const DevEndpoints community{"community", registerCommunity};

} // namespace

} // namespace quelbor::dev
