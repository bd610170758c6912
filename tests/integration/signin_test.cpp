// The way in against the development service (in process, plain HTTP): the
// sign-in flow's state table, the account's one read, the unread poll with its
// announcement, and the real sign-in screen driven by key and mouse input,
// ending in a sign-out that restores the simulated adapters. Runs in a network
// namespace of its own (the connection binds 127.0.0.1:53).
#include "app/core/router.h"
#include "app/features/account/notifications_controller.h"
#include "app/features/account/sign_out.h"
#include "app/features/account/unread_controller.h"
#include "app/features/auth/account.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/auth/sign_in_form.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/dns/dns_wiring.h"
#include "app/features/dns/windows_tunnel.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/net/api_exception.h"
#include "app/net/api_retry.h"
#include "app/platform/simulated_windows_host.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"
#include "tools/devservice/dev_service.h"

#include "tests/support/qt_test.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

constexpr auto demoPhone = "09123456789";
constexpr auto devCode = "123456";

dev::DevService::Options serviceOptions(int resendAfter) {
    dev::DevService::Options o;
    o.resendAfterSeconds = resendAfter;
    return o;
}

struct Rig {
    explicit Rig(int resendAfter = 120)
        : service(serviceOptions(resendAfter)) {
        EXPECT_TRUE(service.start());
        scope = test::appScope(prefs, service.baseUrl(), QJsonObject{});
        scope->overrideWithValue<CommandRunner>(powershellRunnerProvider, host);
        // The in-process service speaks plain HTTP, its resolver too.
        scope->overrideWith<DnsEngineDeps>(dnsEngineDepsProvider, [](ProviderScope& s) {
            auto deps = dnsEngineDepsFromScope(s);
            DnsForwarder::Options options;
            options.allowPlainHttp = true;
            deps->tunnel.forwarders = dnsForwarderFactory(options);
            return deps;
        });
    }
    SignInController& flow() { return scope->read(signInProvider); }
    SessionController& session() { return scope->read(sessionProvider); }
    int hits(const char* path) const { return service.hits(QString::fromLatin1(path)); }
    void post(const QString& path, const QJsonObject& body) {
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(service.baseUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        auto* reply = net.post(request, QJsonDocument(body).toJson());
        ASSERT_TRUE(test::spinUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
    }

    dev::DevService service;
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
    std::shared_ptr<SimulatedWindowsHost> host = std::make_shared<SimulatedWindowsHost>();
    std::unique_ptr<ProviderScope> scope;
};

TEST(SignInFlow, WalksTheStateTable) {
    Rig r;
    auto& f = r.flow();
    const SignInState initial;

    // Invalid numbers never reach the service.
    for (const char* bad : {"", "0812345678", "91234567", "09123"}) {
        test::await(f.submitPhone(bad));
        EXPECT_EQ(f.state().error, signInTexts().invalidPhone) << bad;
        EXPECT_EQ(f.state().step, SignInStep::phone);
    }
    EXPECT_EQ(r.hits("/api/user/auth/register/start"), 0);

    // A new number (written with the country code and Persian digits): a
    // registration code, a refused code, then the profile.
    test::await(f.submitPhone(QStringLiteral("+98 ۹۳۵ ۱۱۱ ۲۲۳۳")));
    EXPECT_EQ(f.state().phone, "09351112233");
    EXPECT_EQ(f.state().step, SignInStep::code);
    EXPECT_EQ(f.state().purpose, OtpPurpose::registration);
    EXPECT_EQ(f.state().resendAfter, 120s);
    EXPECT_FALSE(f.state().error);
    f.usePasswordInstead(); // not offered while registering
    EXPECT_EQ(f.state().step, SignInStep::code);
    test::await(f.submitCode("000000"));
    EXPECT_TRUE(f.state().codeRejected);
    EXPECT_EQ(f.state().error, QStringLiteral("کد تأیید نادرست است."));
    EXPECT_FALSE(f.state().busy);
    f.inputEdited();
    EXPECT_FALSE(f.state().codeRejected);
    EXPECT_FALSE(f.state().error);
    test::await(f.submitCode(devCode));
    EXPECT_EQ(f.state().step, SignInStep::profile);
    EXPECT_TRUE(f.state().flowToken);
    test::await(f.submitProfile("  سارا ", " رضایی", "secret123", " "));
    EXPECT_EQ(f.state(), initial);
    EXPECT_TRUE(r.session().signedIn());
    ASSERT_TRUE(r.scope->read(signedInAccountProvider).state());
    EXPECT_EQ(r.scope->read(signedInAccountProvider).state()->displayName, QStringLiteral("سارا رضایی"));
    test::await(performSignOut(*r.scope));
    EXPECT_FALSE(r.session().signedIn());

    // The demo number: password step; empty and wrong passwords; a code
    // instead, back to the password, a reset through a code.
    test::await(f.submitPhone(demoPhone));
    EXPECT_EQ(f.state().step, SignInStep::password);
    EXPECT_EQ(f.state().purpose, OtpPurpose::login);
    EXPECT_EQ(f.state().resendAfter, 120s);
    const int logins = r.hits("/api/user/auth/login");
    test::await(f.submitPassword(""));
    EXPECT_EQ(f.state().error, signInTexts().emptyPassword);
    EXPECT_EQ(r.hits("/api/user/auth/login"), logins);
    test::await(f.submitPassword("wrong-password"));
    EXPECT_EQ(f.state().step, SignInStep::password);
    EXPECT_TRUE(f.state().error);
    EXPECT_FALSE(f.state().busy);
    test::await(f.useOneTimeCodeInstead());
    EXPECT_EQ(f.state().step, SignInStep::code);
    EXPECT_EQ(f.state().purpose, OtpPurpose::login);
    EXPECT_FALSE(f.state().error);
    f.usePasswordInstead();
    EXPECT_EQ(f.state().step, SignInStep::password);
    test::await(f.startPasswordReset());
    EXPECT_EQ(f.state().step, SignInStep::code);
    EXPECT_EQ(f.state().purpose, OtpPurpose::reset);
    // A resend before the wait is over is refused by the service and shown.
    test::await(f.resendCode());
    EXPECT_EQ(f.state().step, SignInStep::code);
    EXPECT_TRUE(f.state().error);
    test::await(f.submitCode(devCode));
    EXPECT_EQ(f.state().step, SignInStep::newPassword);
    test::await(f.submitNewPassword("fresh-pass-1"));
    EXPECT_EQ(f.state(), initial);
    EXPECT_TRUE(r.session().signedIn());
    test::await(performSignOut(*r.scope));

    // The new password holds; a login by code signs in too.
    test::await(f.submitPhone(demoPhone));
    test::await(f.submitPassword("fresh-pass-1"));
    EXPECT_TRUE(r.session().signedIn());
    test::await(performSignOut(*r.scope));

    // The later steps without their flow token start over with their text.
    f.restart();
    test::await(f.submitProfile("نام", "نام", "secret123", ""));
    EXPECT_EQ(f.state(), initial.copyWith({.error = signInTexts().registrationExpired}));
    test::await(f.submitNewPassword("secret123"));
    EXPECT_EQ(f.state(), initial.copyWith({.error = signInTexts().resetExpired}));
    EXPECT_FALSE(r.session().signedIn());
}

TEST(SignInFlow, TwoQuickSubmitsOfTheNumberSendOneCode) {
    Rig r;
    auto& f = r.flow();
    auto first = f.submitPhone("09351112244");
    auto second = f.submitPhone("09351112244");
    EXPECT_TRUE(f.state().busy);
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_EQ(r.hits("/api/user/auth/register/start"), 1);
    EXPECT_EQ(f.state().step, SignInStep::code);
}

// Leaving a step while its request is on the way: the answer belongs to the
// abandoned step and changes nothing of the step the user went to.
TEST(SignInFlow, AnAnswerForAnAbandonedStepIsIgnored) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(SignInController&)> request; // started, not awaited
        std::function<void(SignInController&)> back;
        bool fromCodeStep; // the code step first (by a code instead of the password)
        SignInStep step;   // where going back leads
    };
    const auto restart = [](SignInController& f) { f.restart(); };
    const auto toPassword = [](SignInController& f) { f.usePasswordInstead(); };
    const auto resend = [](SignInController& f) { return f.resendCode(); };
    const Case cases[] = {
        {"resend, then Escape", resend, restart, true, SignInStep::phone},
        {"resend, then the password instead", resend, toPassword, true, SignInStep::password},
        {"a wrong password, then Escape",
         [](SignInController& f) { return f.submitPassword("wrong-password"); }, restart, false,
         SignInStep::phone},
        {"the right password, then Escape",
         [](SignInController& f) { return f.submitPassword(dev::DevService::demoPassword); }, restart, false,
         SignInStep::phone},
    };
    for (const auto& c : cases) {
        Rig r(0); // a resend is allowed at once
        auto& f = r.flow();
        test::await(f.submitPhone(demoPhone));
        ASSERT_EQ(f.state().step, SignInStep::password) << c.name;
        if (c.fromCodeStep) {
            test::await(f.useOneTimeCodeInstead());
            ASSERT_EQ(f.state().step, SignInStep::code) << c.name;
        }
        const SignInState left = f.state();
        auto pending = c.request(f);
        ASSERT_TRUE(f.state().busy) << c.name;
        c.back(f);
        const SignInState after = f.state();
        test::await(std::move(pending));
        EXPECT_EQ(f.state(), after) << c.name;
        EXPECT_EQ(f.state().step, c.step) << c.name;
        EXPECT_FALSE(f.state().busy) << c.name;
        EXPECT_FALSE(f.state().error) << c.name;
        EXPECT_FALSE(r.session().signedIn()) << c.name;
        if (c.step == SignInStep::password) {
            EXPECT_EQ(f.state().phone, left.phone) << c.name;
        }
    }
}

