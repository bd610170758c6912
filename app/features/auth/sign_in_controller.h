#pragma once
// The one flow of sign-in, registration and password reset by mobile number.
// It holds passwords and codes on their way to the service: its state is never
// logged. Every road to a signed-in state ends in adopt(): the tokens go to the
// session, the account to SignedInAccount, the form back to its start.

#include "app/core/provider.h"
#include "app/features/auth/auth_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class SessionController;
class SignedInAccount;

enum class SignInStep { phone, password, code, profile, newPassword };

struct SignInState {
    SignInStep step = SignInStep::phone;
    QString phone;
    OtpPurpose purpose = OtpPurpose::login;
    bool busy = false;
    std::optional<QString> error;
    bool codeRejected = false;
    std::optional<QString> flowToken;
    std::optional<std::chrono::seconds> resendAfter;

    struct Patch {
        std::optional<SignInStep> step{};
        std::optional<QString> phone{};
        std::optional<OtpPurpose> purpose{};
        std::optional<bool> busy{};
        std::optional<QString> error{};
        bool clearError = false;
        std::optional<bool> codeRejected{};
        std::optional<QString> flowToken{};
        std::optional<std::chrono::seconds> resendAfter{};
    };
    // Fields not given keep their value; clearError wins over a given error.
    SignInState copyWith(const Patch& p) const;

    bool operator==(const SignInState&) const = default;
};

class SignInController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SignIn)
    QML_SINGLETON
    Q_PROPERTY(QString step READ stepName NOTIFY changed)
    Q_PROPERTY(QString purpose READ purposeName NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool codeRejected READ codeRejected NOTIFY changed)
    // Whole seconds before a resend; -1 when none was given.
    Q_PROPERTY(int resendAfter READ resendAfterSeconds NOTIFY changed)
    // Why the user is here when the service ended the session; empty otherwise.
    Q_PROPERTY(QString signedOutReason READ signedOutReason NOTIFY changed)

public:
    static SignInController* create(QQmlEngine* engine, QJSEngine*);
    static constexpr std::chrono::seconds defaultResendAfter{120};

    SignInController(std::function<AuthRepository&()> repo, std::shared_ptr<SessionController> session,
                     std::shared_ptr<SignedInAccount> account);

    const SignInState& state() const { return _state; }

    QCoro::Task<> submitPhone(QString text);
    QCoro::Task<> submitPassword(QString password);
    QCoro::Task<> useOneTimeCodeInstead();
    QCoro::Task<> startPasswordReset();
    void usePasswordInstead();
    QCoro::Task<> resendCode();
    QCoro::Task<> submitCode(QString code);
    QCoro::Task<> submitNewPassword(QString password);
    QCoro::Task<> submitProfile(QString firstName, QString lastName, QString password, QString referralCode);
    void inputEdited();
    void restart();

    // The screen's entry points: each starts its operation.
    Q_INVOKABLE void phoneSubmitted(const QString& text);
    Q_INVOKABLE void passwordSubmitted(const QString& password);
    Q_INVOKABLE void oneTimeCodeAsked();
    Q_INVOKABLE void passwordResetAsked();
    Q_INVOKABLE void passwordAsked() { usePasswordInstead(); }
    Q_INVOKABLE void resendAsked();
    Q_INVOKABLE void codeSubmitted(const QString& code);
    Q_INVOKABLE void newPasswordSubmitted(const QString& password);
    Q_INVOKABLE void profileSubmitted(const QString& firstName, const QString& lastName,
                                      const QString& password, const QString& referralCode);
    Q_INVOKABLE void edited() { inputEdited(); }
    Q_INVOKABLE void restartFlow() { restart(); }

    QString stepName() const;
    QString purposeName() const;
    QString phone() const { return _state.phone; }
    bool busy() const { return _state.busy; }
    QString errorText() const { return _state.error.value_or(QString()); }
    bool codeRejected() const { return _state.codeRejected; }
    int resendAfterSeconds() const;
    QString signedOutReason() const;

signals:
    void changed();

private:
    void set(SignInState state);
    void update(const SignInState::Patch& patch) { set(_state.copyWith(patch)); }
    // The failure of a request: busy off, the service's message (or the generic
    // text for any other error, which is logged without the state).
    void fail(std::exception_ptr error, bool rejectsCode = false);
    QCoro::Task<> identifyAndRoute();
    QCoro::Task<> askForCode(OtpPurpose purpose);
    QCoro::Task<> adopt(const SignedIn& signedIn);

    std::function<AuthRepository&()> _repo;
    std::shared_ptr<SessionController> _session;
    std::shared_ptr<SignedInAccount> _account;
    SignInState _state;
    // Bumped when the user leaves a step: a request started before it is ignored.
    quint64 _generation = 0;
};

extern const Provider<SignInController> signInProvider;

} // namespace quelbor
