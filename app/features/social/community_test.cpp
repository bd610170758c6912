// The records and rules of the community pages: which links open, the social
// list and its cache, the referral overview, the activation checklist.
#include "app/core/shared_preferences.h"
#include "app/features/activation/activation_card.h"
#include "app/features/assistant/assistant_controller.h"
#include "app/features/referral/referral_controller.h"
#include "app/features/social/link_policy.h"
#include "app/features/social/social_accounts.h"
#include "app/net/api_exception.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

TEST(LinkPolicy, OnlyHttpsWithAHostAndTheResolveFormOfTg) {
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://t.me/quelbor", true},         {"https://quelbor.ir/guide?x=1", true},
        {"tg://resolve?domain=quelbor", true},  {"http://quelbor.ir", false},
        {"https:///path-only", false},          {"https://user:pw@quelbor.ir", false},
        {"tg://msg?text=hello", false},         {"tg://resolve?domain=quelbor&start=x", false},
        {"tg://resolve?domain=../../x", false}, {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},          {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(links::mayOpen(QUrl(QString::fromLatin1(c.url), QUrl::StrictMode)), c.opens) << c.url;
    RecordingUrlOpener opener;
    EXPECT_FALSE(links::openChecked(opener, QUrl("http://quelbor.ir"), "test:"));
    EXPECT_TRUE(links::openChecked(opener, QUrl("https://quelbor.ir"), "test:"));
    ASSERT_EQ(opener.opened.size(), 1);
}

TEST(AssistantLinks, SitePathsStayInTheAppOthersAreChecked) {
    const struct {
        const char* href;
        const char* route;
        const char* url;
    } cases[] = {
        {"/pricing?ref=bot", "/subscription", ""},
        {"/dashboard/support", "/account/tickets", ""},
        {"/dashboard/devices", "/account/devices", ""},
        {"guide/connect", "", "https://quelbor.ir/guide/connect"},
        {"/guide/connect", "", "https://quelbor.ir/guide/connect"},
        {"https://help.quelbor.ir/a", "", "https://help.quelbor.ir/a"},
        {"https://t.me/quelbor", "", "https://t.me/quelbor"},
        {"tg://resolve?domain=quelbor", "", "tg://resolve?domain=quelbor"},
        {"tg://msg?text=x", "", ""},
        {"http://quelbor.ir/guide", "", ""},
        {"https://example.com/x", "", ""},
        {"https://quelbor.ir.example.com/x", "", ""},
    };
    for (const auto& c : cases) {
        const auto link = AssistantLink::resolve(QString::fromLatin1(c.href));
        EXPECT_EQ(link.route, QString::fromLatin1(c.route)) << c.href;
        EXPECT_EQ(link.url.toString(), QString::fromLatin1(c.url)) << c.href;
    }
    EXPECT_EQ(AssistantController::plain("  a **b** __c__ "), "a b c");
}

TEST(SocialAccounts, ListAndCache) {
    const auto list = SocialAccount::listFrom(parse(R"({"social": [
        {"key": " telegram ", "label": " تلگرام ", "url": "https://t.me/q", "handle": ""},
        {"key": "x", "label": "X", "url": "tg://resolve?domain=q"},
        {"key": "y", "label": "Y", "url": "https://"},
        {"key": "", "label": "Z", "url": "https://z.ir"},
        "not an object",
        {"key": "blog", "label": "B", "url": "https://blog.quelbor.ir"}]})"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (SocialAccount{"telegram", "https://t.me/q", QStringLiteral("تلگرام"), ""}));
    EXPECT_EQ(list[0].icon(), "send");
    EXPECT_EQ(list[1].icon(), "globe");
    EXPECT_TRUE(SocialAccount::listFrom(parse(R"({"social": {}})")).empty());

    auto prefs = SharedPreferences::inMemory();
    EXPECT_TRUE(SocialLinksController::readCache(*prefs).empty());
    SocialLinksController::writeCache(*prefs, list);
    EXPECT_EQ(SocialLinksController::readCache(*prefs), list);
    for (const char* damaged : {"{not json", "{\"a\": 1}"}) {
        prefs->setString(SocialLinksController::cacheKey, damaged);
        EXPECT_TRUE(SocialLinksController::readCache(*prefs).empty()) << damaged;
    }
}

