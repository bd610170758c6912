#pragma once
// What the service client's HTTP layer exchanges: a request description that
// can be sent again (the replay after a token renewal), a decoded answer, and
// the failure it throws. Internal to net/, but ApiException reads failures.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace quelbor {

// Ordered, so a query string or form keeps the caller's order.
using QueryParams = QList<QPair<QString, QVariant>>;
using FormFields = QList<QPair<QString, QString>>;

struct HttpRequest {
    QByteArray method{};
    QString path{}; // "/api/…", may hold its own "?…"
    QueryParams query{};
    std::optional<QJsonObject> json{}; // sent as "application/json"
    // In place of `json`: made as each try goes out, so a replay after a token
    // renewal carries what holds then.
    std::function<QJsonObject()> jsonAtSend{};
    std::optional<FormFields> form{};               // sent as "multipart/form-data"
    QList<QPair<QByteArray, QByteArray>> headers{}; // after the client headers
    bool authRetried = false;                       // the replay after a renewal ("auth_retried")

    void setHeader(const QByteArray& name, const QByteArray& value);
};

// The answer's body as decoded by content type.
struct HttpBody {
    enum class Kind { none, json, text };
    Kind kind = Kind::none;
    QJsonValue json; // kind json
    QString text;    // kind text

    bool isObject() const { return kind == Kind::json && json.isObject(); }
    bool isEmpty() const { return kind == Kind::none || (kind == Kind::text && text.isEmpty()); }
};

struct HttpAnswer {
    int status = 0;
    HttpBody body;
    // A failure status's "Retry-After": how long the service asks us to wait
    // (at most an hour); none when absent or unreadable.
    std::optional<std::chrono::seconds> retryAfter = std::nullopt;
};

// "Retry-After" as seconds or an HTTP date, measured from `now`; none when it
// is unreadable or lies in the past. Long waits are cut to an hour.
std::optional<std::chrono::seconds> parseRetryAfter(const QByteArray& value, const QDateTime& now);

// A failure of the HTTP layer, classified by kind. Its text is for logs and
// never holds headers or bodies (and so no token).
class HttpFailure : public std::exception {
public:
    enum class Kind {
        connectTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse, // an answer outside 200..299
        cutAnswer,   // the service closed the connection before its answer was whole
        oversized,   // the answer's body passed maxAnswerBytes and was not read
        cancel,
        connectionError,
        unknown,
    };

    HttpFailure(Kind kind, std::optional<HttpAnswer> answer, QString description);

    Kind kind() const { return _kind; }
    const std::optional<HttpAnswer>& answer() const { return _answer; }
    const QString& description() const { return _description; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    Kind _kind;
    std::optional<HttpAnswer> _answer;
    QString _description;
    std::string _what;
};

} // namespace quelbor
