/*
 * Hands addresses to the desktop's default handler; open() passes on whatever it is given, so the
 * https-with-host test is a separate call.
 */
#include "app/platform/url_opener.h"

#include <QDesktopServices>

namespace quelbor {

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool isSafeServiceLink(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace quelbor
