#pragma once
// A failed service call: a Persian message for the user, the service's reason,
// the HTTP status, whether no answer arrived, and the service's detail object.

#include "app/net/http_types.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace quelbor {

class ApiException : public std::exception {
public:
    explicit ApiException(QString message, std::optional<QString> reason = std::nullopt,
                          std::optional<int> statusCode = std::nullopt, bool isNetwork = false,
                          std::optional<QJsonObject> detail = std::nullopt);

    // A failure of the HTTP layer, by its kind.
    static ApiException from(const HttpFailure& failure);
    // The exception of a failure status, read from the error body's "detail".
    static ApiException fromResponse(const std::optional<HttpAnswer>& answer);
    // A successful answer whose body is not a JSON object.
    static ApiException unreadable(int statusCode);
    // The service closed the connection before its answer was whole.
    static ApiException cutAnswer();

    const QString& message() const { return _message; }
    const std::optional<QString>& reason() const { return _reason; }
    const std::optional<int>& statusCode() const { return _statusCode; }
    bool isNetwork() const { return _isNetwork; }
    const std::optional<QJsonObject>& detail() const { return _detail; }
    // The answer was cut short: no status, not a network failure, tried again as a server error.
    bool answerCut() const { return _cut; }
    // How long the service asked us to wait before asking again ("Retry-After").
    const std::optional<std::chrono::seconds>& retryAfter() const { return _retryAfter; }
    // Not sent at all: an earlier answer's Retry-After still holds for this
    // long (at least a second).
    const std::optional<std::chrono::seconds>& heldFor() const { return _heldFor; }
    // When the call may go again, for a failure that asked for a wait: the
    // answer's Retry-After counted from its arrival, or the end of the hold.
    // What counts down to it takes the time already passed into account.
    const std::optional<std::chrono::steady_clock::time_point>& againAt() const { return _againAt; }
    // This failure again, for a call held back `left` longer: its message
    // says the request was not sent and for how long it is held back.
    ApiException heldBack(std::chrono::milliseconds left) const;

    // "ApiException(<status>, <reason>): <message>", absent parts as "null".
    QString toString() const;
    const char* what() const noexcept override { return _what.c_str(); }

private:
    static ApiException readResponse(const std::optional<HttpAnswer>& answer);

    QString _message;
    std::optional<QString> _reason;
    std::optional<int> _statusCode;
    bool _isNetwork;
    std::optional<QJsonObject> _detail;
    bool _cut = false;
    std::optional<std::chrono::seconds> _retryAfter;
    std::optional<std::chrono::seconds> _heldFor;
    std::optional<std::chrono::steady_clock::time_point> _againAt;
    std::string _what;
};

// The status texts, for callers that need to compare.
QString apiStatusText(std::optional<int> statusCode);
// What a view says of a read that runs again by itself in `left`: after a
// failure that asked for the wait, or when a retry was held back (`heldBack`).
QString waitThenRetryText(const ApiException& e, std::chrono::seconds left);
// The message of a call not sent because the service asked for a wait that
// still has `left` to run.
QString heldBackText(std::chrono::seconds left);
// The whole seconds still to wait until `at` (at least one).
std::chrono::seconds secondsUntil(std::chrono::steady_clock::time_point at);

} // namespace quelbor
