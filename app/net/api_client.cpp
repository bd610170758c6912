#include "app/net/api_client.h"

#include "app/net/api_exception.h"
#include "app/net/auth_interceptor.h"
#include "app/net/http_client.h"

#include <QDebug>

namespace quelbor {

namespace {

QList<QSslCertificate> buildTrust() {
    const QString file = QString::fromUtf8(build::devCaFile);
    if (file.isEmpty())
        return {};
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(file, QSsl::Pem);
    if (certs.isEmpty())
        qDebug().noquote() << "api: development CA not readable:" << file;
    return certs;
}

} // namespace

std::shared_ptr<ApiClient> ApiClient::create(QString versionText, QString channel,
                                             std::function<void()> onSessionLost,
                                             std::shared_ptr<TokenStore> tokens, ApiClientSettings settings) {
    HttpOptions options;
    options.baseUrl = settings.baseUrl;
    options.clientHeaders = {
        {"X-Auth-Mode", "bearer"},
        {"X-Platform", "windows"},
        {"X-App-Version", versionText.toUtf8()},
        {"X-Channel", channel.toUtf8()},
    };
    options.connectTimeout = settings.connectTimeout;
    options.extraTrust = settings.extraTrust ? *settings.extraTrust : buildTrust();

    std::shared_ptr<ApiClient> client(new ApiClient);
    client->_main = std::make_shared<HttpClient>(options);
    client->_bare = std::make_shared<HttpClient>(options);
    client->_interceptor =
        std::make_unique<AuthInterceptor>(std::move(tokens), client->_bare, std::move(onSessionLost));
    client->_main->setInterceptor(client->_interceptor.get());
    return client;
}

ApiClient::~ApiClient() = default;

bool ApiClient::sessionAccepted() const {
    return _interceptor->sessionAccepted();
}

const QString& ApiClient::baseUrl() const {
    return _main->options().baseUrl;
}

const QList<QSslCertificate>& ApiClient::extraTrust() const {
    return _main->options().extraTrust;
}

void ApiClient::close() {
    _closed = true;
    _interceptor->close();
}

// Each request is a named local: GCC 12 destroys an aggregate temporary inside
// a co_await expression twice.
QCoro::Task<QJsonObject> ApiClient::get(QString path, QueryParams query) {
    HttpRequest r{.method = "GET", .path = std::move(path), .query = std::move(query)};
    co_return co_await send(std::move(r));
}

QCoro::Task<QJsonObject> ApiClient::post(QString path) {
    HttpRequest r{.method = "POST", .path = std::move(path)};
    co_return co_await send(std::move(r));
}

QCoro::Task<QJsonObject> ApiClient::post(QString path, QJsonObject body) {
    HttpRequest r{.method = "POST", .path = std::move(path), .json = std::move(body)};
    co_return co_await send(std::move(r));
}

QCoro::Task<QJsonObject> ApiClient::postMadeAtSend(QString path, std::function<QJsonObject()> body) {
    HttpRequest r{.method = "POST", .path = std::move(path), .jsonAtSend = std::move(body)};
    co_return co_await send(std::move(r));
}

QCoro::Task<QJsonObject> ApiClient::put(QString path, QJsonObject body) {
    HttpRequest r{.method = "PUT", .path = std::move(path), .json = std::move(body)};
    co_return co_await send(std::move(r));
}

QCoro::Task<QJsonObject> ApiClient::patch(QString path, QJsonObject body) {
    HttpRequest r{.method = "PATCH", .path = std::move(path), .json = std::move(body)};
    co_return co_await send(std::move(r));
}

QCoro::Task<QJsonObject> ApiClient::del(QString path) {
    HttpRequest r{.method = "DELETE", .path = std::move(path)};
    co_return co_await send(std::move(r));
}

QCoro::Task<QJsonObject> ApiClient::postForm(QString path, FormFields fields) {
    HttpRequest r{.method = "POST", .path = std::move(path), .form = std::move(fields)};
    co_return co_await send(std::move(r));
}

QCoro::Task<QJsonObject> ApiClient::send(HttpRequest request) {
    if (_closed)
        throw ApiException::from(HttpFailure(HttpFailure::Kind::cancel, std::nullopt,
                                             QStringLiteral("%1 %2: the client is closed")
                                                 .arg(QString::fromLatin1(request.method), request.path)));
    const bool read = request.method == "GET";
    const QString held =
        QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path.section(QLatin1Char('?'), 0, 0);
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(_held, [now](const auto& h) { return h.second.until <= now; });
    if (const auto it = _held.find(held); it != _held.end()) {
        qDebug().noquote() << "api:" << held << "held back as the service asked";
        throw it->second.answer->heldBack(
            std::chrono::duration_cast<std::chrono::milliseconds>(it->second.until - now));
    }
    std::optional<HttpFailure> failure;
    HttpAnswer answer;
    try {
        answer = co_await _main->send(std::move(request));
    } catch (const HttpFailure& f) {
        failure = f;
    }
    if (failure) {
        qDebug().noquote() << "api:" << failure->description();
        auto e = std::make_shared<const ApiException>(ApiException::from(*failure));
        if (e->againAt())
            _held[held] = {*e->againAt(), e};
        throw ApiException(*e);
    }
    if (answer.body.kind == HttpBody::Kind::none && !read)
        co_return QJsonObject();
    if (answer.body.isObject())
        co_return answer.body.json.toObject();
    throw ApiException::unreadable(answer.status);
}

} // namespace quelbor
