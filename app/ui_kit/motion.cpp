/*
 * Serves QML with the motion state, number texts and haptics, and builds easing curves for C++
 * animations. MotionState and HapticsBridge hold no settings of their own: they ask the engine's
 * KitContext at each call, and MotionState passes its change signals on so that bindings update.
 * Count-up texts go through CountUp::round and then CountUp::text, with or without a formatter
 * from QML.
 */
#include "app/ui_kit/motion.h"

#include "app/ui_kit/glyph_painter.h"

#include "app/net/digits.h"
#include "app/net/money.h"
#include "app/ui_kit/kit_context.h"

#include <QPointF>

#include <cmath>

namespace quelbor::kit {

QEasingCurve emphasizedCurve() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.05, 0), QPointF(0.133333, 0.06), QPointF(0.166666, 0.4));
    c.addCubicBezierSegment(QPointF(0.208333, 0.82), QPointF(0.25, 1), QPointF(1, 1));
    return c;
}

QEasingCurve cubicCurve(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

MotionState::MotionState(KitContext* context, QObject* parent)
    : QObject(parent)
    , _context(context) {
    connect(context, &KitContext::stillnessChanged, this, &MotionState::stillnessChanged);
    connect(context, &KitContext::unseenChanged, this, &MotionState::unseenChanged);
}

MotionState* MotionState::create(QQmlEngine* engine, QJSEngine*) {
    // Made without a parent, since the QML engine takes ownership of a singleton that create()
    // returns.
    return new MotionState(KitContext::of(engine));
}

bool MotionState::stillness() const {
    return _context->stillness();
}

bool MotionState::unseen() const {
    return _context->unseen();
}

qint64 CountUp::round(double value) {
    // NaN and the infinities count as 0, because converting them to an integer is undefined.
    if (!std::isfinite(value))
        return 0;
    return qint64(std::round(value)); // std::round takes halves away from zero
}

QString CountUp::text(qint64 n, const QString* formatted) {
    // The conversion also covers the formatter's own text, so a formatter may return Western
    // digits.
    return toPersianDigits(formatted ? *formatted : QString::number(n));
}

QString KitUtil::countUpText(double shown, const QJSValue& format) const {
    const qint64 n = CountUp::round(shown);
    if (format.isCallable()) {
        const QJSValue r = QJSValue(format).call({QJSValue(double(n))});
        // Anything but a string falls back to the plain digits of n. That includes a formatter
        // that throws, as call() then returns an error object.
        if (r.isString()) {
            const QString s = r.toString();
            return CountUp::text(n, &s);
        }
    }
    return CountUp::text(n, nullptr);
}

QString KitUtil::thirdPartyNotices() const {
    return kit::thirdPartyNotices();
}

QString KitUtil::persianDigits(const QString& text) const {
    return toPersianDigits(text);
}

double KitUtil::tomansOf(double rials) const {
    // The cast drops a fraction of a rial before Money does the division.
    return double(Money(std::int64_t(rials)).tomans());
}

QString KitUtil::tomanText(double tomans) const {
    // Rounded before grouping, so a value in mid-animation such as 1233.6 is shown as 1234.
    return formatThousands(CountUp::round(tomans)) + QStringLiteral(" تومان");
}

HapticsBridge* HapticsBridge::create(QQmlEngine* engine, QJSEngine*) {
    return new HapticsBridge(KitContext::of(engine));
}
void HapticsBridge::selectionClick() {
    _context->haptics()->play(HapticKind::selectionClick);
}
void HapticsBridge::lightImpact() {
    _context->haptics()->play(HapticKind::lightImpact);
}
void HapticsBridge::heavyImpact() {
    _context->haptics()->play(HapticKind::heavyImpact);
}
void HapticsBridge::mediumImpact() {
    _context->haptics()->play(HapticKind::mediumImpact);
}

} // namespace quelbor::kit
