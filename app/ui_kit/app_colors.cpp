/*
 * Builds the two base palettes, blends colours and finds a slot by name. The palettes and lerp()
 * are brace lists matched by position, so their order must follow the order in which the header
 * declares the slots. lerp() passes each slot through blend(), which returns its end colours
 * untouched; a finished blend therefore equals its target exactly.
 */
#include "app/ui_kit/app_colors.h"

#include <QMetaProperty>

#include <algorithm>

namespace quelbor::kit {

QColor withOpacity(const QColor& color, qreal opacity) {
    QColor c = color;
    // Out-of-range values are clamped, so 1.2 gives an opaque colour.
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor blend(const QColor& a, const QColor& b, qreal t) {
    // Returning the end itself avoids float rounding and keeps a t outside 0..1 from running past
    // either colour.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // From 0.2 to 0.6 at t = 0.25 this gives 0.2 + 0.4 * 0.25 = 0.3. Alpha is mixed the same way.
    auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

AppColors AppColors::dark() {
    // Fifteen values fill background to route; the slots after them keep their defaults from the
    // header. fromRgba() keeps the alpha byte, which the border needs: 0x14 is 20 of 255, about 8
    // percent.
    return {QColor::fromRgba(0xFF0A0B0C), QColor::fromRgba(0xFF141517), QColor::fromRgba(0xFF1A1B1E),
            QColor::fromRgba(0x14FFFFFF), QColor::fromRgba(kBrand),     QColor::fromRgba(0xFF53FC18),
            QColor::fromRgba(kOnBrand),   QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFFAAAAAA),
            QColor::fromRgba(0xFF6B6E73), QColor::fromRgba(0xFF53FC18), QColor::fromRgba(0xFFFBBF24),
            QColor::fromRgba(0xFFEF4444), QColor::fromRgba(0xFF3B82F6), QColor::fromRgba(kRouteBright)};
}

AppColors AppColors::light() {
    return {QColor::fromRgba(0xFFF6F7F5), QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFFFFFFFF),
            QColor::fromRgba(0x14000000), QColor::fromRgba(kBrand),     QColor::fromRgba(0xFF2C7A0A),
            QColor::fromRgba(kOnBrand),   QColor::fromRgba(0xFF14161A), QColor::fromRgba(0xFF4E545C),
            QColor::fromRgba(0xFF868C94), QColor::fromRgba(0xFF2C7A0A), QColor::fromRgba(0xFFB45309),
            QColor::fromRgba(0xFFDC2626), QColor::fromRgba(0xFF1D4ED8), QColor::fromRgba(0xFF0E7490)};
}

QColor AppColors::tone(const QString& name) const {
    if (name.isEmpty() || name == QLatin1String("muted"))
        return textMuted;
    if (name == QLatin1String("secondary"))
        return textSecondary;
    if (name == QLatin1String("routeFixed"))
        return routeBright;
    // The slot is found through its Q_PROPERTY name, case-sensitively: "warning" has an index,
    // "Warning" gives -1 and falls back to the text colour.
    const int slot = staticMetaObject.indexOfProperty(name.toLatin1().constData());
    return slot < 0 ? text : staticMetaObject.property(slot).readOnGadget(this).value<QColor>();
}

AppColors AppColors::lerp(const AppColors& a, const AppColors& b, qreal t) {
    return {blend(a.background, b.background, t),
            blend(a.surface, b.surface, t),
            blend(a.surfaceRaised, b.surfaceRaised, t),
            blend(a.border, b.border, t),
            blend(a.brand, b.brand, t),
            blend(a.accent, b.accent, t),
            blend(a.onBrand, b.onBrand, t),
            blend(a.text, b.text, t),
            blend(a.textSecondary, b.textSecondary, t),
            blend(a.textMuted, b.textMuted, t),
            blend(a.success, b.success, t),
            blend(a.warning, b.warning, t),
            blend(a.danger, b.danger, t),
            blend(a.info, b.info, t),
            blend(a.route, b.route, t),
            blend(a.routeBright, b.routeBright, t),
            blend(a.onRoute, b.onRoute, t),
            blend(a.scrim, b.scrim, t),
            blend(a.onAvatar, b.onAvatar, t),
            blend(a.markTile, b.markTile, t),
            blend(a.appTint, b.appTint, t),
            blend(a.onAppTint, b.onAppTint, t),
            blend(a.sheen, b.sheen, t),
            blend(a.shade, b.shade, t)};
}

} // namespace quelbor::kit
