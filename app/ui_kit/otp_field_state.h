#pragma once
// The rules of the one-time-code field: the code is Western digits only, at
// most `length`; reaching the full length completes it (light haptic, focus
// released); turning `rejected` on shakes the row once (heavy haptic).

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

class OtpFieldState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(int length READ length WRITE setLength NOTIFY lengthChanged)
    Q_PROPERTY(bool rejected READ rejected WRITE setRejected NOTIFY rejectedChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY lengthChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY codeChanged)

public:
    using QObject::QObject;

    QString code() const { return _code; }
    int length() const { return _length; }
    void setLength(int length);
    bool rejected() const { return _rejected; }
    void setRejected(bool rejected);
    QString accessibleName() const;
    QString accessibleValue() const;

    // The digits of the input, cut to `length`. Returns the code the field must
    // show; emits changed(code) and, on reaching the full length, completed(code).
    Q_INVOKABLE QString accept(const QString& entered);
    // Empties the code and asks for the focus again.
    Q_INVOKABLE void reset();
    // The row's horizontal offset at shake progress t (0..1): three bumps of
    // falling height, none at the ends.
    Q_INVOKABLE static double shakeOffset(double t);

signals:
    void codeChanged();
    void lengthChanged();
    void rejectedChanged();
    void changed(const QString& code);
    void completed(const QString& code);
    void shake();
    void releaseFocus();
    void focusRequested();

private:
    void play(int kind);

    QString _code;
    int _length = 6;
    bool _rejected = false;
};

} // namespace quelbor::kit
