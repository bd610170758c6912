#pragma once
// The reduce-motion rule and the kit's helpers for numbers that count up.
// QML reaches the rule through the Motion singleton (Motion.qml), which wraps
// MotionState so that bindings calling Motion.of() follow a change of stillness.

#include <QEasingCurve>
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>

namespace quelbor::kit {

class KitContext;

class MotionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool stillness READ stillness NOTIFY stillnessChanged)
    Q_PROPERTY(bool unseen READ unseen NOTIFY unseenChanged)
public:
    explicit MotionState(KitContext* context, QObject* parent = nullptr);
    static MotionState* create(QQmlEngine* engine, QJSEngine*);

    bool stillness() const;
    bool unseen() const;
    // Zero under stillness or while the window is unseen, else the duration.
    Q_INVOKABLE int of(int milliseconds) const { return stillness() || unseen() ? 0 : milliseconds; }

signals:
    void stillnessChanged();
    void unseenChanged();

private:
    KitContext* _context;
};

// Named curves for animations run in C++ (the same as Motion.qml's).
// Material 3 emphasized: two cubic segments meeting at (0.166666, 0.4).
QEasingCurve emphasizedCurve();
// A single cubic Bézier from (0, 0) to (1, 1) through the two control points.
QEasingCurve cubicCurve(qreal x1, qreal y1, qreal x2, qreal y2);

// Count-up: the shown number at a frame, and its text.
struct CountUp {
    // Nearest integer, halves away from zero.
    static qint64 round(double value);
    // format(n) when it gives a text, else the decimal digits of n; then Persian digits.
    static QString text(qint64 n, const QString* formatted);
};

// Small pure helpers for the kit's QML files.
class KitUtil : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Kit)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double roundHalfAway(double value) const { return double(CountUp::round(value)); }
    // The text of a count-up showing `shown` (already animated, not yet rounded).
    Q_INVOKABLE QString countUpText(double shown, const QJSValue& format) const;
    Q_INVOKABLE QString persianDigits(const QString& text) const;
    // The tomans of an amount in rials, rounded halves away from zero.
    Q_INVOKABLE double tomansOf(double rials) const;
    // "1٬234 تومان" in Western digits (the count-up turns them Persian).
    Q_INVOKABLE QString tomanText(double tomans) const;
    // The licences of the icon sets and the typeface.
    Q_INVOKABLE QString thirdPartyNotices() const;
};

// Haptic feedback from QML: Haptics.selectionClick() and the impacts.
class HapticsBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Haptics)
    QML_SINGLETON
public:
    explicit HapticsBridge(KitContext* context, QObject* parent = nullptr)
        : QObject(parent)
        , _context(context) {}
    static HapticsBridge* create(QQmlEngine* engine, QJSEngine*);
    Q_INVOKABLE void selectionClick();
    Q_INVOKABLE void lightImpact();
    Q_INVOKABLE void heavyImpact();
    Q_INVOKABLE void mediumImpact();

private:
    KitContext* _context;
};

} // namespace quelbor::kit
