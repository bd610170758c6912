// The desktop account page: the tiles with the unread count, the grid's
// columns and the profile card's texts.
#include "app/features/account/account_page_model.h"
#include "app/features/auth/account.h"
#include "app/features/billing/billing_records.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace account_page_model_test {

using namespace account_page;

TEST(AccountPage, TheNotificationsTileCarriesTheUnreadCount) {
    const auto none = tiles(0);
    ASSERT_EQ(none.size(), 9u);
    EXPECT_EQ(none[4].subtitle, QStringLiteral("پیام‌ها و خبرهای کلبور"));
    EXPECT_EQ(none[4].badge, 0);
    const auto five = tiles(5);
    EXPECT_EQ(five[4].subtitle, QStringLiteral("۵ اعلان خوانده‌نشده"));
    EXPECT_EQ(five[4].badge, 5);
    for (std::size_t i = 0; i < five.size(); ++i) {
        if (i == 4)
            continue;
        EXPECT_EQ(five[i], none[i]) << i;
    }
    EXPECT_EQ(none[0].route, "/account/devices");
    EXPECT_EQ(none[8].route, "/account/settings");
}

TEST(AccountPage, ColumnsFollowTheWidth) {
    const std::pair<double, int> cases[] = {{1100, 3}, {1099, 2}, {640, 2}, {639, 1}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(columnsFor(width), columns) << width;
    EXPECT_DOUBLE_EQ(tileWidth(1028, 3), (1028 - 28) / 3.0);
}

TEST(AccountPage, TheProfileCardWithoutAnAccountOrAPaidPlan) {
    const auto empty = profile(std::nullopt, std::nullopt);
    EXPECT_EQ(empty.value("name").toString(), QStringLiteral("حساب شما"));
    EXPECT_EQ(empty.value("initial").toString(), QStringLiteral("؟"));
    EXPECT_TRUE(empty.value("phone").toString().isEmpty());
    EXPECT_TRUE(empty.value("plan").toString().isEmpty());

    Account account;
    account.phone = QStringLiteral("09123456789");
    account.displayName = QStringLiteral("سارا");
    billing::SubscriptionView view;
    billing::Subscription free;
    free.planName = QStringLiteral("رایگان");
    free.isFree = true;
    view.overview.subscription = free;
    const auto card = profile(account, view);
    EXPECT_EQ(card.value("name").toString(), QStringLiteral("سارا"));
    EXPECT_EQ(card.value("initial").toString(), QStringLiteral("س"));
    EXPECT_EQ(card.value("phone").toString(), QStringLiteral("\u2066۰۹۱۲۳۴۵۶۷۸۹\u2069"));
    EXPECT_TRUE(card.value("plan").toString().isEmpty()) << "a free plan has no pill";

    billing::Subscription paid;
    paid.planName = QStringLiteral("طلایی");
    view.overview.subscription = paid;
    EXPECT_EQ(profile(account, view).value("plan").toString(), QStringLiteral("طلایی"));
}

} // namespace account_page_model_test
} // namespace quelbor
