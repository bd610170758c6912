#include "app/net/http_client.h"

#include "app/net/auth_interceptor.h"
#include "app/net/bounded_text.h"

#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

#include <stdexcept>

namespace quelbor {

namespace {

bool isJsonType(const QByteArray& contentType) {
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

QByteArray formName(const QString& name) {
    // As browsers do: quotes and line breaks would end the header early.
    QByteArray n = name.toUtf8();
    n.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return n;
}

QHttpMultiPart* buildForm(const FormFields& fields) {
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       "form-data; name=\"" + formName(name) + "\"");
        part.setBody(value.toUtf8());
        form->append(part);
    }
    return form;
}

HttpFailure::Kind kindOf(QNetworkReply::NetworkError error, bool sawSslErrors) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::OperationCanceledError:
        return HttpFailure::Kind::cancel;
    case E::TimeoutError:
        return HttpFailure::Kind::receiveTimeout;
    case E::SslHandshakeFailedError:
        return sawSslErrors ? HttpFailure::Kind::badCertificate : HttpFailure::Kind::connectionError;
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::HostNotFoundError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
        return HttpFailure::Kind::connectionError;
    default:
        return HttpFailure::Kind::unknown;
    }
}

// Whether the answer's status decides: any status outside 2xx does (Qt files
// 400 and 418 under protocol errors and 407 under proxy errors), and a 2xx
// only when no transport error cut the answer short.
bool statusDecides(int status, QNetworkReply::NetworkError error) {
    if (status <= 0)
        return false;
    if (status < 200 || status > 299)
        return true;
    const int e = error;
    return e == 0 || (e >= 201 && e < 300) || e == QNetworkReply::ProtocolInvalidOperationError ||
           (e >= 401 && e < 500);
}

// The error's name, never errorString(): that may hold the whole URL.
QString errorName(QNetworkReply::NetworkError error) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("network error %1").arg(int(error));
}

// Aborts `reply` once its body passes `cap`: by its Content-Length as soon as
// the headers are in, else as the bytes arrive (before any of them is read).
// `over` tells the caller why the reply ended.
void capBody(QNetworkReply* reply, qint64 cap, bool* over) {
    const auto check = [reply, cap, over] {
        if (*over)
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((announced.isValid() && announced.toLongLong() > cap) || reply->bytesAvailable() > cap) {
            *over = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QIODevice::readyRead, reply, check);
    check(); // what came before these connections
}

} // namespace

HttpBody decodeBody(const QByteArray& contentType, const QByteArray& bytes) {
    HttpBody body;
    if (isJsonType(contentType)) {
        if (bytes.trimmed().isEmpty())
            return body;
        // QJsonDocument reads only objects and lists; a list around the body
        // reads any JSON value, and rejects two values side by side.
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes + "]", &error);
        if (error.error == QJsonParseError::NoError && doc.array().size() == 1) {
            body.kind = HttpBody::Kind::json;
            body.json = doc.array().first();
            boundTexts(body.json, textRoom::answer);
            return body;
        }
        // Malformed JSON is kept as text: unreadable on success, status text on failure.
    }
    body.kind = HttpBody::Kind::text;
    body.text = boundedText(QString::fromUtf8(bytes.left(4 * textRoom::answer)), textRoom::answer);
    return body;
}

HttpClient::HttpClient(HttpOptions options)
    : _options(std::move(options))
    , _manager(std::make_unique<QNetworkAccessManager>()) {
    _manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    _manager->setTransferTimeout(0); // our own connect timer; no limit once sent
}

HttpClient::~HttpClient() = default;

QUrl HttpClient::urlFor(const HttpRequest& request) const {
    if (!request.path.startsWith(QLatin1Char('/')))
        throw std::invalid_argument("api: a path must begin with \"/\"");
    QString s = _options.baseUrl + request.path;
    const qsizetype rest = s.indexOf(QLatin1String("://")) + 3;
    for (qsizetype i = s.indexOf(QLatin1String("//"), rest); i >= 0; i = s.indexOf(QLatin1String("//"), i))
        s.remove(i, 1);
    if (!request.query.isEmpty()) {
        QStringList pairs;
        for (const auto& [key, value] : request.query)
            pairs << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' +
                                         QUrl::toPercentEncoding(value.toString()));
        s +=
            (request.path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + pairs.join('&');
    }
    QUrl url(s);
    // The bearer token goes to the service's origin and nowhere else.
    if (!url.isValid() || !sameOrigin(url, QUrl(_options.baseUrl)))
        throw std::invalid_argument("api: the path leaves the service's origin");
    return url;
}

QCoro::Task<HttpAnswer> HttpClient::send(HttpRequest request) {
    if (_interceptor)
        _interceptor->onRequest(request);
    std::optional<HttpFailure> failure;
    try {
        HttpAnswer answer = co_await sendOnce(request);
        if (_interceptor)
            _interceptor->onAnswer(request);
        co_return answer;
    } catch (const HttpFailure& f) {
        failure = f;
    }
    if (!_interceptor)
        throw *failure;
    co_return co_await _interceptor->onError(std::move(*failure), std::move(request));
}

