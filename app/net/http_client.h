#pragma once
// One HTTP client of the service client: fixed base address and client headers,
// JSON in and out, our own connect time-out, no redirect to another origin, TLS
// errors never ignored. Internal to net/: features use ApiClient.

#include "app/net/http_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <memory>

namespace quelbor {

class AuthInterceptor;

struct HttpOptions {
    QString baseUrl;                                    // origin without a path
    QList<QPair<QByteArray, QByteArray>> clientHeaders; // sent first, in this order
    // Until the request is written to the connection (lookup, connect, TLS
    // handshake). After that an answer is awaited without limit.
    std::chrono::milliseconds connectTimeout{15000};
    QList<QSslCertificate> extraTrust; // besides the system roots
};

class HttpClient {
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();

    // Runs every request of this client through `interceptor` (the main client).
    void setInterceptor(AuthInterceptor* interceptor) { _interceptor = interceptor; }

    // The answer of a status 200..299; anything else throws HttpFailure.
    QCoro::Task<HttpAnswer> send(HttpRequest request);

    QUrl urlFor(const HttpRequest& request) const;
    const HttpOptions& options() const { return _options; }

private:
    QCoro::Task<HttpAnswer> sendOnce(HttpRequest request);

    HttpOptions _options;
    std::unique_ptr<QNetworkAccessManager> _manager;
    AuthInterceptor* _interceptor = nullptr;
};

// Decodes by content type: JSON types ("application/json", "text/json",
// "…+json") as JSON (empty → no body); everything else as UTF-8 text.
HttpBody decodeBody(const QByteArray& contentType, const QByteArray& bytes);

// The most of an answer's body that is read: a longer one (announced or as it
// arrives) is aborted and unreadable. Room for the longest answer the service
// gives, with its texts at any length they are cut to as they are decoded.
constexpr qint64 maxAnswerBytes = 16 * 1024 * 1024;

} // namespace quelbor
