#include "app/net/http_types.h"

namespace quelbor {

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