// The logout's own 401 renews the pair; the replay names the refresh token the
// renewal gave, so that one is revoked and nothing of the session stays usable.
TEST(SignOut, RevokesTheRefreshTokenOfARenewalOnTheWay) {
    Rig r;
    test::await(r.flow().submitPhone(demoPhone));
    test::await(r.flow().submitPassword(dev::DevService::demoPassword));
    ASSERT_TRUE(r.session().signedIn());
    auto tokens = r.scope->get(tokenStoreProvider);
    const QString firstRefresh = *tokens->refreshToken();
    // The access token has run out: the next request is refused and renews.
    test::await(tokens->save(TokenPair{"expired-access", firstRefresh}));
    const int renewals = r.hits("/api/user/auth/refresh");

    test::await(performSignOut(*r.scope));
    EXPECT_FALSE(r.session().signedIn());
    ASSERT_EQ(r.hits("/api/user/auth/refresh"), renewals + 1) << "the logout renewed the pair";
    EXPECT_EQ(r.service.state().refreshTokenCount(), 0) << "every refresh token was revoked";
}

TEST(AccountProvider, OneReadAfterAStartWithStoredTokensNoneAfterASignIn) {
    Rig r;
    // Signed in by the flow: the sign-in's copy, no request.
    test::await(r.flow().submitPhone(demoPhone));
    test::await(r.flow().submitPassword(dev::DevService::demoPassword));
    auto& account = r.scope->read(accountProvider);
    EXPECT_EQ(test::await(account.account()).phone, demoPhone);
    EXPECT_EQ(r.hits("/api/user/auth/me"), 0);

    // A new start with the stored tokens: one read, however often it is asked.
    auto tokens = r.scope->get(tokenStoreProvider);
    auto restarted = test::appScope(SharedPreferences::inMemory(), r.service.baseUrl(), QJsonObject{});
    restarted->overrideWithValue<CommandRunner>(powershellRunnerProvider, r.host);
    test::await(restarted->read(sessionProvider)
                    .acceptTokens(TokenPair{*tokens->accessToken(), *tokens->refreshToken()}));
    auto& again = restarted->read(accountProvider);
    const Account first = test::await(again.account());
    EXPECT_EQ(first.displayName, QStringLiteral("کاربر نمونه"));
    EXPECT_EQ(first.phone, demoPhone) << first.phone.toStdString() << "|" << first.displayName.toStdString();
    EXPECT_EQ(test::await(again.account()), first);
    EXPECT_EQ(r.hits("/api/user/auth/me"), 1);

    // A refresh asks the service; sign-out drops the account.
    test::await(again.reload());
    EXPECT_EQ(r.hits("/api/user/auth/me"), 2);
    test::await(performSignOut(*restarted));
    EXPECT_FALSE(again.hasAccount());
}

