#pragma once
// What the sign-in screen decides: the password and name rules, the texts
// of each step (SignInTexts), and the code step's resend countdown.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

// The sign-in screen's fixed texts; QML reads each as a property of
// `SignInForm.texts`.
struct SignInTexts {
    Q_GADGET
    QML_VALUE_TYPE(signInTexts)
    Q_PROPERTY(QString phoneTitle MEMBER phoneTitle CONSTANT)
    Q_PROPERTY(QString phoneSubtitle MEMBER phoneSubtitle CONSTANT)
    Q_PROPERTY(QString continueText MEMBER continueText CONSTANT)
    Q_PROPERTY(QString terms MEMBER terms CONSTANT)
    Q_PROPERTY(QString passwordTitle MEMBER passwordTitle CONSTANT)
    Q_PROPERTY(QString password MEMBER password CONSTANT)
    Q_PROPERTY(QString signIn MEMBER signIn CONSTANT)
    Q_PROPERTY(QString useCode MEMBER useCode CONSTANT)
    Q_PROPERTY(QString forgot MEMBER forgot CONSTANT)
    Q_PROPERTY(QString changePhone MEMBER changePhone CONSTANT)
    Q_PROPERTY(QString resend MEMBER resend CONSTANT)
    Q_PROPERTY(QString usePassword MEMBER usePassword CONSTANT)
    Q_PROPERTY(QString profileTitle MEMBER profileTitle CONSTANT)
    Q_PROPERTY(QString profileSubtitle MEMBER profileSubtitle CONSTANT)
    Q_PROPERTY(QString firstName MEMBER firstName CONSTANT)
    Q_PROPERTY(QString lastName MEMBER lastName CONSTANT)
    Q_PROPERTY(QString passwordHelp MEMBER passwordHelp CONSTANT)
    Q_PROPERTY(QString referral MEMBER referral CONSTANT)
    Q_PROPERTY(QString createAccount MEMBER createAccount CONSTANT)
    Q_PROPERTY(QString newPasswordTitle MEMBER newPasswordTitle CONSTANT)
    Q_PROPERTY(QString newPasswordSubtitle MEMBER newPasswordSubtitle CONSTANT)
    Q_PROPERTY(QString newPassword MEMBER newPassword CONSTANT)
    Q_PROPERTY(QString savePassword MEMBER savePassword CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString showPassword MEMBER showPassword CONSTANT)
    Q_PROPERTY(QString hidePassword MEMBER hidePassword CONSTANT)
    Q_PROPERTY(QString passwordTooShort MEMBER passwordTooShort CONSTANT)
    Q_PROPERTY(QString passwordNeedsLetterAndDigit MEMBER passwordNeedsLetterAndDigit CONSTANT)
    Q_PROPERTY(QString firstNameMissing MEMBER firstNameMissing CONSTANT)
    Q_PROPERTY(QString lastNameMissing MEMBER lastNameMissing CONSTANT)
    Q_PROPERTY(QString codeTitle MEMBER codeTitle CONSTANT)
    Q_PROPERTY(QString registrationCodeTitle MEMBER registrationCodeTitle CONSTANT)
    Q_PROPERTY(QString resetCodeTitle MEMBER resetCodeTitle CONSTANT)
    Q_PROPERTY(QString codeSubtitlePrefix MEMBER codeSubtitlePrefix CONSTANT)
    Q_PROPERTY(QString codeSubtitleSuffix MEMBER codeSubtitleSuffix CONSTANT)
    Q_PROPERTY(QString passwordSubtitlePrefix MEMBER passwordSubtitlePrefix CONSTANT)
    Q_PROPERTY(QString passwordSubtitleSuffix MEMBER passwordSubtitleSuffix CONSTANT)
    Q_PROPERTY(QString resendPrefix MEMBER resendPrefix CONSTANT)
    Q_PROPERTY(QString resendSuffix MEMBER resendSuffix CONSTANT)
    Q_PROPERTY(QString invalidPhone MEMBER invalidPhone CONSTANT)
    Q_PROPERTY(QString emptyPassword MEMBER emptyPassword CONSTANT)
    Q_PROPERTY(QString resetExpired MEMBER resetExpired CONSTANT)
    Q_PROPERTY(QString registrationExpired MEMBER registrationExpired CONSTANT)
    Q_PROPERTY(QString sessionEndedByService MEMBER sessionEndedByService CONSTANT)
public:
    QString phoneTitle;
    QString phoneSubtitle;
    QString continueText;
    QString terms;
    QString passwordTitle;
    QString password;
    QString signIn;
    QString useCode;
    QString forgot;
    QString changePhone;
    QString resend;
    QString usePassword;
    QString profileTitle;
    QString profileSubtitle;
    QString firstName;
    QString lastName;
    QString passwordHelp;
    QString referral;
    QString createAccount;
    QString newPasswordTitle;
    QString newPasswordSubtitle;
    QString newPassword;
    QString savePassword;
    QString cancel;
    QString showPassword;
    QString hidePassword;
    // Said by C++: the rules' problems, the code step's titles by purpose, the
    // pieces around a number or a count, and the flow's own errors.
    QString passwordTooShort;
    QString passwordNeedsLetterAndDigit;
    QString firstNameMissing;
    QString lastNameMissing;
    QString codeTitle;
    QString registrationCodeTitle;
    QString resetCodeTitle;
    QString codeSubtitlePrefix;
    QString codeSubtitleSuffix;
    QString passwordSubtitlePrefix;
    QString passwordSubtitleSuffix;
    QString resendPrefix;
    QString resendSuffix;
    QString invalidPhone;
    QString emptyPassword;
    QString resetExpired;
    QString registrationExpired;
    QString sessionEndedByService;
};
const SignInTexts& signInTexts();

class SignInForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelbor::SignInTexts texts READ texts CONSTANT)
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

    static const SignInTexts& texts() { return signInTexts(); }
};

// Counts the seconds before a code may be asked for again. start(0) (or a
// negative count) offers the resend at once.
class ResendCountdown : public QObject {
    Q_OBJECT
    QML_ELEMENT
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
