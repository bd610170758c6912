#pragma once
// The compact account hub ("حساب من"): the identity card by the state of the
// account, the rows of the account's pages in two sections (the unread count
// as the notifications row's badge), the service's social channels and the
// page's refresh. The sign-out is the one sign-out card (SignOutCard.qml).
//
// QML: AccountHub.identity, AccountHub.sections, AccountHub.social, AccountHub.texts

#include "app/core/provider.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

struct Account;
struct SocialAccount;

namespace account_hub {

struct Row {
    QString icon;
    QString title;
    QString subtitle; // empty: none
    QString route;
    int badge = 0;
    bool operator==(const Row&) const = default;
};

struct Section {
    QString title;
    std::vector<Row> rows;
    bool operator==(const Section&) const = default;
};

std::vector<Section> sections(int unread);
// The count in Persian digits, "۹۹+" from 100 up; "" for none.
QString badgeText(int count);

// What the identity card shows: "error" (with its message), "loading", or
// "account" (name, initial, phone); a kept account wins over a later error.
QVariantMap identity(const kit::AsyncValue& value, const std::optional<Account>& account);

QVariantList socialRows(const std::vector<SocialAccount>& accounts);

// The refresh of both account pages: the account, the unread count and the
// channels read again; ends when the account has been read (or its reading
// failed).
QCoro::Task<> reread(ProviderScope& scope);

} // namespace account_hub

// AccountHubModel's fixed texts; QML reads each as a property of `texts`.
struct AccountHubTexts {
    Q_GADGET
    QML_VALUE_TYPE(accountHubTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QVariant social MEMBER social CONSTANT)
public:
    QString title;
    QVariant social;
};

class AccountHubModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountHub)
    QML_SINGLETON
    Q_PROPERTY(QVariantMap identity READ identityView NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sectionsView NOTIFY changed)
    Q_PROPERTY(QVariantList social READ socialView NOTIFY changed)
    Q_PROPERTY(quelbor::AccountHubTexts texts READ texts CONSTANT)
public:
    static AccountHubModel* create(QQmlEngine* engine, QJSEngine*);
    explicit AccountHubModel(ProviderScope& scope);

    QVariantMap identityView() const;
    QVariantList sectionsView() const;
    QVariantList socialView() const;
    static const AccountHubTexts& texts();

    // Starts the first reads of the account, the unread count and the channels.
    Q_INVOKABLE void load();
    // The account, the unread count and the channels read again; ends when the
    // account has been read (or its reading failed).
    Q_INVOKABLE QCoro::QmlTask refresh();
    QCoro::Task<> reload();
    // The identity card's retry.
    Q_INVOKABLE void retryAccount();
    // The failure text for the snack, or "" when the channel opened.
    Q_INVOKABLE QString openSocial(int index);

signals:
    void changed();

private:
    ProviderScope& _scope;
};

extern const Provider<AccountHubModel> accountHubProvider;

} // namespace quelbor
