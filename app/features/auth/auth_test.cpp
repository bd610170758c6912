#include "app/features/auth/account.h"
#include "app/features/auth/auth_repository.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/auth/sign_in_form.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/api_retry.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/net/token_store.h"

#include "tests/support/gadget_texts.h"
#include "tests/support/loopback_http_fake.h"
#include "tests/support/qt_test.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

TEST(AuthRepository, SecondsOfResendAfter) {
    const std::vector<std::pair<QJsonValue, std::optional<std::chrono::seconds>>> cases{
        {90, 90s},
        {90.7, 90s},
        {0.5, 0s},
        {0, std::nullopt},
        {-5, std::nullopt},
        {"60", std::nullopt},
        {QJsonValue(), std::nullopt},
        {1e300, std::nullopt}, // beyond any whole number: no wrapped wait
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(AuthRepository::seconds(value), expected)
            << QJsonDocument(QJsonObject{{"v", value}}).toJson().toStdString();
}

TEST(Account, ReadsTheUserMap) {
    const auto a = Account::fromJson(json(R"({"id": 7, "phone": " 09123456789 ", "display_name": "   ",
        "first_name": " سارا ", "last_name": 5, "sms_notifications": "false", "avatar": null})"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->phone, "09123456789");
    EXPECT_EQ(a->displayName, Account::defaultName);
    EXPECT_EQ(a->firstName, QStringLiteral("سارا"));
    EXPECT_FALSE(a->lastName);
    EXPECT_TRUE(a->smsNotifications);
    EXPECT_FALSE(Account::fromJson(json(R"({"id": 7, "sms_notifications": false})"))->smsNotifications);
    EXPECT_TRUE(Account::fromJson(json(R"({"id": 7})"))->smsNotifications);
    EXPECT_EQ(Account::fromJson(json(R"({"id": 7, "display_name": "Ali"})"))->initial(), "A");
    Account nameless;
    nameless.displayName.clear();
    EXPECT_EQ(nameless.initial(), QStringLiteral("؟"));
}

TEST(AuthRepository, IncompleteSignInAnswersAreServiceErrors) {
    const char* answers[] = {
        R"({"access_token": "a", "refresh_token": "r"})",
        R"({"access_token": 1, "refresh_token": "r", "user": {"id": 1}})",
        // No numeric id: the same service error, so the form is free again.
        R"({"access_token": "a", "refresh_token": "r", "user": {"id": "1"}})",
        R"({"access_token": "a", "refresh_token": "r", "user": {}})",
    };
    for (const char* answer : answers) {
        try {
            AuthRepository::signedInFrom(json(answer));
            ADD_FAILURE() << answer;
        } catch (const ApiException& e) {
            EXPECT_EQ(e.message(), AuthRepository::incompleteSignIn);
            EXPECT_FALSE(e.statusCode());
        }
    }
    const auto ok =
        AuthRepository::signedInFrom(json(R"({"access_token": "", "refresh_token": "", "user": {"id": 3}})"));
    EXPECT_EQ(ok.tokens, (TokenPair{"", ""}));
}

TEST(SignInForm, PasswordRule) {
    const QString length = QStringLiteral("رمز عبور باید دست‌کم ۸ نویسه باشد.");
    const QString mix = QStringLiteral("رمز عبور باید هم حرف و هم عدد داشته باشد.");
    const std::vector<std::pair<QString, QString>> cases{
        {"abcdefg1", ""},
        {"abcdefgh", mix},
        {"12345678", mix},
        {"ab1", length},
        {"", length},
        {QStringLiteral("سلامدوس۱"), ""},
        {QStringLiteral("سلامدوس١"), ""}, // an Arabic-Indic digit counts too
    };
    for (const auto& [value, problem] : cases)
        EXPECT_EQ(SignInForm::passwordProblem(value), problem) << value.toStdString();
    EXPECT_FALSE(SignInForm::firstNameProblem(" a ").isEmpty());
    EXPECT_FALSE(SignInForm::lastNameProblem("   ").isEmpty());
    EXPECT_TRUE(SignInForm::firstNameProblem(QStringLiteral("سا")).isEmpty());
}

TEST(SignInForm, TextsOfTheCodeStep) {
    EXPECT_EQ(SignInForm::resendText(120), QStringLiteral("ارسال دوباره تا ۱۲۰ ثانیهٔ دیگر"));
    EXPECT_EQ(SignInForm::codeTitle("registration"), QStringLiteral("تأیید شماره"));
    EXPECT_EQ(SignInForm::codeTitle("reset"), QStringLiteral("بازیابی رمز عبور"));
    EXPECT_EQ(SignInForm::codeTitle("login"), QStringLiteral("کد تأیید"));
    EXPECT_EQ(SignInForm::groupedPhone("09123456789"), "0912 345 6789");
    const QString number = QStringLiteral("\u2066۰۹۱۲ ۳۴۵ ۶۷۸۹\u2069");
    EXPECT_EQ(SignInForm::codeSubtitle("09123456789"),
              QStringLiteral("کد ۶ رقمی ارسال‌شده به ") + number +
                  QStringLiteral(" را وارد کنید."));
    EXPECT_EQ(SignInForm::passwordSubtitle("09123456789"),
              QStringLiteral("رمز عبور حساب ") + number + QStringLiteral(" را وارد کنید."));
}

TEST(SignInTexts, EveryTextIsThere) {
    const QVariantMap texts = test::gadgetProperties(signInTexts());
    EXPECT_EQ(texts.size(), 44);
    for (auto it = texts.begin(); it != texts.end(); ++it)
        EXPECT_FALSE(it.value().toString().isEmpty()) << it.key().toStdString();
    EXPECT_EQ(signInTexts().hidePassword, QStringLiteral("پنهان‌کردن رمز"));
}

TEST(ResendCountdown, CountsDownToTheResend) {
    ResendCountdown c;
    c.setTickInterval(10);
    c.start(-1);
    EXPECT_TRUE(c.canResend());
    c.start(3);
    EXPECT_FALSE(c.canResend());
    EXPECT_EQ(c.secondsLeft(), 3);
    ASSERT_TRUE(test::spinUntil([&] { return c.canResend(); }));
    EXPECT_EQ(c.secondsLeft(), 0);
    QSignalSpy ticks(&c, &ResendCountdown::changed);
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks.count(), 0); // stopped at zero
}

