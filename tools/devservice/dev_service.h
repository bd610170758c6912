#pragma once
// The development service: an in-memory stand-in of the service's HTTPS API
// for the run command and the integration tests. Not part of the product.
//
// Endpoints live in one file per feature, each registering itself:
//
//   // tools/devservice/billing_endpoints.cpp
//   namespace quelbor::dev {
//   static void registerBilling(DevService& s) {
//       s.server().route("/api/billing/plans", QHttpServerRequest::Method::Get,
//                        [&s](const QHttpServerRequest& r) {
//                            if (!s.signedInUser(r)) return DevService::unauthorized();
//                            return DevService::json(QJsonObject{{"plans", QJsonArray{}}});
//                        });
//   }
//   static const DevEndpoints billing{"billing", registerBilling};
//   }
//
// Feature state that is not the users' or the tokens' can hang off
// DevService::feature<T>() (one instance per type and service).

#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>

namespace quelbor::dev {

class AnswerMutator;

struct DevUser {
    qint64 id = 0;
    QString phone;        // "09…"
    QString passwordHash; // libsodium's crypto_pwhash_str, never the password
    QString firstName;
    QString lastName;
    bool smsNotifications = true;

    QJsonObject toJson() const; // the service's user record
    void setPassword(const QString& password);
    bool checkPassword(const QString& password) const;
};

// Users and sessions. Tokens are random; an access token lives `accessTtl`
// seconds, a refresh token until it is used (rotation) or revoked.
class DevState {
public:
    explicit DevState(int accessTtlSeconds);

    DevUser& addUser(DevUser user);
    DevUser* userByPhone(const QString& phone);
    DevUser* userById(qint64 id);

    // {"access_token", "refresh_token"} for a new session of the user.
    QJsonObject issuePair(qint64 userId);
    // A new pair for a valid refresh token (which is then spent), else none.
    std::optional<QJsonObject> rotate(const QString& refreshToken);
    void revoke(const QString& refreshToken);
    // Every session of the user (a password reset signs the other devices out).
    void revokeAll(qint64 userId);
    std::optional<qint64> userForAccess(const QString& accessToken) const;
    // The refresh tokens still valid (tests see what a sign-out left).
    int refreshTokenCount() const { return int(_refresh.size()); }

private:
    int _accessTtl;
    qint64 _nextId = 1;
    std::map<qint64, DevUser> _users;
    QHash<QString, std::pair<qint64, qint64>> _access; // token → (user, expiry in ms since epoch)
    QHash<QString, qint64> _refresh;                   // token → user
};

class DevService {
public:
    struct Options {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 0;        // 0: any free port
        QString certificateFile; // PEM; empty: plain HTTP (tests only)
        QString keyFile;
        int accessTtlSeconds = 900;
        // One-time codes are printed to the log, never sent; this code is
        // accepted too, so that a person can sign up by hand.
        QString devCode = QStringLiteral("123456");
        int resendAfterSeconds = 120;
        int codeTtlSeconds = 300;
        // The bad-answer mode (answer_mutator.h): a proxy spoils the answers by
        // this seed, with these kinds (empty: all). POST /dev/mutate changes both.
        std::optional<quint64> mutateSeed;
        QStringList mutateKinds;
    };

    // The demo user that every run starts with.
    static constexpr auto demoPhone = "09123456789";
    static constexpr auto demoPassword = "demo1234";

    explicit DevService(Options options);
    ~DevService();

    // Registers every feature's endpoints and listens; false when it cannot.
    bool start();
    quint16 port() const { return _port; }
    QString baseUrl() const;

    QHttpServer& server() { return _server; }
    // How many requests reached a path (tests count calls).
    int hits(const QString& path) const { return _hits.value(path); }
    // Every later answer on a path (a segment "<arg>" matches any one) is
    // replaced by this status and body; the endpoint still runs, so what it
    // does happens. For tests of failures and of answers that do not read.
    // With a method, only the answers to that method are replaced.
    void replaceAnswers(const QString& path, int status, const QJsonObject& body,
                        std::optional<QHttpServerRequest::Method> method = std::nullopt);
    // The service's error body with the status (503: as if it were down).
    void failAnswers(const QString& path, int status = 503);
    // A refusal as a limiter in front of the service gives it: the status
    // (429, 503) without a body of the service's, and Retry-After in seconds.
    void holdOffAnswers(const QString& path, int status, int retryAfterSeconds);
    void restoreAnswers(const QString& path);
    const Options& options() const { return _options; }
    DevState& state() { return _state; }

    // The user of the request's bearer token, or none.
    DevUser* signedInUser(const QHttpServerRequest& request);
    // The request's JSON object body, or none when it is not one.
    static std::optional<QJsonObject> jsonBody(const QHttpServerRequest& request);

    static QHttpServerResponse
    json(const QJsonObject& body,
         QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);
    // The service's error body: {"detail": {"message", "reason"}}, or {"detail": message} without reason.
    static QHttpServerResponse error(QHttpServerResponse::StatusCode status, const QString& message,
                                     const QString& reason = {});
    static QHttpServerResponse unauthorized();
    // A request's path as the log shows it: without secrets.
    static QString loggedPath(const QString& path);
    // A sign-in answer: a new token pair and the user.
    static QHttpServerResponse signedIn(DevService& s, const DevUser& user);

    template <class T> T& feature() {
        auto& slot = _features[std::type_index(typeid(T))];
        if (!slot.has_value())
            slot = std::make_shared<T>();
        return *std::any_cast<std::shared_ptr<T>&>(slot);
    }

private:
    Options _options;
    QHttpServer _server;
    DevState _state;
    quint16 _port = 0;
    std::map<std::type_index, std::any> _features;
    QHash<QString, int> _hits;
    struct Replacement {
        int status;
        QJsonObject body;
        std::optional<QHttpServerRequest::Method> method;
        int retryAfter = 0; // seconds; 0: no Retry-After
    };
    QHash<QString, Replacement> _replacements; // path pattern → answer
    std::unique_ptr<AnswerMutator> _mutator;
};

using EndpointRegistrar = void (*)(DevService&);

// One static instance per feature file adds that file's endpoints to every service.
struct DevEndpoints {
    DevEndpoints(const char* feature, EndpointRegistrar registrar);
};

} // namespace quelbor::dev
