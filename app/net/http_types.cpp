#include "app/net/http_types.h"

#include <algorithm>

namespace quelbor {

std::optional<std::chrono::seconds> parseRetryAfter(const QByteArray& value, const QDateTime& now) {
    constexpr qint64 longest = 3600;
    const QByteArray v = value.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    qint64 seconds = -1;
    if (std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qulonglong n = v.toULongLong(&ok);
        seconds = ok && n < qulonglong(longest) ? qint64(n) : longest; // too many digits: a long wait
    } else {
        // IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") is RFC 2822's form.
        QString text = QString::fromLatin1(v);
        if (text.endsWith(QLatin1String(" GMT")) || text.endsWith(QLatin1String(" UTC")))
            text = text.chopped(4) + QLatin1String(" +0000"); // Qt reads the zone as an offset only
        const QDateTime at = QDateTime::fromString(text, Qt::RFC2822Date);
        if (!at.isValid())
            return std::nullopt;
        seconds = std::min(now.secsTo(at), longest);
    }
    if (seconds <= 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

HttpFailure::HttpFailure(Kind kind, std::optional<HttpAnswer> answer, QString description)
    : _kind(kind)
    , _answer(std::move(answer))
    , _description(std::move(description))
    , _what(("http: " + _description).toStdString()) {}

} // namespace quelbor
