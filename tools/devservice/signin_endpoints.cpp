// Sign-in by one-time code, registration, password reset and the profile.
//
// Codes are never sent: each one is printed to the log ("devservice: code …"),
// and the service's development code (Options::devCode) is accepted as well
// for any code that was asked for. A code lives codeTtlSeconds and allows
// maxTries wrong guesses; a new one may be asked for after resendAfterSeconds.
#include "tools/devservice/dev_service.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

// Proves ownership of a phone number with a one-time code and turns that proof into a sign-in, a
// new account or a new password. Start routes call issueCode(), and verify routes call checkCode()
// with the same purpose, since codes are stored per purpose and phone. Login signs in right after
// the code; registration and reset first get a random flow token, which their last step spends
// through takeFlowToken(). Pending codes and tokens share one SignInBook held by the service. The
// profile route stands apart and needs a signed-in user.
constexpr int maxTries = 5;
// Fifteen minutes, 900000 ms, to fill in the last step after the code has been verified.
constexpr qint64 flowTokenTtlMs = 15 * 60 * 1000;

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

struct PendingCode {
    QString code;
    qint64 issuedAt = 0;
    qint64 expiresAt = 0;
    int triesLeft = maxTries;
};

struct FlowToken {
    QString phone;
    qint64 expiresAt = 0;
};

// Tokens are keys that lead to the verified phone, so the last step takes the phone from here and
// not from the request. The two tables are separate so that a token from one flow is not found in
// the other.
struct SignInBook {
    std::map<std::pair<QString, QString>, PendingCode> codes; // (purpose, phone)
    QHash<QString, FlowToken> registrations;
    QHash<QString, FlowToken> resets;
};

