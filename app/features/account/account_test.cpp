#include "app/features/account/notifications_controller.h"
#include "app/features/account/profile_form.h"
#include "app/features/account/unread_controller.h"
#include "app/net/api_exception.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

// A long paste into a name keeps what the service keeps of it.
TEST(ProfileForm, NamesKeepAtMostTheServicesLength) {
    ProfileForm form;
    const QString pasted(5000, QChar(0x0633));
    form.setFirstName(pasted);
    form.setLastName(QStringLiteral("رضایی"));
    EXPECT_EQ(form.firstName(), pasted.left(40));
    EXPECT_EQ(form.lastName(), QStringLiteral("رضایی"));
}

TEST(AppNotification, AgeTexts) {
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<std::pair<qint64, QString>> cases{
        {90, QStringLiteral("همین حالا")},         {-600, QStringLiteral("همین حالا")},
        {120, QStringLiteral("۲ دقیقه پیش")},      {3 * 3600, QStringLiteral("۳ ساعت پیش")},
        {26 * 3600, QStringLiteral("۱ روز پیش")},  {29 * 86400, QStringLiteral("۲۹ روز پیش")},
        {65 * 86400, QStringLiteral("۲ ماه پیش")},
    };
    for (const auto& [ago, text] : cases)
        EXPECT_EQ(AppNotification::ago(now.addSecs(-ago), now), text) << ago;
}

TEST(AppNotification, ReadsOneItem) {
    const auto n = AppNotification::fromJson(
        QJsonDocument::fromJson(R"({"id": 41.9, "title": "t", "body": null, "type": "payment"})").object());
    EXPECT_EQ(n.id, 41);
    EXPECT_FALSE(n.read);
    EXPECT_FALSE(n.createdAt);
    EXPECT_EQ(AppNotification::iconFor(n.type), "receipt");
    EXPECT_THROW(AppNotification::fromJson(QJsonDocument::fromJson(R"({"title": 5})").object()),
                 ApiException);
}

TEST(UnreadCount, Badge) {
    EXPECT_EQ(UnreadCount::badgeFor(0), "");
    EXPECT_EQ(UnreadCount::badgeFor(7), QStringLiteral("۷"));
    EXPECT_EQ(UnreadCount::badgeFor(100), QStringLiteral("۹۹+"));
}

} // namespace
} // namespace quelbor
