#pragma once
// The service's authentication endpoints ("/api/user/auth/…"), one operation
// each. Failures are ApiException, also for answers that lack what the
// application needs (then without status, except me()'s 401).

#include "app/core/provider.h"
#include "app/features/auth/account.h"
#include "app/net/token_pair.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

class ApiClient;

// `register` is a keyword: the registration code is `registration`.
enum class OtpPurpose { login, registration, reset };

struct PhoneOutcome {
    bool registered = false;
    std::optional<std::chrono::seconds> resendAfter;
    bool operator==(const PhoneOutcome&) const = default;
};

struct OtpRequested {
    OtpPurpose purpose = OtpPurpose::login;
    std::optional<std::chrono::seconds> resendAfter;
    bool operator==(const OtpRequested&) const = default;
};

struct SignedIn {
    TokenPair tokens;
    Account user;
    bool operator==(const SignedIn&) const = default;
};

class AuthRepository {
public:
    static inline const QString incompleteSignIn =
        QStringLiteral("ورود انجام شد ولی پاسخ سرور ناقص بود. دوباره تلاش کنید.");
    static inline const QString incompleteRegistration =
        QStringLiteral("پاسخ سرور برای تأیید شماره ناقص بود.");
    static inline const QString incompleteReset = QStringLiteral("پاسخ سرور برای تأیید کد ناقص بود.");
    static inline const QString invalidSession = QStringLiteral("نشست شما معتبر نیست. دوباره وارد شوید.");

    explicit AuthRepository(std::shared_ptr<ApiClient> api)
        : _api(std::move(api)) {}

    QCoro::Task<PhoneOutcome> identify(QString phone);
    QCoro::Task<OtpRequested> requestLoginCode(QString phone);
    QCoro::Task<OtpRequested> requestResetCode(QString phone);
    QCoro::Task<SignedIn> verifyLogin(QString phone, QString code);
    QCoro::Task<QString> verifyRegistration(QString phone, QString code);
    QCoro::Task<QString> verifyReset(QString phone, QString code);
    QCoro::Task<SignedIn> signInWithPassword(QString phone, QString password);
    QCoro::Task<SignedIn> resetPassword(QString resetToken, QString newPassword);
    QCoro::Task<SignedIn> completeRegistration(QString registrationToken, QString firstName, QString lastName,
                                               QString password, QString referralCode);
    QCoro::Task<Account> me();
    // The refresh token is read as the request goes out: a renewal on the way
    // (the logout's own 401, say) replaces it.
    QCoro::Task<> revoke(std::function<QString()> refreshToken);

    // A sign-in answer's tokens and user; ApiException when a part is missing.
    static SignedIn signedInFrom(const QJsonObject& answer);
    // Whole seconds of a positive number; none for anything else.
    static std::optional<std::chrono::seconds> seconds(const QJsonValue& value);

private:
    std::shared_ptr<ApiClient> _api;
};

extern const Provider<AuthRepository> authRepositoryProvider;

} // namespace quelbor
