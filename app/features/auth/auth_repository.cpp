#include "app/features/auth/auth_repository.h"

#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/json_answer_fields.h"

#include <cmath>

namespace quelbor {

namespace {

const QString base = QStringLiteral("/api/user/auth");

QString flowToken(const QJsonObject& answer, const char* key, const QString& incomplete) {
    const QJsonValue v = answer.value(QLatin1String(key));
    if (!v.isString() || v.toString().isEmpty())
        throw ApiException(incomplete);
    return v.toString();
}

// Bodies are built outside the coroutines: g++ 12 rejects braced lists with
// string literals in a coroutine ("array used as initializer").
QJsonObject phoneBody(const QString& phone) {
    return {{"phone", phone}};
}
QJsonObject codeBody(const QString& phone, const QString& code) {
    return {{"phone", phone}, {"code", code}};
}
QJsonObject passwordBody(const QString& phone, const QString& password) {
    return {{"phone", phone}, {"password", password}};
}
QJsonObject resetBody(const QString& token, const QString& password) {
    return {{"reset_token", token}, {"new_password", password}};
}
QJsonObject registrationBody(const QString& token, const QString& first, const QString& last,
                             const QString& password, const QString& referral) {
    QJsonObject body{
        {"registration_token", token}, {"first_name", first}, {"last_name", last}, {"password", password}};
    if (!referral.isEmpty())
        body.insert("referral_code", referral);
    return body;
}
QJsonObject refreshBody(const QString& token) {
    return {{"refresh_token", token}};
}

std::optional<std::chrono::seconds> resendAfterOf(const QJsonObject& answer) {
    return AuthRepository::seconds(answer.value("resend_after"));
}

const QString registerStart = base + "/register/start";
const QString loginOtpStart = base + "/login-otp/start";
const QString forgotStart = base + "/forgot/start";
const QString loginOtpVerify = base + "/login-otp/verify";
const QString registerVerify = base + "/register/verify";
const QString forgotVerify = base + "/forgot/verify";
const QString login = base + "/login";
const QString forgotReset = base + "/forgot/reset";
const QString registerComplete = base + "/register/complete";
const QString mePath = base + "/me";
const QString logout = base + "/logout";

QString registrationTokenOf(const QJsonObject& a) {
    return flowToken(a, "registration_token", AuthRepository::incompleteRegistration);
}
QString resetTokenOf(const QJsonObject& a) {
    return flowToken(a, "reset_token", AuthRepository::incompleteReset);
}
Account accountOfMe(const QJsonObject& a) {
    const QJsonValue user = a.value("user");
    if (!user.isObject())
        throw ApiException(AuthRepository::invalidSession, std::nullopt, 401);
    auto account = Account::fromJson(user.toObject());
    if (!account)
        throw ApiException(QStringLiteral("پاسخ سرور قابل خواندن نبود."));
    return std::move(*account);
}

} // namespace

std::optional<std::chrono::seconds> AuthRepository::seconds(const QJsonValue& value) {
    const auto whole = json::wholeNumber(value);
    if (!whole || !(value.toDouble() > 0))
        return std::nullopt;
    return std::chrono::seconds(*whole);
}

SignedIn AuthRepository::signedInFrom(const QJsonObject& answer) {
    const auto tokens = TokenPair::fromJson(answer);
    const QJsonValue user = answer.value("user");
    if (!tokens || !user.isObject())
        throw ApiException(incompleteSignIn);
    auto account = Account::fromJson(user.toObject());
    if (!account)
        throw ApiException(incompleteSignIn);
    return SignedIn{*tokens, std::move(*account)};
}

QCoro::Task<PhoneOutcome> AuthRepository::identify(QString phone) {
    try {
        const QJsonObject a = co_await _api->post(registerStart, phoneBody(phone));
        co_return PhoneOutcome{false, resendAfterOf(a)};
    } catch (const ApiException& e) {
        if (e.statusCode() != 409)
            throw;
    }
    co_return PhoneOutcome{true, std::nullopt};
}

QCoro::Task<OtpRequested> AuthRepository::requestLoginCode(QString phone) {
    const QJsonObject a = co_await _api->post(loginOtpStart, phoneBody(phone));
    co_return OtpRequested{OtpPurpose::login, resendAfterOf(a)};
}

QCoro::Task<OtpRequested> AuthRepository::requestResetCode(QString phone) {
    const QJsonObject a = co_await _api->post(forgotStart, phoneBody(phone));
    co_return OtpRequested{OtpPurpose::reset, resendAfterOf(a)};
}

QCoro::Task<SignedIn> AuthRepository::verifyLogin(QString phone, QString code) {
    co_return signedInFrom(co_await _api->post(loginOtpVerify, codeBody(phone, code)));
}

QCoro::Task<QString> AuthRepository::verifyRegistration(QString phone, QString code) {
    const QJsonObject a = co_await _api->post(registerVerify, codeBody(phone, code));
    co_return registrationTokenOf(a);
}

QCoro::Task<QString> AuthRepository::verifyReset(QString phone, QString code) {
    const QJsonObject a = co_await _api->post(forgotVerify, codeBody(phone, code));
    co_return resetTokenOf(a);
}

QCoro::Task<SignedIn> AuthRepository::signInWithPassword(QString phone, QString password) {
    co_return signedInFrom(co_await _api->post(login, passwordBody(phone, password)));
}

QCoro::Task<SignedIn> AuthRepository::resetPassword(QString resetToken, QString newPassword) {
    co_return signedInFrom(co_await _api->post(forgotReset, resetBody(resetToken, newPassword)));
}

QCoro::Task<SignedIn> AuthRepository::completeRegistration(QString registrationToken, QString firstName,
                                                           QString lastName, QString password,
                                                           QString referralCode) {
    const QJsonObject body = registrationBody(registrationToken, firstName, lastName, password, referralCode);
    co_return signedInFrom(co_await _api->post(registerComplete, body));
}

QCoro::Task<Account> AuthRepository::me() {
    const QJsonObject a = co_await _api->get(mePath);
    co_return accountOfMe(a);
}

QCoro::Task<> AuthRepository::revoke(std::function<QString()> refreshToken) {
    // Named first: g++ 12 destroys temporaries of a co_await expression twice.
    std::function<QJsonObject()> body = [refreshToken = std::move(refreshToken)] {
        return refreshBody(refreshToken());
    };
    auto sent = _api->postMadeAtSend(logout, std::move(body));
    co_await std::move(sent);
}

const Provider<AuthRepository> authRepositoryProvider{
    "authRepositoryProvider",
    [](ProviderScope& scope) { return std::make_shared<AuthRepository>(scope.get(apiClientProvider)); }};

} // namespace quelbor