QString randomCode() {
    // bounded() excludes its limit, giving 0 to 999999, and the padding keeps six digits: 42
    // becomes "000042".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

QString randomToken() {
    // The buffer may start uninitialized because generate() fills all of it. Its 24 bytes become
    // 32 characters of the URL-safe alphabet.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The message sits in a list under "detail", a shape built here by hand; the other refusals go
// through DevService::error().
QHttpServerResponse invalid(const QString& message) {
    return DevService::json(QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", message}}}}},
                            Status::UnprocessableEntity);
}

// A missing body yields an empty string, which fails the pattern. A returned phone therefore
// proves that the body exists, and the verify handlers rely on this when they dereference it after
// testing the phone alone.
std::optional<QString> phoneOf(const std::optional<QJsonObject>& body) {
    static const QRegularExpression iran(QStringLiteral("^09[0-9]{9}$"));
    const QString phone = body ? body->value("phone").toString() : QString();
    if (!iran.match(phone).hasMatch())
        return std::nullopt;
    return phone;
}

// Issues a code, or refuses while the last one is too fresh.
QHttpServerResponse issueCode(DevService& s, const QString& purpose, const QString& phone) {
    auto& book = s.feature<SignInBook>();
    const auto& o = s.options();
    const auto key = std::make_pair(purpose, phone);
    if (auto it = book.codes.find(key); it != book.codes.end()) {
        // Time left until a new code is allowed, for this purpose and phone only. Issued at 10000
        // ms with a 120 s delay and asked again at 100000 ms, 30000 ms remain. The cast keeps the
        // multiplication in 64 bits.
        const qint64 wait = it->second.issuedAt + qint64(o.resendAfterSeconds) * 1000 - nowMs();
        if (wait > 0)
            return DevService::error(
                Status::TooManyRequests,
                QStringLiteral("لطفاً %1 ثانیهٔ دیگر دوباره درخواست کنید.").arg((wait + 999) / 1000),
                QStringLiteral("otp_rate_limited"));
    }
    PendingCode code{randomCode(), nowMs(), nowMs() + qint64(o.codeTtlSeconds) * 1000, maxTries};
    qDebug().noquote() << "devservice: code for" << phone << "(" + purpose + "):" << code.code;
    // Replaces an earlier code for the same key, so the old one stops working and the count of
    // tries starts afresh.
    book.codes[key] = code;
    return DevService::json(QJsonObject{{"resend_after", o.resendAfterSeconds}});
}

// Checks a code; an error answer when it does not hold.
std::optional<QHttpServerResponse> checkCode(DevService& s, const QString& purpose, const QString& phone,
                                             const QString& code) {
    auto& book = s.feature<SignInBook>();
    auto it = book.codes.find({purpose, phone});
    if (it == book.codes.end())
        return DevService::error(Status::BadRequest, QStringLiteral("ابتدا کد تأیید را درخواست کنید."),
                                 QStringLiteral("otp_not_requested"));
    // An expired code is dropped before the guess is compared, so even the right code, or the
    // development code, fails from then on.
    if (it->second.expiresAt < nowMs()) {
        book.codes.erase(it);
        return DevService::error(Status::BadRequest,
                                 QStringLiteral("کد تأیید منقضی شده است. کد تازه بگیرید."),
                                 QStringLiteral("otp_expired"));
    }
    // This point is reached with a live pending code, so the development code cannot stand in for
    // one that was never requested.
    if (code != it->second.code && code != s.options().devCode) {
        // Starting from 5, four wrong guesses bring the count to 1 and are answered as invalid;
        // the fifth brings it to 0 and removes the code.
        if (--it->second.triesLeft <= 0) {
            book.codes.erase(it);
            return DevService::error(
                Status::TooManyRequests,
                QStringLiteral("تلاش‌ها بیش از حد شد. کد تازه بگیرید."),
                QStringLiteral("otp_too_many_attempts"));
        }
        return DevService::error(Status::BadRequest, QStringLiteral("کد تأیید نادرست است."),
                                 QStringLiteral("otp_invalid"));
    }
    // A code works once. It is gone even if the caller fails afterwards, and the empty result
    // means the check passed.
    book.codes.erase(it);
    return std::nullopt;
}

std::optional<QString> takeFlowToken(QHash<QString, FlowToken>& tokens, const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const auto it = tokens.find(value.toString());
    if (it == tokens.end())
        return std::nullopt;
    // Copied first, because erasing invalidates the iterator. The token is removed before its age
    // is checked, so any token that is found is spent, expired or not.
    const FlowToken flow = *it;
    tokens.erase(it);
    if (flow.expiresAt < nowMs())
        return std::nullopt;
    return flow.phone;
}

// One answer for a token that is missing, unknown, used or expired, so the client restarts the
// flow in each case.
QHttpServerResponse expiredFlow() {
    return DevService::error(Status::BadRequest,
                             QStringLiteral("مهلت این مرحله تمام شده است. دوباره از ابتدا شروع کنید."),
                             QStringLiteral("flow_token_invalid"));
}

// size() counts UTF-16 units, and 8 is the smallest accepted length. Registration and reset share
// this rule.
bool passwordAcceptable(const QString& password) {
    return password.size() >= 8;
}

void registerSignIn(DevService& s) {
    s.server().route("/api/user/auth/register/start", Method::Post, [&s](const QHttpServerRequest& r) {
        const auto phone = phoneOf(DevService::jsonBody(r));
        if (!phone)
            return invalid("phone must be 11 digits starting with 09");
        // Refuses a known number before a code is issued. The complete route checks again, because
        // the number can be registered while this flow is under way.
        if (s.state().userByPhone(*phone))
            return DevService::error(Status::Conflict, QStringLiteral("این شماره قبلاً ثبت شده است."),
                                     QStringLiteral("phone_registered"));
        return issueCode(s, "register", *phone);
    });

    // Both routes differ in path and purpose alone. The purpose is copied into each handler, since
    // handlers run long after the loop variables are gone, and it must equal the string the
    // matching verify route uses.
    for (const auto& [path, purpose] : {std::pair{"/api/user/auth/login-otp/start", "login"},
                                        std::pair{"/api/user/auth/forgot/start", "reset"}}) {
        s.server().route(
            path, Method::Post, [&s, purpose = QString::fromLatin1(purpose)](const QHttpServerRequest& r) {
                const auto phone = phoneOf(DevService::jsonBody(r));
                if (!phone)
                    return invalid("phone must be 11 digits starting with 09");
                if (!s.state().userByPhone(*phone))
                    return DevService::error(Status::NotFound, QStringLiteral("حسابی با این شماره پیدا نشد."),
                                             QStringLiteral("user_not_found"));
                return issueCode(s, purpose, *phone);
            });
    }

    s.server().route("/api/user/auth/login-otp/verify", Method::Post, [&s](const QHttpServerRequest& r) {
        const auto body = DevService::jsonBody(r);
        const auto phone = phoneOf(body);
        if (!phone || !body->value("code").isString())
            return invalid("phone and code required");
        // An empty result lets the request go on. A refusal is moved out of the optional because
        // QHttpServerResponse cannot be copied.
        if (auto refused = checkCode(s, "login", *phone, body->value("code").toString()))
            return std::move(*refused);
        DevUser* user = s.state().userByPhone(*phone);
        if (!user)
            return DevService::error(Status::NotFound, QStringLiteral("حسابی با این شماره پیدا نشد."));
        return DevService::signedIn(s, *user);
    });

    for (const auto& [path, purpose] : {std::pair{"/api/user/auth/register/verify", "register"},
                                        std::pair{"/api/user/auth/forgot/verify", "reset"}}) {
        s.server().route(path, Method::Post,
                         [&s, purpose = QString::fromLatin1(purpose)](const QHttpServerRequest& r) {
                             const auto body = DevService::jsonBody(r);
                             const auto phone = phoneOf(body);
                             // Malformed requests stop here, before checkCode(), so they do not
                             // use up a try.
                             if (!phone || !body->value("code").isString())
                                 return invalid("phone and code required");
                             if (auto refused = checkCode(s, purpose, *phone, body->value("code").toString()))
                                 return std::move(*refused);
                             auto& book = s.feature<SignInBook>();
                             const QString token = randomToken();
                             // The purpose picks both the table that holds the token and the field
                             // name that returns it: "register" gives registration_token, and
                             // "reset" gives reset_token.
                             const bool registration = purpose == QLatin1String("register");
                             (registration ? book.registrations : book.resets)
                                 .insert(token, FlowToken{*phone, nowMs() + flowTokenTtlMs});
                             return DevService::json(
                                 QJsonObject{{registration ? "registration_token" : "reset_token", token}});
                         });
    }

    s.server().route("/api/user/auth/register/complete", Method::Post, [&s](const QHttpServerRequest& r) {
        const auto body = DevService::jsonBody(r);
        if (!body)
            return invalid("a JSON object is required");
        const QString first = body->value("first_name").toString().trimmed();
        const QString last = body->value("last_name").toString().trimmed();
        const QString password = body->value("password").toString();
        // Names and password are checked before the token is taken, because taking it spends it. A
        // user with a 7-character password can correct it and send the same token again.
        if (first.size() < 2 || last.size() < 2)
            return invalid("first_name and last_name need 2 characters");
        if (!passwordAcceptable(password))
            return invalid("password needs 8 characters");
        const auto phone =
            takeFlowToken(s.feature<SignInBook>().registrations, body->value("registration_token"));
        if (!phone)
            return expiredFlow();
        if (s.state().userByPhone(*phone))
            return DevService::error(Status::Conflict, QStringLiteral("این شماره قبلاً ثبت شده است."),
                                     QStringLiteral("phone_registered"));
        DevUser user;
        user.phone = *phone;
        user.firstName = first;
        user.lastName = last;
        user.setPassword(password);
        // The local user has been moved from, so the lines below work with the reference that
        // addUser() returns.
        DevUser& added = s.state().addUser(std::move(user));
        qDebug().noquote() << "devservice: registered user" << added.id;
        return DevService::signedIn(s, added);
    });

    s.server().route("/api/user/auth/forgot/reset", Method::Post, [&s](const QHttpServerRequest& r) {
        const auto body = DevService::jsonBody(r);
        if (!body)
            return invalid("a JSON object is required");
        const QString password = body->value("new_password").toString();
        if (!passwordAcceptable(password))
            return invalid("new_password needs 8 characters");
        const auto phone = takeFlowToken(s.feature<SignInBook>().resets, body->value("reset_token"));
        // The lookup is skipped when the token gave no phone. A phone without an account ends in
        // the same answer as a bad token.
        DevUser* user = phone ? s.state().userByPhone(*phone) : nullptr;
        if (!user)
            return expiredFlow();
        user->setPassword(password);
        // Must come before signedIn(), so that revoking cannot touch the sign-in made for this
        // answer.
        s.state().revokeAll(user->id);
        return DevService::signedIn(s, *user);
    });

    s.server().route("/api/user/profile", Method::Put, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const auto body = DevService::jsonBody(r);
        // All three fields must be present with the right type before anything is written, so a
        // refused request leaves the profile unchanged.
        if (!body || !body->value("first_name").isString() || !body->value("last_name").isString() ||
            !body->value("sms_notifications").isBool())
            return invalid("first_name, last_name and sms_notifications required");
        user->firstName = body->value("first_name").toString().trimmed();
        user->lastName = body->value("last_name").toString().trimmed();
        user->smsNotifications = body->value("sms_notifications").toBool();
        return DevService::json(QJsonObject{{"user", user->toJson()}});
    });
}

// registerSignIn has internal linkage, so this object is what makes it reachable from outside,
// under the name "signin".
const DevEndpoints signIn{"signin", registerSignIn};

} // namespace

} // namespace quelbor::dev