// A channel is listed exactly when the links would open it: an http one is
// skipped rather than shown and then refused.
TEST(SocialAccounts, TheListHoldsOnlyWhatTheLinksOpen) {
    const struct {
        const char* url;
        bool listed;
    } cases[] = {
        {"https://t.me/quelbor", true},
        {"https://www.instagram.com/quelbor", true},
        {"http://instagram.com/quelbor", false},
        {"https://user:pw@quelbor.ir", false},
        {"https:///nohost", false},
        {"tg://resolve?domain=quelbor", false},
        {"ftp://quelbor.ir/x", false},
    };
    for (const auto& c : cases) {
        const QString url = QString::fromLatin1(c.url);
        const auto account = SocialAccount::one(QJsonObject{{"key", "k"}, {"label", "L"}, {"url", url}});
        EXPECT_EQ(account.has_value(), c.listed) << c.url;
        if (account) {
            RecordingUrlOpener opener;
            EXPECT_TRUE(links::openChecked(opener, QUrl(account->url, QUrl::StrictMode), "test:")) << c.url;
        }
    }
}

TEST(Referral, OverviewAndTexts) {
    EXPECT_FALSE(ReferralOverview::fromJson(parse(R"({"enabled": "yes"})")).enabled);
    const auto o = ReferralOverview::fromJson(parse(R"({"enabled": true, "code": "AB12",
        "referee_reward_toman": 50000, "min_purchase_toman": 200000.7, "referrer_reward_toman": 100000,
        "counts": {"a": 1}, "invited": [{"phone_masked": "0912***1", "status": "reversed", "reward_toman": 0}, 5]})"));
    EXPECT_EQ(o.minPurchaseToman, 200000);
    ASSERT_EQ(o.invited.size(), 1u);
    EXPECT_EQ(o.invited[0].tone(), "danger");
    EXPECT_EQ((Invitee{"", "odd", "", 0}).tone(), "muted");
    // clang-format off
    EXPECT_EQ(referral::terms(o)[0], QStringLiteral("دوستتان با کد شما ثبت‌نام می‌کند و ۵۰٬۰۰۰ تومان "
                                                    "هدیه می‌گیرد."));
    // clang-format on
    EXPECT_TRUE(referral::invitation("AB12", "https://quelbor.ir")
                    .endsWith("AB12» ثبت‌نام کن: https://quelbor.ir"));
    const auto view = referral::toView(o, "https://quelbor.ir");
    EXPECT_EQ(view.value("earned").toString(), "");
    EXPECT_EQ(view.value("invitedCount").toString(), QStringLiteral("۱"));
    for (const char* bad : {R"({"code": 5})", R"({"total_earned_toman": "5"})", R"({"counts": []})",
                            R"({"counts": {"a": "1"}})", R"({"invited": [{"reward_toman": "1"}]})"})
        EXPECT_THROW(ReferralOverview::fromJson(parse(bad)), ApiException) << bad;
}

TEST(Activation, ReadRules) {
    EXPECT_EQ(
        Activation::fromJson(parse(R"({"needs_activation": 1, "has_identity": true, "ip_count": null})")),
        (Activation{false, true, false, false}));
    for (const char* bad : {R"({"ip_count": "2"})", R"({"plan_name": 3})", R"({"token_count": []})"})
        EXPECT_THROW(Activation::fromJson(parse(bad)), ApiException) << bad;
    EXPECT_NO_THROW(Activation::fromJson(parse(R"({"may_control_services": "whatever"})")));
}

} // namespace
} // namespace quelbor