QCoro::Task<HttpAnswer> HttpClient::sendOnce(HttpRequest request) {
    const QUrl url = urlFor(request);
    QNetworkRequest req(url);
    for (const auto& [name, value] : _options.clientHeaders)
        req.setRawHeader(name, value);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    req.setMaximumRedirectsAllowed(5);
    // HTTP/1.1 only: the connect timer relies on the per-request connecting and
    // request-sent signals, which the HTTP/1.1 path gives and the tests cover.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!_options.extraTrust.isEmpty())
        tls.addCaCertificates(_options.extraTrust);
    req.setSslConfiguration(tls);

    const QString what = QString::fromLatin1(request.method) + QLatin1Char(' ') + url.path();
    // A request that the service never received (its connection closed before
    // the request went out: Qt fails every request queued on a connection the
    // service closed) goes once more, on the next free connection.
    for (int attempt = 1;; ++attempt) {
        QNetworkReply* reply = nullptr;
        if (request.form) {
            QHttpMultiPart* form = buildForm(*request.form);
            reply = _manager->sendCustomRequest(req, request.method, form);
            form->setParent(reply);
        } else if (request.jsonAtSend || request.json) {
            const QJsonObject json = request.jsonAtSend ? request.jsonAtSend() : *request.json;
            req.setRawHeader("Content-Type", "application/json");
            reply = _manager->sendCustomRequest(req, request.method,
                                                QJsonDocument(json).toJson(QJsonDocument::Compact));
        } else {
            reply = _manager->sendCustomRequest(req, request.method);
        }
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
            reply, [](QNetworkReply* r) { r->deleteLater(); });

        // Lookup, connect and TLS handshake must end within the time-out; once the
        // request is written, the answer may take as long as it takes. The timer
        // starts when this request's connection starts, so a request queued behind
        // busy connections to a slow server is not cut.
        bool timedOut = false, sawSslErrors = false;
        std::optional<int> refusedRedirect;
        QTimer connectTimer;
        connectTimer.setSingleShot(true);
        connectTimer.setInterval(_options.connectTimeout);
        QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] {
            timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &connectTimer,
                         qOverload<>(&QTimer::start));
        QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
        bool sent = false;
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [&] { sent = true; });
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& errors) {
            // Never ignored: the handshake fails.
            sawSslErrors = true;
            qDebug().noquote() << "api: certificate refused for" << url.host() << ":"
                               << (errors.isEmpty() ? QString() : errors.first().errorString());
        });
        QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
            if (sameOrigin(target, url)) {
                emit reply->redirectAllowed();
                return;
            }
            refusedRedirect = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->abort();
        });
        bool oversized = false;
        capBody(reply, maxAnswerBytes, &oversized);
        if (!reply->isFinished())
            co_await reply;
        connectTimer.stop();

        if (!timedOut && !refusedRedirect && !sent &&
            reply->error() == QNetworkReply::RemoteHostClosedError && attempt == 1) {
            qDebug().noquote() << "api: " + what +
                                      " never reached the service (RemoteHostClosedError), sent again";
            reply->disconnect();
            continue;
        }
        if (timedOut)
            throw HttpFailure(
                HttpFailure::Kind::connectTimeout, std::nullopt,
                what + QStringLiteral(": no connection within %1 ms").arg(_options.connectTimeout.count()));
        if (refusedRedirect)
            throw HttpFailure(HttpFailure::Kind::badResponse, HttpAnswer{*refusedRedirect, {}},
                              what + QStringLiteral(": redirect to another origin refused"));

        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (oversized)
            throw HttpFailure(
                HttpFailure::Kind::oversized, HttpAnswer{code, {}},
                what + QStringLiteral(": an answer longer than %1 bytes, not read").arg(maxAnswerBytes));
        if (statusDecides(code, reply->error())) {
            HttpAnswer answer{code, decodeBody(reply->rawHeader("Content-Type"), reply->readAll())};
            if (code >= 200 && code <= 299)
                co_return answer;
            if (reply->hasRawHeader("Retry-After"))
                answer.retryAfter =
                    parseRetryAfter(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
            throw HttpFailure(HttpFailure::Kind::badResponse, std::move(answer),
                              what + QStringLiteral(": status %1").arg(code));
        }
        // The service took the request and then closed the connection: its answer
        // (if any) was cut short. That is the service's failure, not a missing network.
        const bool cut = sent && (reply->error() == QNetworkReply::RemoteHostClosedError ||
                                  (code > 0 && reply->error() != QNetworkReply::OperationCanceledError));
        throw HttpFailure(cut ? HttpFailure::Kind::cutAnswer : kindOf(reply->error(), sawSslErrors),
                          std::nullopt, what + QStringLiteral(": ") + errorName(reply->error()));
    }
}

} // namespace quelbor
