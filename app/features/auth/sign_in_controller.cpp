#include "app/features/auth/sign_in_controller.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/auth/sign_in_form.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"
#include "app/net/session.h"
#include "app/ui_kit/async_value.h"

#include <QDebug>
#include <QPointer>

namespace quelbor {

SignInState SignInState::copyWith(const Patch& p) const {
    SignInState s = *this;
    if (p.step)
        s.step = *p.step;
    if (p.phone)
        s.phone = *p.phone;
    if (p.purpose)
        s.purpose = *p.purpose;
    if (p.busy)
        s.busy = *p.busy;
    if (p.error)
        s.error = p.error;
    if (p.clearError)
        s.error.reset();
    if (p.codeRejected)
        s.codeRejected = *p.codeRejected;
    if (p.flowToken)
        s.flowToken = p.flowToken;
    if (p.resendAfter)
        s.resendAfter = p.resendAfter;
    return s;
}

SignInController::SignInController(std::function<AuthRepository&()> repo,
                                   std::shared_ptr<SessionController> session,
                                   std::shared_ptr<SignedInAccount> account)
    : _repo(std::move(repo))
    , _session(std::move(session))
    , _account(std::move(account)) {
    if (_session)
        connect(_session.get(), &SessionController::stateChanged, this, &SignInController::changed);
}

QString SignInController::signedOutReason() const {
    return _session && !_session->signedIn() && _session->endedByService()
               ? signInTexts().sessionEndedByService
               : QString();
}

void SignInController::set(SignInState state) {
    if (state == _state)
        return;
    _state = std::move(state);
    emit changed();
}

void SignInController::fail(std::exception_ptr error, bool rejectsCode) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        message = e.message();
    } catch (const std::exception& e) {
        // Only the kind of failure: the flow's state holds passwords and codes.
        qDebug().noquote() << "sign-in: a request failed without a service error -" << e.what();
        message = kit::AsyncError::genericText();
    } catch (...) {
        qDebug().noquote() << "sign-in: a request failed without a service error";
        message = kit::AsyncError::genericText();
    }
    SignInState::Patch p{.busy = false, .error = message};
    if (rejectsCode)
        p.codeRejected = true;
    update(p);
}

QCoro::Task<> SignInController::submitPhone(QString text) {
    // A second press while the number is on its way would send a second SMS.
    if (_state.busy)
        co_return;
    const auto phone = normalizeIranMobile(text);
    if (!phone) {
        update({.error = signInTexts().invalidPhone});
        co_return;
    }
    update({.phone = *phone, .busy = true, .clearError = true});
    co_await identifyAndRoute();
}

QCoro::Task<> SignInController::identifyAndRoute() {
    QPointer<SignInController> self(this);
    const quint64 generation = _generation;
    try {
        const PhoneOutcome outcome = co_await _repo().identify(_state.phone);
        if (!self || generation != _generation)
            co_return;
        update({.step = outcome.registered ? SignInStep::password : SignInStep::code,
                .purpose = outcome.registered ? OtpPurpose::login : OtpPurpose::registration,
                .busy = false,
                .codeRejected = false,
                .resendAfter = outcome.resendAfter.value_or(defaultResendAfter)});
    } catch (...) {
        if (self && generation == _generation)
            fail(std::current_exception());
    }
}

QCoro::Task<> SignInController::submitPassword(QString password) {
    if (_state.busy)
        co_return;
    if (password.isEmpty()) {
        update({.error = signInTexts().emptyPassword});
        co_return;
    }
    update({.busy = true, .clearError = true});
    QPointer<SignInController> self(this);
    const quint64 generation = _generation;
    try {
        SignedIn signedIn = co_await _repo().signInWithPassword(_state.phone, password);
        if (!self || generation != _generation)
            co_return;
        co_await adopt(signedIn);
    } catch (...) {
        if (self && generation == _generation)
            fail(std::current_exception());
    }
}

QCoro::Task<> SignInController::useOneTimeCodeInstead() {
    if (_state.busy || _state.phone.isEmpty())
        co_return;
    co_await askForCode(OtpPurpose::login);
}

QCoro::Task<> SignInController::startPasswordReset() {
    if (_state.busy || _state.phone.isEmpty())
        co_return;
    co_await askForCode(OtpPurpose::reset);
}

QCoro::Task<> SignInController::askForCode(OtpPurpose purpose) {
    update({.busy = true, .clearError = true, .codeRejected = false});
    QPointer<SignInController> self(this);
    const quint64 generation = _generation;
    try {
        const OtpRequested answer = purpose == OtpPurpose::reset
                                        ? co_await _repo().requestResetCode(_state.phone)
                                        : co_await _repo().requestLoginCode(_state.phone);
        if (!self || generation != _generation)
            co_return;
        update({.step = SignInStep::code,
                .purpose = answer.purpose,
                .busy = false,
                .resendAfter = answer.resendAfter.value_or(defaultResendAfter)});
    } catch (...) {
        if (self && generation == _generation)
            fail(std::current_exception());
    }
}

void SignInController::usePasswordInstead() {
    if (_state.step != SignInStep::code || _state.purpose == OtpPurpose::registration)
        return;
    ++_generation; // a resend on its way belongs to the code step
    update({.step = SignInStep::password,
            .purpose = OtpPurpose::login,
            .busy = false,
            .clearError = true,
            .codeRejected = false});
}

QCoro::Task<> SignInController::resendCode() {
    if (_state.busy || _state.phone.isEmpty())
        co_return;
    if (_state.purpose == OtpPurpose::registration) {
        update({.busy = true, .clearError = true, .codeRejected = false});
        co_await identifyAndRoute();
    } else {
        co_await askForCode(_state.purpose);
    }
}

