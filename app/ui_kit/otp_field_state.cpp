/*
 * Keeps the code, length and rejected flag of a one-time-code field and tells the QML side by
 * signals what to do. Input enters through accept(), which stores the cleaned code and, when a new
 * code is full, plays a haptic, releases the focus and completes. Haptics need the object's QML
 * engine; without one, play() does nothing.
 */
#include "app/ui_kit/otp_field_state.h"

#include "app/net/digits.h"
#include "app/ui_kit/kit_context.h"

#include <QQmlEngine>

#include <cmath>

namespace quelbor::kit {

void OtpFieldState::setLength(int length) {
    // At least 1, so an empty code never counts as full.
    length = std::max(1, length);
    if (length == _length)
        return;
    _length = length;
    emit lengthChanged();
}

void OtpFieldState::setRejected(bool rejected) {
    if (rejected == _rejected)
        return;
    const bool risen = rejected && !_rejected;
    _rejected = rejected;
    emit rejectedChanged();
    if (risen) {
        play(int(HapticKind::heavyImpact));
        emit shake();
    }
}

QString OtpFieldState::accessibleName() const {
    return QStringLiteral("کد تأیید %1 رقمی").arg(_length);
}

QString OtpFieldState::accessibleValue() const {
    return _code.isEmpty() ? QStringLiteral("خالی") : QStringLiteral("%1 رقم وارد شده").arg(_code.size());
}

QString OtpFieldState::accept(const QString& entered) {
    // The digits of whatever was entered, separators and all ("123 456",
    // "12-34-56"), then cut to the length.
    const QString code = digitsOnly(entered).left(_length);
    // Entering 123456 twice completes once; 123457 after it is a new full code and completes
    // again.
    const bool same = code == _code;
    if (!same) {
        _code = code;
        emit codeChanged();
    }
    emit changed(code);
    // A key past the full code changes nothing and sends nothing again.
    if (code.size() == _length && !same) {
        play(int(HapticKind::lightImpact));
        emit releaseFocus();
        emit completed(code);
    }
    return code;
}

void OtpFieldState::reset() {
    if (!_code.isEmpty()) {
        _code.clear();
        emit codeChanged();
    }
    emit focusRequested();
}

double OtpFieldState::shakeOffset(double t) {
    if (t <= 0 || t >= 1)
        return 0;
    double whole;
    // The fraction of 3t makes each third of the way one bump, and 1 - t lowers them in turn. The
    // peaks at t = 1/6, 1/2 and 5/6 are about 16.7, 10 and 3.3.
    const double frac = std::modf(3 * t, &whole);
    return (1 - t) * 10 * (1 - 2 * std::abs(frac - 0.5)) * 2;
}

void OtpFieldState::play(int kind) {
    if (auto* engine = qmlEngine(this))
        KitContext::of(engine)->haptics()->play(HapticKind(kind));
}

} // namespace quelbor::kit
