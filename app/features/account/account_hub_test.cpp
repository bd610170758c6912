// The compact account hub: its rows with the unread badge, the identity card
// by the state of the account, and the social rows.
#include "app/features/account/account_hub.h"
#include "app/features/auth/account.h"
#include "app/features/social/social_accounts.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace account_hub_test {

using namespace account_hub;

TEST(AccountHub, TwoSectionsOfRowsAndTheUnreadBadge) {
    const auto none = sections(0);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0].title, QStringLiteral("اتصال"));
    EXPECT_EQ(none[1].title, QStringLiteral("حساب"));
    QStringList routes;
    for (const auto& s : none)
        for (const auto& r : s.rows)
            routes << r.route;
    EXPECT_EQ(routes,
              (QStringList{"/account/devices", "/account/addresses", "/account/consoles", "/account/logs",
                           "/account/notifications", "/account/assistant", "/account/tickets",
                           "/account/referral", "/account/profile", "/account/settings"}));
    EXPECT_TRUE(none[1].rows[0].subtitle.isEmpty()) << "the notifications row has no subtitle";
    EXPECT_TRUE(none[1].rows[4].subtitle.isEmpty()) << "nor the profile row";
    EXPECT_EQ(none[0].rows[1].title, QStringLiteral("شبکه‌های ثبت‌شده"));

    const std::pair<int, const char*> badges[] = {{0, ""},    {-3, ""},     {7, "۷"},
                                                  {99, "۹۹"}, {100, "۹۹+"}, {250, "۹۹+"}};
    for (const auto& [count, text] : badges) {
        EXPECT_EQ(badgeText(sections(count)[1].rows[0].badge), QString::fromUtf8(text)) << count;
        EXPECT_EQ(sections(count)[1].rows[1].badge, 0);
    }
}

TEST(AccountHub, TheIdentityCardByTheStateOfTheAccount) {
    EXPECT_EQ(identity(kit::AsyncValue::loading(), std::nullopt).value("state"), "loading");

    const auto service = identity(
        kit::AsyncValue::failed(kit::AsyncError::of(ApiException(QStringLiteral("سرویس در دسترس نیست.")))),
        std::nullopt);
    EXPECT_EQ(service.value("state"), "error");
    EXPECT_EQ(service.value("title").toString(), QStringLiteral("اطلاعات حساب خوانده نشد"));
    EXPECT_EQ(service.value("message").toString(), QStringLiteral("سرویس در دسترس نیست."));
    const auto other = identity(kit::AsyncValue::failed(kit::AsyncError::other()), std::nullopt);
    EXPECT_EQ(other.value("message").toString(), QStringLiteral("مشکلی پیش آمد. لطفاً دوباره تلاش کنید."));

    Account a;
    a.displayName = QStringLiteral("سارا رضایی");
    a.phone = QStringLiteral("09123456789");
    // A kept account beside a later error still shows the account.
    const auto stale = identity(kit::AsyncValue::withData(true).toError(kit::AsyncError::other()), a);
    EXPECT_EQ(stale.value("state"), "account");
    EXPECT_EQ(stale.value("name").toString(), a.displayName);
    EXPECT_EQ(stale.value("initial").toString(), QStringLiteral("س"));
    EXPECT_EQ(stale.value("phone").toString(), formatMobileForDisplay(a.phone));
    EXPECT_EQ(stale.value("spoken").toString(), a.displayName);
    a.displayName.clear();
    EXPECT_EQ(identity(kit::AsyncValue::withData(true), a).value("initial").toString(), QStringLiteral("؟"));
    // Without a name the card is read by its number.
    EXPECT_EQ(identity(kit::AsyncValue::withData(true), a).value("spoken").toString(),
              formatMobileForDisplay(a.phone));
}

TEST(AccountHub, SocialRowsWithTheirHandles) {
    EXPECT_TRUE(socialRows({}).isEmpty()) << "no channels: no section";
    const auto rows =
        socialRows({{"telegram", "https://t.me/quelbor", QStringLiteral("تلگرام"), "@quelbor"},
                    {"instagram", "https://instagram.com/q", QStringLiteral("اینستاگرام"), ""}});
    ASSERT_EQ(rows.size(), 2);
    const auto first = rows[0].toMap();
    EXPECT_EQ(first.value("title").toString(), QStringLiteral("تلگرام"));
    EXPECT_EQ(first.value("subtitle").toString(), "@quelbor");
    EXPECT_EQ(first.value("icon").toString(), "send");
    EXPECT_EQ(rows[1].toMap().value("index").toInt(), 1);
    EXPECT_TRUE(rows[1].toMap().value("subtitle").toString().isEmpty());
}

} // namespace account_hub_test
} // namespace quelbor