QCoro::Task<> SignInController::submitCode(QString code) {
    if (_state.busy)
        co_return;
    update({.busy = true, .clearError = true, .codeRejected = false});
    const SignInState sent = _state;
    QPointer<SignInController> self(this);
    const quint64 generation = _generation;
    try {
        switch (sent.purpose) {
        case OtpPurpose::login: {
            SignedIn signedIn = co_await _repo().verifyLogin(sent.phone, code);
            if (!self || generation != _generation)
                co_return;
            co_await adopt(signedIn);
            break;
        }
        case OtpPurpose::reset: {
            const QString token = co_await _repo().verifyReset(sent.phone, code);
            if (!self || generation != _generation)
                co_return;
            set(sent.copyWith({.step = SignInStep::newPassword, .busy = false, .flowToken = token}));
            break;
        }
        case OtpPurpose::registration: {
            const QString token = co_await _repo().verifyRegistration(sent.phone, code);
            if (!self || generation != _generation)
                co_return;
            set(sent.copyWith({.step = SignInStep::profile, .busy = false, .flowToken = token}));
            break;
        }
        }
    } catch (...) {
        if (self && generation == _generation)
            fail(std::current_exception(), true);
    }
}

QCoro::Task<> SignInController::submitNewPassword(QString password) {
    if (!_state.flowToken) {
        set(SignInState{}.copyWith({.error = signInTexts().resetExpired}));
        co_return;
    }
    if (_state.busy)
        co_return;
    update({.busy = true, .clearError = true});
    QPointer<SignInController> self(this);
    const quint64 generation = _generation;
    try {
        SignedIn signedIn = co_await _repo().resetPassword(*_state.flowToken, password);
        if (!self || generation != _generation)
            co_return;
        co_await adopt(signedIn);
    } catch (...) {
        if (self && generation == _generation)
            fail(std::current_exception());
    }
}

QCoro::Task<> SignInController::submitProfile(QString firstName, QString lastName, QString password,
                                              QString referralCode) {
    if (!_state.flowToken) {
        set(SignInState{}.copyWith({.error = signInTexts().registrationExpired}));
        co_return;
    }
    if (_state.busy)
        co_return;
    update({.busy = true, .clearError = true});
    QPointer<SignInController> self(this);
    const quint64 generation = _generation;
    try {
        // Named first: g++ 12 destroys temporaries of a co_await expression twice.
        const QString first = firstName.trimmed(), last = lastName.trimmed(),
                      referral = referralCode.trimmed();
        auto completion = _repo().completeRegistration(*_state.flowToken, first, last, password, referral);
        SignedIn signedIn = co_await std::move(completion);
        if (!self || generation != _generation)
            co_return;
        co_await adopt(signedIn);
    } catch (...) {
        if (self && generation == _generation)
            fail(std::current_exception());
    }
}

QCoro::Task<> SignInController::adopt(const SignedIn& signedIn) {
    QPointer<SignInController> self(this);
    const quint64 generation = _generation;
    const Account user = signedIn.user;
    co_await _session->acceptTokens(signedIn.tokens);
    if (!self || generation != _generation)
        co_return;
    _account->set(user);
    set(SignInState{});
}

void SignInController::inputEdited() {
    if (_state.codeRejected || _state.error)
        update({.clearError = true, .codeRejected = false});
}

void SignInController::restart() {
    ++_generation; // answers on their way belong to the abandoned step
    set(SignInState{});
}

void SignInController::phoneSubmitted(const QString& text) {
    runDetached(submitPhone(text), "sign-in phone");
}
void SignInController::passwordSubmitted(const QString& password) {
    runDetached(submitPassword(password), "sign-in password");
}
void SignInController::oneTimeCodeAsked() {
    runDetached(useOneTimeCodeInstead(), "sign-in code");
}
void SignInController::passwordResetAsked() {
    runDetached(startPasswordReset(), "sign-in reset");
}
void SignInController::resendAsked() {
    runDetached(resendCode(), "sign-in resend");
}
void SignInController::codeSubmitted(const QString& code) {
    runDetached(submitCode(code), "sign-in verify");
}
void SignInController::newPasswordSubmitted(const QString& password) {
    runDetached(submitNewPassword(password), "sign-in new password");
}
void SignInController::profileSubmitted(const QString& firstName, const QString& lastName,
                                        const QString& password, const QString& referralCode) {
    runDetached(submitProfile(firstName, lastName, password, referralCode), "sign-in profile");
}

QString SignInController::stepName() const {
    switch (_state.step) {
    case SignInStep::phone:
        return QStringLiteral("phone");
    case SignInStep::password:
        return QStringLiteral("password");
    case SignInStep::code:
        return QStringLiteral("code");
    case SignInStep::profile:
        return QStringLiteral("profile");
    case SignInStep::newPassword:
        return QStringLiteral("newPassword");
    }
    return {};
}

QString SignInController::purposeName() const {
    switch (_state.purpose) {
    case OtpPurpose::login:
        return QStringLiteral("login");
    case OtpPurpose::registration:
        return QStringLiteral("registration");
    case OtpPurpose::reset:
        return QStringLiteral("reset");
    }
    return {};
}

int SignInController::resendAfterSeconds() const {
    return _state.resendAfter ? int(_state.resendAfter->count()) : -1;
}

const Provider<SignInController> signInProvider{
    "signInProvider", [](ProviderScope& scope) {
        return std::make_shared<SignInController>(
            [&scope]() -> AuthRepository& { return scope.read(authRepositoryProvider); },
            scope.get(sessionProvider), scope.get(signedInAccountProvider));
    }};

SignInController* SignInController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, signInProvider);
}

} // namespace quelbor