TEST(UnreadCount, PollsAnnouncesOnceAndStopsWhileSignedOut) {
    Rig r;
    QList<std::tuple<int, QString, QString>> announced;
    bool foreground = true;
    auto make = [&] {
        return std::make_shared<UnreadCount>(UnreadCount::Deps{
            .api = [&r]() -> ApiClient& { return r.scope->read(apiClientProvider); },
            .session = r.scope->get(sessionProvider),
            .prefs = r.prefs,
            .announce = [&announced](int id, QString title, QString body) -> QCoro::Task<> {
                announced.append({id, title, body});
                co_return;
            },
            .foreground = [&foreground] { return foreground; },
        });
    };
    auto unread = make();
    EXPECT_FALSE(unread->polling());
    test::await(r.flow().submitPhone(demoPhone));
    test::await(r.flow().submitPassword(dev::DevService::demoPassword));
    EXPECT_TRUE(unread->polling());
    ASSERT_TRUE(test::spinUntil([&] { return unread->hasValue(); }));
    EXPECT_EQ(unread->count(), 1);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(std::get<1>(announced[0]), QStringLiteral("پاداش دعوت"));

    // Re-read, invalidated, or made anew after a restart: not announced again.
    test::await(unread->refresh());
    unread->invalidate();
    test::spinFor(100ms);
    auto restarted = make();
    ASSERT_TRUE(test::spinUntil([&] { return restarted->hasValue(); }));
    EXPECT_EQ(announced.size(), 1);
    restarted.reset();

    // A new notification arrives: the poll reads it and hands it over once,
    // with its title trimmed; not on ticks while in the background.
    unread->setPollInterval(50ms);
    foreground = false;
    r.post("/dev/notifications", {{"phone", demoPhone}, {"title", "  پاسخ تیکت  "}, {"type", "ticket"}});
    test::spinFor(200ms);
    EXPECT_EQ(unread->count(), 1);
    foreground = true;
    ASSERT_TRUE(test::spinUntil([&] { return unread->count() == 2; }));
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(std::get<1>(announced[1]), QStringLiteral("پاسخ تیکت"));
    EXPECT_EQ(std::get<2>(announced[1]), QString());
    unread->adjust(-5);
    EXPECT_EQ(unread->count(), 0);

    // Signed out: the count is dropped and nothing is asked any more.
    test::await(performSignOut(*r.scope));
    EXPECT_FALSE(unread->hasValue());
    EXPECT_FALSE(unread->polling());
    const int reads = r.hits("/api/user/notifications/unread-count");
    test::spinFor(200ms);
    EXPECT_EQ(r.hits("/api/user/notifications/unread-count"), reads);
}

