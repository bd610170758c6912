#include "app/net/api_exception.h"

#include "app/net/bounded_text.h"
#include "app/net/digits.h"

#include <QJsonArray>

#include <algorithm>

namespace quelbor {

namespace {

QString orNull(const std::optional<QString>& s) {
    return s ? *s : QStringLiteral("null");
}

} // namespace

QString apiStatusText(std::optional<int> status) {
    if (!status)
        return QStringLiteral("خطای ناشناخته‌ای رخ داد.");
    switch (*status) {
    case 401:
        return QStringLiteral("برای ادامه باید وارد حساب خود شوید.");
    case 403:
        return QStringLiteral("به این بخش دسترسی ندارید.");
    case 404:
        return QStringLiteral("موردی پیدا نشد.");
    case 429:
        return QStringLiteral(
            "تعداد درخواست‌ها زیاد بود. کمی بعد دوباره تلاش کنید.");
    default:
        break;
    }
    if (*status < 500)
        return QStringLiteral("درخواست انجام نشد.");
    return QStringLiteral(
        "سرور در حال حاضر پاسخ نمی‌دهد. کمی بعد دوباره تلاش کنید.");
}

ApiException::ApiException(QString message, std::optional<QString> reason, std::optional<int> statusCode,
                           bool isNetwork, std::optional<QJsonObject> detail)
    : _message(std::move(message))
    , _reason(std::move(reason))
    , _statusCode(statusCode)
    , _isNetwork(isNetwork)
    , _detail(std::move(detail))
    , _what(toString().toStdString()) {}

QString ApiException::toString() const {
    const QString status = _statusCode ? QString::number(*_statusCode) : QStringLiteral("null");
    return QStringLiteral("ApiException(") + status + QStringLiteral(", ") + orNull(_reason) +
           QStringLiteral("): ") + _message;
}

ApiException ApiException::from(const HttpFailure& failure) {
    using K = HttpFailure::Kind;
    switch (failure.kind()) {
    case K::badCertificate:
        return ApiException(
            QStringLiteral(
                "گواهی امنیتی سرور تأیید نشد. ممکن است شبکه‌ای که به آن وصل‌اید ارتباط را دستکاری کند."),
            std::nullopt, std::nullopt, true);
    case K::badResponse:
        return fromResponse(failure.answer());
    case K::cancel:
        return ApiException(QStringLiteral("درخواست لغو شد."));
    case K::cutAnswer:
        return cutAnswer();
    case K::oversized:
        return unreadable(failure.answer() ? failure.answer()->status : 0);
    case K::connectionError:
    case K::unknown:
        return ApiException(QStringLiteral("اتصال به اینترنت برقرار نیست."), std::nullopt, std::nullopt,
                            true);
    case K::connectTimeout:
    case K::sendTimeout:
    case K::receiveTimeout:
        break;
    }
    return ApiException(QStringLiteral("ارتباط با سرور برقرار نشد. اتصال اینترنت خود را بررسی کنید."),
                        std::nullopt, std::nullopt, true);
}

ApiException ApiException::fromResponse(const std::optional<HttpAnswer>& answer) {
    ApiException e = readResponse(answer);
    if (answer) {
        e._retryAfter = answer->retryAfter;
        if (e._retryAfter)
            e._againAt = std::chrono::steady_clock::now() + *e._retryAfter;
    }
    return e;
}

ApiException ApiException::readResponse(const std::optional<HttpAnswer>& answer) {
    const std::optional<int> status = answer ? std::optional<int>(answer->status) : std::nullopt;
    if (answer && answer->body.isObject()) {
        const QJsonValue detail = answer->body.json.toObject().value(QStringLiteral("detail"));
        if (detail.isObject()) {
            const QJsonObject d = detail.toObject();
            const QJsonValue message = d.value(QStringLiteral("message"));
            const QJsonValue reason = d.value(QStringLiteral("reason"));
            return ApiException(message.isString() && !message.toString().isEmpty()
                                    ? boundedText(message.toString(), textRoom::notice)
                                    : apiStatusText(status),
                                reason.isString() ? std::optional<QString>(reason.toString()) : std::nullopt,
                                status, false, d);
        }
        if (detail.isString() && !detail.toString().isEmpty())
            return ApiException(boundedText(detail.toString(), textRoom::notice), std::nullopt, status);
        if (detail.isArray())
            return ApiException(QStringLiteral("اطلاعات ارسال‌شده معتبر نیست."),
                                QStringLiteral("validation_error"), status);
    }
    return ApiException(apiStatusText(status), std::nullopt, status);
}

ApiException ApiException::heldBack(std::chrono::milliseconds left) const {
    ApiException e = *this;
    const auto whole = std::chrono::ceil<std::chrono::seconds>(left);
    e._heldFor = std::max(whole, std::chrono::seconds(1));
    e._againAt = std::chrono::steady_clock::now() + left;
    e._message = heldBackText(*e._heldFor);
    e._what = e.toString().toStdString();
    return e;
}

QString heldBackText(std::chrono::seconds left) {
    return QStringLiteral("درخواست فرستاده نشد: سرویس خواسته است تا ") +
           toPersianDigits(QString::number(std::max<qint64>(1, left.count()))) +
           QStringLiteral(" ثانیهٔ دیگر درخواستی نفرستیم.");
}

std::chrono::seconds secondsUntil(std::chrono::steady_clock::time_point at) {
    const auto left = std::chrono::ceil<std::chrono::seconds>(at - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::seconds(1));
}

QString waitThenRetryText(const ApiException& e, std::chrono::seconds left) {
    const QString seconds = toPersianDigits(QString::number(std::max<qint64>(1, left.count())));
    if (e.heldFor())
        return QStringLiteral("سرویس خواسته است تا ") + seconds +
               QStringLiteral(
                   " ثانیهٔ دیگر درخواستی نفرستیم؛ پس از آن خودکار دوباره تلاش می‌شود.");
    return e.message() + QStringLiteral(" ") + seconds +
           QStringLiteral(" ثانیهٔ دیگر خودکار دوباره تلاش می‌شود.");
}

ApiException ApiException::cutAnswer() {
    ApiException e(QStringLiteral(
        "پاسخ سرور نیمه‌کاره قطع شد. کمی بعد دوباره تلاش کنید."));
    e._cut = true;
    return e;
}

ApiException ApiException::unreadable(int statusCode) {
    return ApiException(QStringLiteral("پاسخ سرور قابل خواندن نبود."), std::nullopt, statusCode);
}

} // namespace quelbor
