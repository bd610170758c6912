#include "app/features/social/link_policy.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrlQuery>

namespace quelbor {

namespace links {

bool mayOpen(const QUrl& url) {
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return isSafeServiceLink(url) && url.userInfo().isEmpty();
    if (url.scheme() == QLatin1String("tg")) {
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]{3,64}$"));
        const QUrlQuery query(url);
        const auto items = query.queryItems();
        return url.host() == QLatin1String("resolve") && url.path().isEmpty() && items.size() == 1 &&
               items[0].first == QLatin1String("domain") && name.match(items[0].second).hasMatch();
    }
    return false;
}

bool openChecked(UrlOpener& opener, const QUrl& url, const char* subject) {
    if (!mayOpen(url)) {
        qDebug().noquote() << subject << "a link of a form that is not opened was ignored";
        return false;
    }
    return opener.open(url);
}

} // namespace links

} // namespace quelbor
