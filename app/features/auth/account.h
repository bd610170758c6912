#pragma once
// The signed-in user as the service reports it, and the one place every
// screen reads it from.

#include "app/core/provider.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class AuthRepository;
class SessionController;

struct Account {
    Q_GADGET
    Q_PROPERTY(QString phone MEMBER phone CONSTANT)
    Q_PROPERTY(QString displayName MEMBER displayName CONSTANT)
    Q_PROPERTY(QString firstName READ firstNameText CONSTANT)
    Q_PROPERTY(QString lastName READ lastNameText CONSTANT)
    Q_PROPERTY(bool smsNotifications MEMBER smsNotifications CONSTANT)
    Q_PROPERTY(QString phoneDisplay READ phoneDisplay CONSTANT)
    Q_PROPERTY(QString initial READ initial CONSTANT)
public:
    static inline const QString defaultName = QStringLiteral("کاربر کلبور");

    QString phone;
    QString displayName = defaultName;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    bool smsNotifications = true;

    // None when "id" is missing or not a number: the answer is incomplete.
    static std::optional<Account> fromJson(const QJsonObject& user);

    QString firstNameText() const { return firstName.value_or(QString()); }
    QString lastNameText() const { return lastName.value_or(QString()); }
    QString phoneDisplay() const;
    // The first grapheme of the display name, "؟" for an empty one.
    QString initial() const;

    bool operator==(const Account&) const = default;
};

// The account of the last sign-in of this run; dropped at sign-out.
class SignedInAccount : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<Account>& state() const { return _state; }
    void set(Account account);
    void clear();

signals:
    void changed();

private:
    std::optional<Account> _state;
};

inline const Provider<SignedInAccount> signedInAccountProvider{
    "signedInAccountProvider", [](ProviderScope&) { return std::make_shared<SignedInAccount>(); }};

// The current account. The first read uses the sign-in's copy when there is
// one, else asks "/api/user/auth/me" once; refresh() always asks the service
// (after a profile save the page must not show the sign-in's stale copy). At
// sign-out the value is dropped. A failed read is tried again by the scope's
// retry rule (a start at logon may race the network) before it shows.
class AccountController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CurrentAccount)
    QML_SINGLETON
    Q_PROPERTY(quelbor::kit::AsyncValue value READ value NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(quelbor::Account account READ accountOrEmpty NOTIFY changed)
public:
    static AccountController* create(QQmlEngine* engine, QJSEngine*);
    AccountController(std::function<AuthRepository&()> repo, std::shared_ptr<SignedInAccount> signedIn,
                      std::shared_ptr<SessionController> session, ProviderScope::RetryRule retry = {});

    kit::AsyncValue value() const { return _value; }
    bool hasAccount() const { return _value.hasData(); }
    Account accountOrEmpty() const;
    const std::optional<Account>& current() const { return _account; }

    // Starts the first evaluation (nothing once one ran); QML reads call it.
    Q_INVOKABLE void load();
    // Reads the account from the service again.
    Q_INVOKABLE void refresh();
    // The account by the rule above; a failed read throws.
    QCoro::Task<Account> account();
    QCoro::Task<> reload();

signals:
    void changed();

private:
    QCoro::Task<> fetch();
    void setAccount(Account account);
    void drop();

    std::function<AuthRepository&()> _repo;
    std::shared_ptr<SignedInAccount> _signedIn;
    std::shared_ptr<SessionController> _session;
    ProviderScope::RetryRule _retry;
    kit::AsyncValue _value = kit::AsyncValue::loading();
    std::optional<Account> _account;
    std::exception_ptr _error;
    bool _started = false;
    bool _fetching = false;
    quint64 _generation = 0;
};

extern const Provider<AccountController> accountProvider;

} // namespace quelbor

Q_DECLARE_METATYPE(quelbor::Account)
