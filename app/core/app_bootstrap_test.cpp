/*
 * Checks the start-up from outside: tests seed in-memory stores, run AppBootstrap::run() or
 * LegacyWipe alone, then look at which keys and tokens are left. They cover the states a wipe can
 * meet (nothing stored, old data, marker already set) and a store that refuses writes or deletes.
 * The last two tests cover the version text and the providers that read the bootstrap result.
 */
#include "app/core/app_bootstrap.h"
#include "app/core/legacy_wipe.h"
#include "app/core/shared_preferences.h"
#include "app/core/window_geometry.h"
#include "app/net/secure_store.h"
#include "app/net/token_store.h"

#include "tests/support/qt_test.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

// The tokens are put straight into the store, as an earlier session would have left them, so
// "old-access" turning up later shows that they were not wiped.
std::shared_ptr<InMemorySecureStore> secureWithTokens() {
    return std::make_shared<InMemorySecureStore>(QMap<QString, QString>{
        {TokenStore::accessKey, "old-access"}, {TokenStore::refreshKey, "old-refresh"}});
}

// Two empty stores mean there is no old data: the introduction is flagged and the upgrade notice
// is not. With old data the next test expects the reverse.
TEST(LegacyWipe, FreshInstallationSetsIntro) {
    auto prefs = SharedPreferences::inMemory();
    auto secure = std::make_shared<InMemorySecureStore>();
    const auto boot = test::await(AppBootstrap::run({}, prefs, secure));
    EXPECT_EQ(prefs->getBool(wipekey::initialised), true);
    EXPECT_EQ(prefs->getBool(wipekey::introPending), true);
    EXPECT_FALSE(prefs->containsKey(wipekey::upgradeNoticePending));
    EXPECT_FALSE(boot.tokenStore->accessToken().has_value());
}

TEST(LegacyWipe, OldDataIsErasedAndTheWelcomeIsPending) {
    auto prefs = SharedPreferences::inMemory();
    prefs->setString(wipekey::oldDeviceId, "legacy");
    prefs->setDouble(windowkey::width, 1500);
    prefs->setBool("pref_close_to_tray", false);
    auto secure = secureWithTokens();
    const auto boot = test::await(AppBootstrap::run({}, prefs, secure));
    // Three keys were seeded and none of them survives; the two left are the marker and the
    // upgrade notice, which the wipe wrote.
    EXPECT_EQ(prefs->keys().size(), 2) << prefs->keys().join(',').toStdString();
    EXPECT_EQ(prefs->getBool(wipekey::upgradeNoticePending), true);
    EXPECT_FALSE(prefs->containsKey(wipekey::introPending));
    EXPECT_FALSE(secure->values().contains(TokenStore::accessKey));
    EXPECT_FALSE(boot.tokenStore->accessToken().has_value()); // the user starts signed out
}

TEST(LegacyWipe, SecondStartWipesNothing) {
    auto prefs = SharedPreferences::inMemory();
    // The marker decides, not the data: once it is set, the width and tokens that the previous
    // test saw erased must stay.
    prefs->setBool(wipekey::initialised, true);
    prefs->setDouble(windowkey::width, 1500);
    auto secure = secureWithTokens();
    const auto boot = test::await(AppBootstrap::run({}, prefs, secure));
    EXPECT_EQ(prefs->getDouble(windowkey::width), 1500.0);
    EXPECT_EQ(boot.tokenStore->accessToken(), QString("old-access"));
    EXPECT_FALSE(test::await(LegacyWipe(prefs, secure).run()));
}

TEST(LegacyWipe, MarkerThatCannotBeStoredDoesNotWipeEveryStart) {
    auto prefs = SharedPreferences::inMemory();
    auto secure = std::make_shared<InMemorySecureStore>();
    prefs->failWritesForTest(true);
    test::await(LegacyWipe(prefs, secure).run());
    EXPECT_NE(prefs->getBool(wipekey::initialised), true);

    // The user signs in; the preferences file is still broken at the next start.
    test::await(secure->write(TokenStore::accessKey, "new-access"));
    // The marker is still missing here, yet the wipe must report that it did nothing. Otherwise a
    // preferences file that stays broken would sign the user out at each start.
    EXPECT_FALSE(test::await(LegacyWipe(prefs, secure).run()));
    EXPECT_EQ(secure->values().value(TokenStore::accessKey), "new-access");

    prefs->failWritesForTest(false); // once the file can be written, the marker is set
    test::await(LegacyWipe(prefs, secure).run());
    EXPECT_EQ(prefs->getBool(wipekey::initialised), true);
    EXPECT_EQ(secure->values().value(TokenStore::accessKey), "new-access");
}

TEST(LegacyWipe, SecureStoreFailureOnlyLogs) {
    auto prefs = SharedPreferences::inMemory();
    prefs->setString(wipekey::oldDeviceId, "legacy");
    auto secure = secureWithTokens();
    secure->setFailDeletes(true);
    // True although the token deletes fail: the preferences were still wiped, and the marker and
    // notice are stored all the same.
    EXPECT_TRUE(test::await(LegacyWipe(prefs, secure).run()));
    EXPECT_EQ(prefs->getBool(wipekey::initialised), true);
    EXPECT_EQ(prefs->getBool(wipekey::upgradeNoticePending), true);
}

TEST(AppBootstrap, VersionTextJoinsVersionAndBuildNumber) {
    auto boot = test::await(
        AppBootstrap::run({}, SharedPreferences::inMemory(), std::make_shared<InMemorySecureStore>()));
    EXPECT_EQ(boot.appVersion, appVersionText());
    EXPECT_EQ(boot.appVersion.count('+'), 1);
    EXPECT_TRUE(boot.apiClient);
}

TEST(CoreProviders, StartupResultsMustBeOverridden) {
    ProviderScope scope;
    try {
        scope.read(bootstrapProvider);
        // FAIL() leaves the test at once, so a read() that returned a value instead of throwing
        // cannot pass.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "bootstrapProvider was read before it was overridden. main() must "
                                         "run AppBootstrap.run() and pass "
                                         "the result into ProviderScope.");
    }
    auto prefs = SharedPreferences::inMemory();
    // Three null pointers are enough, because the providers read below use only the preferences
    // and the version.
    scope.overrideWithValue(bootstrapProvider,
                            std::make_shared<AppBootstrap>(AppBootstrap{prefs, {}, {}, {}, "1.0.0+7"}));
    // get() gives the shared pointer, so this compares identity: the provider must hand out the
    // very store of the bootstrap result.
    EXPECT_EQ(scope.get(sharedPreferencesProvider), prefs);
    EXPECT_EQ(scope.read(appVersionProvider), "1.0.0+7");
    EXPECT_EQ(scope.read(hostPlatformProvider), HostPlatform::windows);
}

} // namespace
} // namespace quelbor