// A start that races the network: the first read fails, and the scope's
// retry rule reads again instead of leaving the badge empty until the poll.
TEST(UnreadCount, TheReadOfAStartIsTriedAgainByTheRetryRule) {
    Rig r;
    test::await(r.flow().submitPhone(demoPhone));
    test::await(r.flow().submitPassword(dev::DevService::demoPassword));
    const QString path = QStringLiteral("/api/user/notifications/unread-count");
    r.service.failAnswers(path, 503);
    QList<int> retries;
    const int before = r.hits("/api/user/notifications/unread-count");
    auto unread = std::make_shared<UnreadCount>(UnreadCount::Deps{
        .api = [&r]() -> ApiClient& { return r.scope->read(apiClientProvider); },
        .session = r.scope->get(sessionProvider),
        .prefs = r.prefs,
        .announce = [](int, QString, QString) -> QCoro::Task<> { co_return; },
        .foreground = [] { return true; },
        .retry = [&](int retryCount, std::exception_ptr) -> std::optional<std::chrono::milliseconds> {
            retries << retryCount;
            if (retryCount == 1)
                r.service.restoreAnswers(path); // the network is back for the third try
            return retryCount < 3 ? std::optional(10ms) : std::nullopt;
        },
    });
    ASSERT_TRUE(test::spinUntil([&] { return unread->hasValue(); }, 10s)) << "the badge stayed empty";
    EXPECT_EQ(unread->count(), 1);
    EXPECT_EQ(retries, (QList<int>{0, 1}));
    EXPECT_EQ(r.hits("/api/user/notifications/unread-count") - before, 3);
}

