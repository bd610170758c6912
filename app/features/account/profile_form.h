#pragma once
// The personal-information form: name and SMS switch, dirty against the
// account it was built for; a save puts the profile and reads the account
// again from the service.

#include "app/features/auth/account.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

class ApiClient;

class ProfileForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY changed)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY changed)
    Q_PROPERTY(bool sms READ sms WRITE setSms NOTIFY changed)
    Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
public:
    static inline const QString savedText = QStringLiteral("ذخیره شد.");

    explicit ProfileForm(QObject* parent = nullptr);
    // Tests: the form over a client and an account controller.
    void setServices(std::function<ApiClient&()> api, std::shared_ptr<AccountController> account);

    // Fills the fields once, from the first account shown; later accounts only
    // move the measure of dirty.
    Q_INVOKABLE void setAccount(const quelbor::Account& account);

    QString firstName() const { return _first; }
    void setFirstName(const QString& v);
    QString lastName() const { return _last; }
    void setLastName(const QString& v);
    bool sms() const { return _sms; }
    void setSms(bool v);
    bool dirty() const;
    bool saving() const { return _saving; }

    QCoro::Task<> save();
    Q_INVOKABLE void saveDetached();

signals:
    void changed();
    void saved(const QString& text);
    void failed(const QString& message);

private:
    void useScopeServices();

    std::function<ApiClient&()> _api;
    std::shared_ptr<AccountController> _account;
    std::optional<Account> _base;
    QString _first;
    QString _last;
    bool _sms = true;
    bool _saving = false;
};

} // namespace quelbor
