#pragma once
// What the sign-in screen decides: the password and name rules, the texts
// of each step, and the code step's resend countdown.

#include <QObject>
#include <QTimer>
#include <QVariantMap>

namespace quelbor {

class SignInForm : public QObject {
    Q_OBJECT
    // The screen's fixed texts by name.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
public:
    using QObject::QObject;

    // Empty when the password may be used for a new account.
    Q_INVOKABLE static QString passwordProblem(const QString& value);
    Q_INVOKABLE static QString firstNameProblem(const QString& value);
    Q_INVOKABLE static QString lastNameProblem(const QString& value);
    Q_INVOKABLE static QString codeTitle(const QString& purpose);
    Q_INVOKABLE static QString codeSubtitle(const QString& phone);
    Q_INVOKABLE static QString passwordSubtitle(const QString& phone);
    Q_INVOKABLE static QString resendText(int seconds);
    // The phone field's text for a stored number: digits grouped 4-3-4.
    Q_INVOKABLE static QString groupedPhone(const QString& phone);

    static QVariantMap texts();
};

// Counts the seconds before a code may be asked for again. start(0) (or a
// negative count) offers the resend at once.
class ResendCountdown : public QObject {
    Q_OBJECT
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(bool canResend READ canResend NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    explicit ResendCountdown(QObject* parent = nullptr);

    Q_INVOKABLE void start(int seconds);
    Q_INVOKABLE void stop();
    int secondsLeft() const { return _left; }
    bool canResend() const { return _left <= 0; }
    QString text() const { return SignInForm::resendText(_left); }
    // Tests shorten the tick.
    void setTickInterval(int ms) { _timer.setInterval(ms); }

signals:
    void changed();

private:
    void tick();

    QTimer _timer;
    int _left = 0;
};

} // namespace quelbor