// "ادامه" refused with 429 and Retry-After, then pressed again within the
// wait: the form's error now says that the number was not sent and how long
// is left, instead of setting the first text back (which changes nothing).
TEST(SignInPhone, ASecondPressWithinTheWaitSaysItWasHeldBack) {
    Rig r;
    r.service.holdOffAnswers("/api/user/auth/register/start", 429, 30);
    test::await(r.flow().submitPhone(demoPhone));
    const QString first = r.flow().errorText();
    EXPECT_EQ(first, apiStatusText(429));
    const int sent = r.hits("/api/user/auth/register/start");
    test::await(r.flow().submitPhone(demoPhone));
    EXPECT_EQ(r.hits("/api/user/auth/register/start"), sent) << "a held-back request is not sent";
    const QString second = r.flow().errorText();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.startsWith(QStringLiteral("درخواست فرستاده نشد"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("۳۰")) || second.contains(QStringLiteral("۲۹")))
        << second.toStdString();
}

// The notifications page's first read refused with 429 and Retry-After: it
// reads again once the wait is over, not before, and shows the list.
TEST(Notifications, AFirstReadRefusedWithAWaitReadsAgainAfterIt) {
    Rig r;
    test::await(r.flow().submitPhone(demoPhone));
    test::await(r.flow().submitPassword(dev::DevService::demoPassword));
    const QString path = QStringLiteral("/api/user/notifications");
    r.service.holdOffAnswers(path, 429, 1);
    QElapsedTimer sinceRefusal;
    r.scope->setRetryRule([&](int retryCount, std::exception_ptr e) {
        if (retryCount == 0) {
            sinceRefusal.start();
            r.service.restoreAnswers(path);
        }
        return apiRetry(retryCount, e);
    });
    auto& notifications = r.scope->read(notificationsProvider);
    notifications.load();
    ASSERT_TRUE(test::spinUntil([&] { return notifications.items().has_value(); }, 10s))
        << "never read again after the refusal";
    EXPECT_GE(sinceRefusal.elapsed(), 900) << "read again before the wait was over";
    EXPECT_FALSE(notifications.items()->empty());
    EXPECT_EQ(r.hits("/api/user/notifications"), 2);
}

// The loaded sign-in screen inside its frame, driven as a person would.
class SignInScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        attachScope(engine, *r.scope);
        kit::installKit(engine);
        QuelborApp::registerQmlTypes();
        window.resize(1100, 720);
        QQmlComponent frame(&engine, QUrl("qrc:/qt/qml/Quelbor/App/desktop/pages/DeskAuthFrame.qml"));
        root.reset(frame.createWithInitialProperties({{"childPage", "features/auth/SignInScreen.qml"}}));
        ASSERT_TRUE(root) << frame.errorString().toStdString();
        QQmlComponent card(&engine, QUrl("qrc:/qt/qml/Quelbor/App/features/account/SignOutCard.qml"));
        signOut.reset(card.create());
        ASSERT_TRUE(signOut) << card.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
    }

    QQuickItem* find(const QString& name) {
        std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* at) -> QQuickItem* {
            if (at->objectName() == name && at->isVisible())
                return at;
            for (QQuickItem* child : at->childItems())
                if (QQuickItem* hit = search(child))
                    return hit;
            return nullptr;
        };
        return search(window.contentItem());
    }
    bool shown(const QString& name) {
        return test::spinUntil([&] { return find(name) != nullptr; }, 5000ms);
    }
    void click(const QString& name) {
        ASSERT_TRUE(shown(name)) << name.toStdString();
        QQuickItem* item = find(name);
        ASSERT_TRUE(test::spinUntil([&] { return item->isEnabled(); }, 5000ms)) << name.toStdString();
        test::spinFor(400ms); // the step's entrance has settled
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }
    void type(const QString& name, const QString& text, bool enter = false) {
        click(name);
        keys(text);
        if (enter)
            QTest::keyClick(&window, Qt::Key_Return);
    }
    // Key presses carrying each character, Persian ones too.
    void keys(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, &window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QString step() { return r.flow().stepName(); }
    bool reachesStep(const char* s) {
        return test::spinUntil([&] { return step() == QLatin1String(s) && !r.flow().busy(); }, 5000ms);
    }
    bool signedIn() {
        return test::spinUntil([&] { return r.session().signedIn(); }, 5000ms);
    }
    void signOutInCode() {
        test::await(performSignOut(*r.scope));
        ASSERT_TRUE(reachesStep("phone"));
    }

    Rig r{2}; // a new code may be asked for after two seconds
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> root;
    std::unique_ptr<QObject> signOut;
};

