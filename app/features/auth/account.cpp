#include "app/features/auth/account.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/auth/auth_repository.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"
#include "app/net/session.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace quelbor {

namespace {

std::optional<QString> trimmedText(const QJsonValue& v) {
    if (!v.isString())
        return std::nullopt;
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace

std::optional<Account> Account::fromJson(const QJsonObject& user) {
    if (!user.value("id").isDouble())
        return std::nullopt;
    // "avatar" and "currency_preference" are read by the service's other clients; not kept here.
    Account a;
    a.phone = trimmedText(user.value("phone")).value_or(QString());
    a.displayName = trimmedText(user.value("display_name")).value_or(defaultName);
    a.firstName = trimmedText(user.value("first_name"));
    a.lastName = trimmedText(user.value("last_name"));
    const QJsonValue sms = user.value("sms_notifications");
    a.smsNotifications = !(sms.isBool() && !sms.toBool());
    return a;
}

QString Account::phoneDisplay() const {
    return formatMobileForDisplay(phone);
}

QString Account::initial() const {
    if (displayName.isEmpty())
        return QStringLiteral("؟");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, displayName);
    const qsizetype end = graphemes.toNextBoundary();
    return displayName.left(end > 0 ? end : 1);
}

void SignedInAccount::set(Account account) {
    _state = std::move(account);
    emit changed();
}

void SignedInAccount::clear() {
    if (!_state)
        return;
    _state.reset();
    emit changed();
}

AccountController::AccountController(std::function<AuthRepository&()> repo,
                                     std::shared_ptr<SignedInAccount> signedIn,
                                     std::shared_ptr<SessionController> session,
                                     ProviderScope::RetryRule retry)
    : _repo(std::move(repo))
    , _signedIn(std::move(signedIn))
    , _session(std::move(session))
    , _retry(std::move(retry)) {
    connect(_signedIn.get(), &SignedInAccount::changed, this, [this] {
        if (_signedIn->state()) {
            ++_generation; // a read under way belongs to the previous account
            _fetching = false;
            _started = true;
            setAccount(*_signedIn->state());
        }
    });
    connect(_session.get(), &SessionController::stateChanged, this, [this](SessionStatus s) {
        if (s == SessionStatus::signedOut)
            drop();
    });
}

Account AccountController::accountOrEmpty() const {
    return _account.value_or(Account{});
}

void AccountController::load() {
    if (_started)
        return;
    _started = true;
    if (_signedIn->state()) {
        setAccount(*_signedIn->state());
        return;
    }
    runDetached(fetch(), "account read");
}

void AccountController::refresh() {
    _started = true;
    runDetached(fetch(), "account read");
}

QCoro::Task<> AccountController::reload() {
    _started = true;
    co_await fetch();
}

QCoro::Task<Account> AccountController::account() {
    load();
    QPointer<AccountController> self(this);
    while (self && _fetching)
        co_await qCoro(this, &AccountController::changed);
    if (!self)
        throw std::runtime_error("the account controller is gone");
    if (_account && _value.state() != kit::AsyncValue::State::error) {
        Account current = *_account;
        co_return current;
    }
    if (_error)
        std::rethrow_exception(_error);
    throw std::runtime_error("no account was read");
}

QCoro::Task<> AccountController::fetch() {
    const quint64 generation = ++_generation;
    QPointer<AccountController> self(this);
    _fetching = true;
    _value = _value.toLoading();
    emit changed();
    for (int retry = 0;; ++retry) {
        std::exception_ptr error;
        try {
            Account a = co_await _repo().me();
            if (!self || generation != _generation)
                co_return;
            _fetching = false;
            _error = nullptr;
            setAccount(std::move(a));
            co_return;
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || generation != _generation)
            co_return;
        // Still loading while the rule waits: the failure shows only at the end.
        const auto wait = _retry ? _retry(retry, error) : std::nullopt;
        if (!wait) {
            _fetching = false;
            _error = error;
            _value = _value.toError(kit::AsyncError::from(_error));
            emit changed();
            co_return;
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(*wait);
        co_await timer;
        if (!self || generation != _generation)
            co_return; // signed out, or a newer read began, meanwhile
    }
}

void AccountController::setAccount(Account account) {
    _account = std::move(account);
    _error = nullptr;
    _value = _value.toData(QVariant::fromValue(*_account));
    emit changed();
}

void AccountController::drop() {
    ++_generation;
    _fetching = false;
    _started = false;
    _account.reset();
    _error = nullptr;
    _value = kit::AsyncValue::loading();
    emit changed();
}

const Provider<AccountController> accountProvider{
    "accountProvider", [](ProviderScope& scope) {
        return std::make_shared<AccountController>(
            [&scope]() -> AuthRepository& { return scope.read(authRepositoryProvider); },
            scope.get(signedInAccountProvider), scope.get(sessionProvider), scope.retryRule());
    }};

AccountController* AccountController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, accountProvider);
}

} // namespace quelbor
