#include "app/features/onboarding/onboarding_flags.h"

#include "tests/support/qt_test.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

TEST(OnboardingFlags, PendingOnlyWhenStoredTrue) {
    auto prefs = SharedPreferences::inMemory();
    EXPECT_FALSE(IntroController(prefs).pending());
    prefs->setString(IntroController::key, "true");
    EXPECT_FALSE(IntroController(prefs).pending());
    prefs->setBool(IntroController::key, true);
    EXPECT_TRUE(IntroController(prefs).pending());
    prefs->setInt(UpgradeNoticeController::key, 1);
    EXPECT_FALSE(UpgradeNoticeController(prefs).pending());
}

TEST(OnboardingFlags, ClearingTellsAtOnceThenRemovesTheKey) {
    auto prefs = SharedPreferences::inMemory();
    prefs->setBool(UpgradeNoticeController::key, true);
    UpgradeNoticeController notice(prefs);
    QSignalSpy spy(&notice, &PendingFlag::changed);
    bool keyWhenTold = false;
    QObject::connect(&notice, &PendingFlag::changed,
                     [&] { keyWhenTold = prefs->containsKey(UpgradeNoticeController::key); });
    test::await(notice.acknowledge());
    EXPECT_FALSE(notice.pending());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(keyWhenTold); // the router moves on before the store has written
    EXPECT_FALSE(prefs->containsKey(UpgradeNoticeController::key));
}

} // namespace
} // namespace quelbor
