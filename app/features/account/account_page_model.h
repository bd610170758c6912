#pragma once
// The desktop account page's decisions and texts: the profile card (name,
// initial, phone, plan pill), the nine tiles with the unread count on the
// notifications tile, the tile grid's columns, the page's refresh and the
// sign-out with its busy flag and failure.
//
// QML: AccountPage.tiles, AccountPage.profile, AccountPage.signOut(), AccountPage.refresh()

#include "app/core/provider.h"

#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

struct Account;

namespace billing {
struct SubscriptionView;
}

namespace account_page {

struct Tile {
    QString icon;
    QString title;
    QString subtitle;
    QString route;
    quint32 color = 0;
    int badge = 0;
    bool operator==(const Tile&) const = default;
};

std::vector<Tile> tiles(int unread);
// 3 from 1100 px, 2 from 640 px, else 1.
int columnsFor(double width);
double tileWidth(double width, int columns);
// name, initial, phone (empty without an account), plan (empty without a paid subscription)
QVariantMap profile(const std::optional<Account>& account,
                    const std::optional<billing::SubscriptionView>& view);

inline constexpr double tileGap = 14;

} // namespace account_page

// AccountPageModel's fixed texts; QML reads each as a property of `texts`.
struct AccountPageTexts {
    Q_GADGET
    QML_VALUE_TYPE(accountPageTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString profile MEMBER profile CONSTANT)
    Q_PROPERTY(QString signOut MEMBER signOut CONSTANT)
    Q_PROPERTY(QString confirmTitle MEMBER confirmTitle CONSTANT)
    Q_PROPERTY(QString confirmText MEMBER confirmText CONSTANT)
    Q_PROPERTY(QString stay MEMBER stay CONSTANT)
    Q_PROPERTY(QString social MEMBER social CONSTANT)
public:
    QString title;
    QString profile;
    QString signOut;
    QString confirmTitle;
    QString confirmText;
    QString stay;
    QString social;
};

class AccountPageModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountPage)
    QML_SINGLETON
    Q_PROPERTY(QVariantList tiles READ tilesView NOTIFY changed)
    Q_PROPERTY(QVariantMap profile READ profileView NOTIFY changed)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY changed)
    Q_PROPERTY(QString signOutError READ signOutError NOTIFY changed)
    Q_PROPERTY(quelbor::AccountPageTexts texts READ texts CONSTANT)
public:
    static AccountPageModel* create(QQmlEngine* engine, QJSEngine*);
    explicit AccountPageModel(ProviderScope& scope);

    QVariantList tilesView() const;
    QVariantMap profileView() const;
    bool signingOut() const;
    QString signOutError() const;
    static const AccountPageTexts& texts();

    Q_INVOKABLE static int columnsFor(double width) { return account_page::columnsFor(width); }
    Q_INVOKABLE static double tileWidth(double width, int columns) {
        return account_page::tileWidth(width, columns);
    }
    // Reads the account, the unread count and the social channels again; ends
    // when the account has been read again or that reading failed.
    Q_INVOKABLE QCoro::QmlTask refresh();
    QCoro::Task<> reload();
    // After the confirmation: the one sign-out. A failure ends the busy state
    // and is kept in signOutError.
    Q_INVOKABLE void signOut();

signals:
    void changed();

private:
    ProviderScope& _scope;
};

extern const Provider<AccountPageModel> accountPageProvider;

} // namespace quelbor