TEST_F(SignInScreenTest, EveryRoadInAndTheSignOutThatRestoresTheAdapters) {
    // A new number: a wrong code shows its text; the resend waits for the countdown.
    type("phoneField", "09351112255");
    click("continueButton");
    ASSERT_TRUE(reachesStep("code"));
    EXPECT_EQ(r.flow().purposeName(), "registration");
    EXPECT_FALSE(find("usePasswordButton"));
    ASSERT_TRUE(shown("resendCountdown"));
    EXPECT_FALSE(find("resendButton"));
    type("otpField", "000000");
    ASSERT_TRUE(test::spinUntil([&] { return r.flow().codeRejected(); }, 5000ms));
    ASSERT_TRUE(shown("signInError"));
    EXPECT_EQ(r.flow().errorText(), QStringLiteral("کد تأیید نادرست است."));
    ASSERT_TRUE(shown("resendButton")); // after the two seconds
    EXPECT_FALSE(find("resendCountdown"));
    click("resendButton");
    ASSERT_TRUE(
        test::spinUntil([&] { return r.hits("/api/user/auth/register/start") == 2 && !r.flow().busy(); }));
    ASSERT_TRUE(shown("resendCountdown"));
    type("otpField", devCode);
    ASSERT_TRUE(reachesStep("profile"));
    type("firstNameFieldInput", QStringLiteral("سارا"));
    type("lastNameFieldInput", QStringLiteral("رضایی"));
    type("newAccountPasswordFieldInput", "short");
    click("createAccountButton");
    test::spinFor(200ms);
    EXPECT_EQ(step(), "profile"); // the password rule held it back
    keys("er123");
    click("createAccountButton");
    ASSERT_TRUE(signedIn());
    EXPECT_TRUE(test::spinUntil([&] { return r.scope->read(routerProvider).location() == "/home"; }));
    signOutInCode();

    // The demo number by password, then by a code.
    type("phoneField", demoPhone, true);
    ASSERT_TRUE(reachesStep("password"));
    type("passwordFieldInput", dev::DevService::demoPassword, true);
    ASSERT_TRUE(signedIn());
    signOutInCode();
    type("phoneField", demoPhone, true);
    ASSERT_TRUE(reachesStep("password"));
    click("useCodeButton");
    ASSERT_TRUE(reachesStep("code"));
    EXPECT_EQ(r.flow().purposeName(), "login");
    type("otpField", devCode);
    ASSERT_TRUE(signedIn());
    signOutInCode();

    // A password reset ends signed in.
    type("phoneField", demoPhone, true);
    ASSERT_TRUE(reachesStep("password"));
    click("forgotButton");
    ASSERT_TRUE(reachesStep("code"));
    EXPECT_EQ(r.flow().purposeName(), "reset");
    type("otpField", devCode);
    ASSERT_TRUE(reachesStep("newPassword"));
    type("newPasswordFieldInput", "another-pass-2");
    click("savePasswordButton");
    ASSERT_TRUE(signedIn());

    // Connected, the adapters point at the forwarder; the sign-out card puts them back.
    auto& engine = r.scope->read(dnsEngineProvider);
    ASSERT_TRUE(test::spinUntil([&] { return engine.adopted(); }));
    test::await(engine.connect());
    ASSERT_EQ(engine.state().phase, ConnectionPhase::connected)
        << int(engine.state().fault.value_or(EngineFault::unknown)) << " "
        << engine.state().advice.value_or("").toStdString();
    EXPECT_NE(r.host->table(), SimulatedHostTable::demo());
    auto* card = qobject_cast<QQuickItem*>(signOut.get());
    card->setParentItem(window.contentItem());
    card->setWidth(400);
    click("signOutButton");
    click("confirmButton");
    ASSERT_TRUE(test::spinUntil([&] { return !r.session().signedIn(); }, 10000ms));
    EXPECT_EQ(r.host->table(), SimulatedHostTable::demo());
    EXPECT_EQ(engine.state().phase, ConnectionPhase::off);
    EXPECT_TRUE(test::spinUntil([&] { return r.scope->read(routerProvider).location() == "/sign-in"; }));
    EXPECT_TRUE(shown("phoneField"));
}

