#include "tools/devservice/dev_service.h"

#include "tools/devservice/answer_mutator.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>

#include <sodium.h>

#include <vector>

namespace quelbor::dev {

namespace {

std::vector<std::pair<const char*, EndpointRegistrar>>& registry() {
    static std::vector<std::pair<const char*, EndpointRegistrar>> r;
    return r;
}

QString randomToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

DevEndpoints::DevEndpoints(const char* feature, EndpointRegistrar registrar) {
    registry().emplace_back(feature, registrar);
}

QJsonObject DevUser::toJson() const {
    const QString name = (firstName + QLatin1Char(' ') + lastName).trimmed();
    return {
        {"id", id},
        {"phone", phone},
        {"display_name", name},
        {"first_name", firstName},
        {"last_name", lastName},
        {"sms_notifications", smsNotifications},
        {"avatar", QJsonValue::Null},
        {"currency_preference", "IRT"},
    };
}

void DevUser::setPassword(const QString& password) {
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 ||
        crypto_pwhash_str(out, utf8.constData(), utf8.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        qFatal("devservice: cannot hash a password");
    passwordHash = QString::fromLatin1(out);
}

bool DevUser::checkPassword(const QString& password) const {
    const QByteArray utf8 = password.toUtf8();
    const QByteArray hash = passwordHash.toLatin1();
    return !hash.isEmpty() && crypto_pwhash_str_verify(hash.constData(), utf8.constData(), utf8.size()) == 0;
}

DevState::DevState(int accessTtlSeconds)
    : _accessTtl(accessTtlSeconds) {}

DevUser& DevState::addUser(DevUser user) {
    user.id = _nextId++;
    return _users[user.id] = std::move(user);
}

DevUser* DevState::userByPhone(const QString& phone) {
    for (auto& [id, user] : _users)
        if (user.phone == phone)
            return &user;
    return nullptr;
}

DevUser* DevState::userById(qint64 id) {
    auto it = _users.find(id);
    return it == _users.end() ? nullptr : &it->second;
}

QJsonObject DevState::issuePair(qint64 userId) {
    const QString access = randomToken(), refresh = randomToken();
    _access.insert(access, {userId, nowMs() + qint64(_accessTtl) * 1000});
    _refresh.insert(refresh, userId);
    return {{"access_token", access}, {"refresh_token", refresh}, {"token_type", "bearer"}};
}

std::optional<QJsonObject> DevState::rotate(const QString& refreshToken) {
    auto it = _refresh.find(refreshToken);
    if (it == _refresh.end())
        return std::nullopt;
    const qint64 user = *it;
    _refresh.erase(it);
    return issuePair(user);
}

void DevState::revoke(const QString& refreshToken) {
    _refresh.remove(refreshToken);
}

void DevState::revokeAll(qint64 userId) {
    _refresh.removeIf([userId](auto it) { return it.value() == userId; });
    _access.removeIf([userId](auto it) { return it.value().first == userId; });
}

std::optional<qint64> DevState::userForAccess(const QString& accessToken) const {
    auto it = _access.constFind(accessToken);
    if (it == _access.constEnd() || it->second < nowMs())
        return std::nullopt;
    return it->first;
}

DevService::DevService(Options options)
    : _options(std::move(options))
    , _state(_options.accessTtlSeconds) {
    DevUser demo;
    demo.phone = QString::fromLatin1(demoPhone);
    demo.setPassword(QString::fromLatin1(demoPassword));
    demo.firstName = QStringLiteral("کاربر");
    demo.lastName = QStringLiteral("نمونه");
    _state.addUser(demo);
}

DevService::~DevService() = default;

QString DevService::loggedPath(const QString& path) {
    // A DoH path carries the device's token.
    static const QString doh = QStringLiteral("/dns-query/");
    return path.startsWith(doh) ? doh + QStringLiteral("…") : path;
}

namespace {
bool pathMatches(const QString& pattern, const QString& path) {
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = path.split(QLatin1Char('/'));
    if (want.size() != have.size())
        return false;
    for (qsizetype i = 0; i < want.size(); ++i)
        if (want[i] != QLatin1String("<arg>") && want[i] != have[i])
            return false;
    return true;
}
} // namespace

void DevService::replaceAnswers(const QString& path, int status, const QJsonObject& body,
                                std::optional<QHttpServerRequest::Method> method) {
    _replacements.insert(path, {status, body, method});
}

void DevService::failAnswers(const QString& path, int status) {
    replaceAnswers(path, status,
                   {{"detail", QJsonObject{{"message", QStringLiteral("سرویس توسعه این پاسخ را رد کرد.")},
                                           {"reason", "dev_failure"}}}});
}

void DevService::holdOffAnswers(const QString& path, int status, int retryAfterSeconds) {
    _replacements.insert(path, {status, QJsonObject{}, std::nullopt, retryAfterSeconds});
}

void DevService::restoreAnswers(const QString& path) {
    _replacements.remove(path);
}

bool DevService::start() {
    for (const auto& [feature, registrar] : registry())
        registrar(*this);
    _server.setMissingHandler([](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        qDebug().noquote() << "devservice: no endpoint for" << loggedPath(request.url().path());
        responder.write(QJsonDocument(QJsonObject{{"detail", "Not Found"}}),
                        QHttpServerResponder::StatusCode::NotFound);
    });
    _server.afterRequest([this](QHttpServerResponse&& response, const QHttpServerRequest& request) {
        ++_hits[request.url().path()];
        const QString path = request.url().path();
        for (auto it = _replacements.cbegin(); it != _replacements.cend(); ++it)
            if (pathMatches(it.key(), path) && (!it->method || *it->method == request.method())) {
                response = json(it->body, static_cast<QHttpServerResponse::StatusCode>(it->status));
                if (it->retryAfter > 0)
                    response.setHeader("Retry-After", QByteArray::number(it->retryAfter));
                break;
            }
        // Method, path and status only: never headers or bodies (tokens).
        qDebug().noquote() << "devservice:" << loggedPath(request.url().path()) << int(response.statusCode());
        return std::move(response);
    });
    std::optional<QSslConfiguration> tls;
    if (!_options.certificateFile.isEmpty()) {
        QFile cert(_options.certificateFile), key(_options.keyFile);
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "devservice: cannot read" << _options.certificateFile << "or"
                                 << _options.keyFile;
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
        const QByteArray keyPem = key.readAll();
        QSslKey privateKey(keyPem, QSsl::Ec, QSsl::Pem);
        if (privateKey.isNull())
            privateKey = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
        if (chain.isEmpty() || privateKey.isNull()) {
            qWarning().noquote() << "devservice: the certificate or key is not PEM";
            return false;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(privateKey);
        tls = config;
    }
    if (!_options.mutateSeed) {
        if (tls)
            _server.sslSetup(*tls);
        _port = _server.listen(_options.address, _options.port);
        return _port != 0;
    }
    // The bad-answer mode: the service plain on a loopback port of its own, the proxy in front.
    const quint16 inner = _server.listen(QHostAddress::LocalHost, 0);
    if (inner == 0)
        return false;
    _mutator = std::make_unique<AnswerMutator>(inner, tls);
    const auto kindsOf = [](const QStringList& names) {
        QList<Mutation> kinds;
        for (const QString& n : names)
            if (const auto m = mutationNamed(n.trimmed()))
                kinds.append(*m);
        return kinds;
    };
    _mutator->setMode(*_options.mutateSeed,
                      _options.mutateKinds.isEmpty() ? allMutations() : kindsOf(_options.mutateKinds));
    _server.route(
        "/dev/mutate", QHttpServerRequest::Method::Post, [this, kindsOf](const QHttpServerRequest& r) {
            const QJsonObject body = jsonBody(r).value_or(QJsonObject());
            QStringList names;
            for (const auto& v : body.value("kinds").toArray())
                names << v.toString();
            const QList<Mutation> kinds = kindsOf(names);
            if (kinds.size() != names.size() && names != QStringList{"none"})
                return error(QHttpServerResponse::StatusCode::BadRequest, QStringLiteral("unknown kind"));
            _mutator->setMode(quint64(body.value("seed").toDouble()), kinds);
            return json(QJsonObject{{"kinds", int(kinds.size())}});
        });
    _port = _mutator->listen(_options.address, _options.port);
    return _port != 0;
}

QString DevService::baseUrl() const {
    const QString host = _options.address == QHostAddress::LocalHost ? QStringLiteral("127.0.0.1")
                                                                     : _options.address.toString();
    return QStringLiteral("%1://%2:%3")
        .arg(_options.certificateFile.isEmpty() ? "http" : "https", host)
        .arg(_port);
}

DevUser* DevService::signedInUser(const QHttpServerRequest& request) {
    const QByteArray auth = request.value("Authorization");
    if (!auth.startsWith("Bearer "))
        return nullptr;
    const auto id = _state.userForAccess(QString::fromLatin1(auth.mid(7)));
    return id ? _state.userById(*id) : nullptr;
}

std::optional<QJsonObject> DevService::jsonBody(const QHttpServerRequest& request) {
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QHttpServerResponse DevService::json(const QJsonObject& body, QHttpServerResponse::StatusCode status) {
    return QHttpServerResponse(body, status);
}

QHttpServerResponse DevService::error(QHttpServerResponse::StatusCode status, const QString& message,
                                      const QString& reason) {
    if (reason.isEmpty())
        return json(QJsonObject{{"detail", message}}, status);
    return json(QJsonObject{{"detail", QJsonObject{{"message", message}, {"reason", reason}}}}, status);
}

QHttpServerResponse DevService::signedIn(DevService& s, const DevUser& user) {
    QJsonObject answer = s.state().issuePair(user.id);
    answer.insert("user", user.toJson());
    return json(answer);
}

QHttpServerResponse DevService::unauthorized() {
    return error(QHttpServerResponse::StatusCode::Unauthorized, QStringLiteral("Not authenticated"));
}

} // namespace quelbor::dev
