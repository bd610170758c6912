#include "app/features/account/profile_form.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/auth/sign_in_form.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"

namespace quelbor {

namespace {
const QString profilePath = QStringLiteral("/api/user/profile");
}

ProfileForm::ProfileForm(QObject* parent)
    : QObject(parent) {}

void ProfileForm::setServices(std::function<ApiClient&()> api, std::shared_ptr<AccountController> account) {
    _api = std::move(api);
    _account = std::move(account);
}

void ProfileForm::useScopeServices() {
    if (_api)
        return;
    ProviderScope* scope = scopeOf(this);
    if (!scope)
        throw std::logic_error("the profile form has no provider scope");
    setServices([scope]() -> ApiClient& { return scope->read(apiClientProvider); },
                scope->get(accountProvider));
}

void ProfileForm::setAccount(const Account& account) {
    if (!_base) {
        _first = account.firstNameText();
        _last = account.lastNameText();
        _sms = account.smsNotifications;
    }
    _base = account;
    emit changed();
}

void ProfileForm::setFirstName(const QString& typed) {
    const QString v = typed.left(SignInForm::maxNameLength);
    if (v == _first)
        return;
    _first = v;
    emit changed();
}

void ProfileForm::setLastName(const QString& typed) {
    const QString v = typed.left(SignInForm::maxNameLength);
    if (v == _last)
        return;
    _last = v;
    emit changed();
}

void ProfileForm::setSms(bool v) {
    if (v == _sms)
        return;
    _sms = v;
    emit changed();
}

bool ProfileForm::dirty() const {
    if (!_base)
        return false;
    return _first.trimmed() != _base->firstNameText() || _last.trimmed() != _base->lastNameText() ||
           _sms != _base->smsNotifications;
}

QCoro::Task<> ProfileForm::save() {
    if (_saving)
        co_return;
    useScopeServices();
    _saving = true;
    emit changed();
    QPointer<ProfileForm> self(this);
    auto account = _account;
    try {
        const QJsonObject body{
            {"first_name", _first.trimmed()}, {"last_name", _last.trimmed()}, {"sms_notifications", _sms}};
        co_await _api().put(profilePath, body);
        // The page shows the service's account, not the sign-in's copy.
        co_await account->reload();
        if (self)
            emit saved(savedText);
    } catch (const ApiException& e) {
        if (self)
            emit failed(e.message());
    } catch (...) {
        if (self) {
            _saving = false;
            emit changed();
        }
        throw;
    }
    if (self) {
        _saving = false;
        emit changed();
    }
}

void ProfileForm::saveDetached() {
    runDetached(save(), "profile save");
}

} // namespace quelbor