// The introduction and the welcome clear their flag once and let the router
// move on to the sign-in.
// A refused password gives the keyboard back to the password field: the user
// types the right one over it and Enter signs in, with no click.
TEST_F(SignInScreenTest, AfterAWrongPasswordTypingAgainAndEnterSignsIn) {
    type("phoneField", demoPhone, true);
    ASSERT_TRUE(reachesStep("password"));
    type("passwordFieldInput", "wrong-password", true);
    ASSERT_TRUE(test::spinUntil([&] { return !r.flow().busy() && !r.flow().errorText().isEmpty(); }, 5000ms));
    ASSERT_TRUE(
        test::spinUntil([&] { return window.activeFocusItem() == find("passwordFieldInput"); }, 2000ms))
        << "the focus is on "
        << (window.activeFocusItem() ? window.activeFocusItem()->metaObject()->className() : "nothing");
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    keys(QString::fromLatin1(dev::DevService::demoPassword));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(signedIn());
}

TEST_F(SignInScreenTest, IntroAndWelcomeAreShownOnce) {
    auto& prefs = *r.prefs;
    prefs.setBool(UpgradeNoticeController::key, true);
    prefs.setBool(IntroController::key, true);
    ASSERT_FALSE(r.scope->contains(introProvider)); // read first below, with the flags set
    auto& router = r.scope->read(routerProvider);
    router.refresh();
    ASSERT_TRUE(test::spinUntil([&] { return router.location() == "/welcome"; }));

    QQmlComponent frame(&engine, QUrl("qrc:/qt/qml/Quelbor/App/desktop/pages/DeskAuthFrame.qml"));
    std::unique_ptr<QObject> welcome(
        frame.createWithInitialProperties({{"childPage", "features/onboarding/UpgradeWelcomeScreen.qml"}}));
    ASSERT_TRUE(welcome);
    qobject_cast<QQuickItem*>(root.get())->setVisible(false);
    qobject_cast<QQuickItem*>(welcome.get())->setParentItem(window.contentItem());
    qobject_cast<QQuickItem*>(welcome.get())->setSize(window.size());
    click("welcomeContinue");
    ASSERT_TRUE(test::spinUntil([&] { return router.location() == "/intro"; }));
    EXPECT_FALSE(prefs.getBool(UpgradeNoticeController::key));
    welcome.reset();

    std::unique_ptr<QObject> intro(
        frame.createWithInitialProperties({{"childPage", "features/onboarding/IntroScreen.qml"}}));
    ASSERT_TRUE(intro);
    qobject_cast<QQuickItem*>(intro.get())->setParentItem(window.contentItem());
    qobject_cast<QQuickItem*>(intro.get())->setSize(window.size());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(shown("introSkip")) << i;
        click("introNext");
        test::spinFor(500ms);
    }
    EXPECT_TRUE(test::spinUntil([&] { return find("introSkip") && find("introSkip")->opacity() == 0; }));
    click("introNext"); // now "شروع"
    ASSERT_TRUE(test::spinUntil([&] { return router.location() == "/sign-in"; }));
    EXPECT_FALSE(prefs.getBool(IntroController::key));
}

} // namespace
} // namespace quelbor
