#include "app/net/api_client.h"
#include "app/net/platform_secure_store.h"
#include "app/net/session.h"
#include "app/net/token_store.h"
#include "tests/support/qt_test.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

TEST(Providers, StartUpResultsMustBeOverridden) {
    ProviderScope scope;
    auto messageOf = [&](auto& provider) -> std::string {
        try {
            scope.read(provider);
        } catch (const std::logic_error& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(messageOf(apiClientProvider), "apiClientProvider must be overridden in ProviderScope");
    EXPECT_EQ(messageOf(tokenStoreProvider), "tokenStoreProvider must be overridden in ProviderScope");
    EXPECT_EQ(
        messageOf(sessionSignalProvider),
        "sessionSignalProvider was read before it was overridden. main() creates the signal before bootstrap "
        "and passes it into ProviderScope.");
    EXPECT_THROW(scope.read(apiClientProvider), UnimplementedError);
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        scope.overrideWithValue(tokenStoreProvider, tokens);
        scope.overrideWithValue(sessionSignalProvider, signal);
    }
    SessionController& session() { return scope.read(sessionProvider); }

    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<TokenStore> tokens = std::make_shared<TokenStore>(store);
    std::shared_ptr<SessionSignal> signal = std::make_shared<SessionSignal>();
    ProviderScope scope;
};

TEST_F(SessionTest, StatusFollowsTheRefreshTokenAndTheSignal) {
    test::await(store->write("auth_access_token", "a"));
    test::await(tokens->load());
    EXPECT_EQ(session().state(), SessionStatus::signedOut); // an access token alone does not count

    scope.invalidate(sessionProvider);
    test::await(tokens->save({"a", "r"}));
    EXPECT_EQ(session().state(), SessionStatus::signedIn);
    signal->reportSessionLost();
    EXPECT_EQ(session().state(), SessionStatus::signedOut);
}

TEST_F(SessionTest, AcceptTokensAndForget) {
    int changes = 0;
    QObject::connect(&session(), &SessionController::stateChanged, [&] { ++changes; });
    signal->reportSessionLost();
    test::await(session().acceptTokens({"a1", "r1"}));
    EXPECT_EQ(session().state(), SessionStatus::signedIn);
    EXPECT_FALSE(signal->sessionLost());
    EXPECT_EQ(store->values(),
              (QMap<QString, QString>{{"auth_access_token", "a1"}, {"auth_refresh_token", "r1"}}));

    test::await(session().forget());
    EXPECT_EQ(session().state(), SessionStatus::signedOut);
    EXPECT_TRUE(signal->sessionLost());
    EXPECT_TRUE(store->values().isEmpty());
    EXPECT_FALSE(tokens->accessToken());
    EXPECT_EQ(changes, 2);
}

TEST_F(SessionTest, RaisingTwiceNotifiesTwice) {
    test::await(tokens->save({"a", "r"}));
    int notified = 0;
    QObject::connect(signal.get(), &SessionSignal::changed, [&] { ++notified; });
    EXPECT_EQ(session().state(), SessionStatus::signedIn);
    signal->reportSessionLost();
    signal->reportSessionLost();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(session().state(), SessionStatus::signedOut);
}

// The service's refusal is told (endedByService) only for a session in use in
// this run: accepted by the service, or signed in here. Either way the
// connection ends (refused()).
TEST_F(SessionTest, ARefusalIsToldOnlyForASessionInUseInThisRun) {
    int refusals = 0;
    QObject::connect(signal.get(), &SessionSignal::refused, [&] { ++refusals; });
    signal->reportSessionRefused(false); // kept from an earlier run, refused at once
    EXPECT_TRUE(signal->sessionLost());
    EXPECT_FALSE(signal->endedByService());
    signal->reportSessionRefused(true); // accepted in this run
    EXPECT_TRUE(signal->endedByService());
    signal->reportSignedIn();
    signal->reportSessionRefused(false); // signed in in this run
    EXPECT_TRUE(signal->endedByService());
    signal->reportSessionRefused(false); // that one is gone; nothing in use since
    EXPECT_FALSE(signal->endedByService());
    signal->reportSignedIn();
    signal->reportSessionLost(); // the user signed out
    signal->reportSessionRefused(false);
    EXPECT_FALSE(signal->endedByService());
    EXPECT_EQ(refusals, 5);
}

TEST_F(SessionTest, TokenStoreLoadsWhatWasSaved) {
    test::await(tokens->save({"a", "r"}));
    TokenStore again(store);
    test::await(again.load());
    EXPECT_EQ(again.accessToken(), "a");
    EXPECT_EQ(again.refreshToken(), "r");
    // Memory changes even when the store refuses.
    store->setFailDeletes(true);
    EXPECT_THROW(test::await(again.clear()), SecureStoreError);
    EXPECT_FALSE(again.refreshToken());
}

// ------------------------------------------------------------ secure stores

TEST(FileSecureStore, RoundTripUserOnly) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/secure_store.json";
    FileSecureStore store(path);
    EXPECT_EQ(test::await(store.read("k")), std::nullopt);
    test::await(store.write("k", "v"));
    test::await(store.write("route.key", "x"));
    EXPECT_EQ(test::await(store.read("k")), "v");
    EXPECT_EQ(QFileInfo(path).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());
    test::await(store.del("k"));
    EXPECT_EQ(test::await(FileSecureStore(path).read("k")), std::nullopt);
    EXPECT_EQ(test::await(FileSecureStore(path).read("route.key")), "x");
    test::await(store.deleteAll());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(PlatformSecureStore, OpensAStoreOnThisMachine) {
    QTemporaryDir dir;
    const QString fallback = dir.path() + "/secure_store.json";
    auto store = test::await(PlatformSecureStore::open("quelbor_dns_test", fallback));
    ASSERT_TRUE(store);
    // Whichever it is (keychain or, without one, the file), it keeps values.
    test::await(store->write("t1", "v1"));
    test::await(store->write("t2", "v2"));
    EXPECT_EQ(test::await(store->read("t1")), "v1");
    test::await(store->del("t1"));
    EXPECT_EQ(test::await(store->read("t1")), std::nullopt);
    test::await(store->deleteAll());
    EXPECT_EQ(test::await(store->read("t2")), std::nullopt);
    if (dynamic_cast<FileSecureStore*>(store.get())) {
        EXPECT_FALSE(QFile::exists(fallback)); // deleteAll removed it
    }
}

} // namespace
} // namespace quelbor
