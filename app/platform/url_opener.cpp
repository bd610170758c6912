#include "app/platform/url_opener.h"

#include <QDesktopServices>

namespace quelbor {

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace quelbor
