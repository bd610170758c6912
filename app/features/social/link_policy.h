#pragma once
// Which links from the service may be opened: https with a host, and the
// messaging service's links only in their "tg://resolve?domain=" form.
// Everything else is refused and logged without its text.

#include "app/platform/url_opener.h"

#include <QUrl>

namespace quelbor {

namespace site {
inline const QString host = QStringLiteral("quelbor.ir");
inline const QString messagingLinkHost = QStringLiteral("t.me");
} // namespace site

namespace links {
// https with a host, or tg://resolve?domain=<name>.
bool mayOpen(const QUrl& url);
// Opens an allowed link; a refused one is logged under `subject` without its text.
bool openChecked(UrlOpener& opener, const QUrl& url, const char* subject);
} // namespace links

} // namespace quelbor