// The account read against the service on loopback, under the start-up's
// retry rule with its delays shortened (its decisions are the rule's own).
struct AccountRead {
    test::LoopbackHttpFake server;
    QList<int> statuses; // of the answers to come; then 200
    std::shared_ptr<TokenStore> tokens =
        std::make_shared<TokenStore>(std::make_shared<InMemorySecureStore>());
    std::shared_ptr<AuthRepository> repo;
    std::shared_ptr<AccountController> account;

    AccountRead() {
        server.setHandler([this](const test::FakeRequest&) {
            if (!statuses.isEmpty())
                return test::FakeResponse::json(statuses.takeFirst(), QJsonObject{});
            return test::FakeResponse::json(200, json(R"({"user": {"id": 7, "phone": "09123456789"}})"));
        });
        ApiClientSettings settings;
        settings.baseUrl = server.baseUrl();
        repo = std::make_shared<AuthRepository>(ApiClient::create("1.0.0+1", "direct", {}, tokens, settings));
        auto fast = [](int retry, std::exception_ptr e) -> std::optional<std::chrono::milliseconds> {
            return apiRetry(retry, e) ? std::optional(1ms) : std::nullopt;
        };
        account = std::make_shared<AccountController>(
            [this]() -> AuthRepository& { return *repo; }, std::make_shared<SignedInAccount>(),
            std::make_shared<SessionController>(tokens, std::make_shared<SessionSignal>()), fast);
    }
    int reads() const { return server.count("/api/user/auth/me"); }
};

// The sign-in page says why the user is there when the service ended the
// session, and nothing after a sign-out of the user's own or a new sign-in.
TEST(SignInController, SaysWhyTheServiceSignedTheUserOut) {
    auto tokens = std::make_shared<TokenStore>(std::make_shared<InMemorySecureStore>());
    test::await(tokens->save({QStringLiteral("a"), QStringLiteral("r")}));
    auto signal = std::make_shared<SessionSignal>();
    auto session = std::make_shared<SessionController>(tokens, signal);
    std::shared_ptr<AuthRepository> repo;
    SignInController signIn([&]() -> AuthRepository& { return *repo; }, session,
                            std::make_shared<SignedInAccount>());
    int changes = 0;
    QObject::connect(&signIn, &SignInController::changed, [&] { ++changes; });
    EXPECT_EQ(signIn.signedOutReason(), QString());

    test::await(tokens->clear()); // what the service client does before it raises the signal
    signal->reportSessionRefused();
    EXPECT_EQ(signIn.signedOutReason(), signInTexts().sessionEndedByService);
    EXPECT_EQ(changes, 1);

    test::await(session->acceptTokens({QStringLiteral("a2"), QStringLiteral("r2")}));
    EXPECT_EQ(signIn.signedOutReason(), QString());
    test::await(session->forget());
    EXPECT_EQ(signIn.signedOutReason(), QString()) << "a sign-out of the user's own needs no reason";
}

TEST(AccountController, TheReadAtStartIsRetriedThroughServiceFailures) {
    AccountRead r;
    r.statuses = {503, 502, 500};
    bool errorShown = false;
    QObject::connect(r.account.get(), &AccountController::changed,
                     [&] { errorShown |= r.account->value().state() == kit::AsyncValue::State::error; });
    EXPECT_EQ(test::await(r.account->account()).phone, "09123456789");
    EXPECT_EQ(r.reads(), 4);
    EXPECT_FALSE(errorShown) << "a failure that a retry mends is never shown";
}

TEST(AccountController, ARefusalIsNotRetriedAndTooManyFailuresShow) {
    AccountRead refused;
    refused.statuses = {403};
    EXPECT_THROW(test::await(refused.account->account()), ApiException);
    EXPECT_EQ(refused.reads(), 1);

    AccountRead down;
    down.statuses = {503, 503, 503, 503};
    EXPECT_THROW(test::await(down.account->account()), ApiException);
    EXPECT_EQ(down.reads(), 4) << "the first read and three retries";
    EXPECT_EQ(down.account->value().state(), kit::AsyncValue::State::error);
}

} // namespace
} // namespace quelbor
