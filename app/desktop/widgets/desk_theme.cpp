/*
 * Turns a brightness flag into the desktop's colours and tokens, and a button's state into its
 * fills. DeskTheme::build lays a palette and two tokens over a base theme, while DeskLook::of
 * computes the remaining tokens from the same palette, so both follow one flag. The button
 * functions are pure: QML passes in palette and look, and buttonLook only converts the arguments.
 * The one state kept is the last brightness seen, which decides when lookChanged is emitted.
 */
#include "app/desktop/widgets/desk_theme.h"

#include "app/ui_kit/kit_context.h"

#include <cmath>

namespace quelbor::desk {

using kit::AppColors;

AppColors deskDarkColors() {
    // The values fill AppColors by position, so their order must match its fields and the light
    // palette below. Each literal is AARRGGBB: 0xE0 in the second is an alpha of 224/255, about
    // 0.88.
    return {
        QColor::fromRgba(0xFF0B0D0E),    QColor::fromRgba(0xE0151819),  QColor::fromRgba(0xF01B1F21),
        QColor::fromRgba(0x17FFFFFF),    QColor::fromRgba(kit::kBrand), QColor::fromRgba(0xFF53FC18),
        QColor::fromRgba(kit::kOnBrand), QColor::fromRgba(0xFFFFFFFF),  QColor::fromRgba(0xFFB4B8BC),
        QColor::fromRgba(0xFF6F757B),    QColor::fromRgba(0xFF53FC18),  QColor::fromRgba(0xFFFBBF24),
        QColor::fromRgba(0xFFF0524F),    QColor::fromRgba(0xFF60A5FA),  QColor::fromRgba(kit::kRouteBright)};
}

AppColors deskLightColors() {
    return {QColor::fromRgba(0xFFF3F4F2),    QColor::fromRgba(0xE6FFFFFF),  QColor::fromRgba(0xF7FFFFFF),
            QColor::fromRgba(0x14000000),    QColor::fromRgba(kit::kBrand), QColor::fromRgba(0xFF2C7A0A),
            QColor::fromRgba(kit::kOnBrand), QColor::fromRgba(0xFF14161A),  QColor::fromRgba(0xFF4E545C),
            QColor::fromRgba(0xFF868C94),    QColor::fromRgba(0xFF2C7A0A),  QColor::fromRgba(0xFFB45309),
            QColor::fromRgba(0xFFDC2626),    QColor::fromRgba(0xFF1D4ED8),  QColor::fromRgba(0xFF0E7490)};
}

DeskLook DeskLook::of(bool isDark) {
    const AppColors c = isDark ? deskDarkColors() : deskLightColors();
    DeskLook l;
    l.isDark = isDark;
    l.solidSurface = QColor::fromRgba(isDark ? 0xFF1E2224 : 0xFFFBFBFB);
    l.fill = QColor::fromRgba(isDark ? 0x0FFFFFFF : 0x0A000000);
    l.fillHover = QColor::fromRgba(isDark ? 0x17FFFFFF : 0x10000000);
    // Derived from the palette's accent, so a change of that colour carries over to the focus
    // tint.
    l.focus = kit::withOpacity(c.accent, 0.18);
    l.tooltipFill = QColor::fromRgba(isDark ? 0xFF2C3033 : 0xFFFFFFFF);
    l.paneFill = QColor::fromRgba(isDark ? 0x08FFFFFF : 0x73FFFFFF);
    l.scrollThumb = kit::withOpacity(c.textMuted, 0.45);
    kit::TextStyle title;
    title.size = 24;
    title.weight = 800;
    title.height = 1.3;
    title.color = c.text;
    l.appBarTitle = title;
    return l;
}

QColor contentColorOn(const QColor& c) {
    if (!c.isValid())
        return QColor::fromRgba(kit::kOnBrand);
    auto linear = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    // Relative luminance from linearised sRGB channels. The test below turns at about 0.337, since
    // 0.387 squared is 0.15. Pure red gives 0.2126, and 0.2626 squared is 0.069, so it gets white;
    // pure green gives 0.7152, squared to about 0.59, and gets the dark content.
    const double lum = 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    const bool light = (lum + 0.05) * (lum + 0.05) > 0.15;
    return light ? QColor::fromRgba(kit::kOnBrand) : QColor(Qt::white);
}

DeskButtonKind deskButtonKindOf(const QString& name) {
    if (name == QLatin1String("accent"))
        return DeskButtonKind::accent;
    if (name == QLatin1String("subtle"))
        return DeskButtonKind::subtle;
    return DeskButtonKind::standard;
}

DeskButtonLook deskButtonLook(DeskButtonKind kind, bool enabled, bool hovered, bool pressed,
                              const QColor& color, const AppColors& colors, const DeskLook& look) {
    DeskButtonLook l;
    switch (kind) {
    case DeskButtonKind::accent: {
        const QColor c = color.isValid() ? color : QColor::fromRgba(kit::kBrand);
        // Disabled wins over a given colour and over hover: the palette's greys are used and the
        // glow stays transparent.
        if (!enabled) {
            l.fill = colors.border;
            l.content = colors.textMuted;
            break;
        }
        // Pressing drops the lightening back to the plain colour, but the glow below stays as long
        // as the pointer is over the button.
        l.fill = hovered && !pressed ? kit::blend(c, Qt::white, 0.12) : c;
        // Passes `color`, not `c`: with none given, contentColorOn returns kOnBrand directly, the
        // partner of the kBrand fill, without measuring luminance.
        l.content = contentColorOn(color);
        if (hovered)
            l.glow = kit::withOpacity(c, 0.35);
        break;
    }
    case DeskButtonKind::standard:
        l.fill = hovered && enabled ? look.fillHover : look.fill;
        l.content = enabled ? colors.text : colors.textMuted;
        l.border = colors.border;
        break;
    case DeskButtonKind::subtle:
        if (hovered && enabled)
            l.fill = look.fill;
        l.content = !enabled ? colors.textMuted : color.isValid() ? color : colors.text;
        break;
    }
    return l;
}

DeskTheme::DeskTheme(kit::KitContext* context, QObject* parent)
    : QObject(parent)
    , _context(context) {
    // The look follows the brightness only: a palette's blend, frame by frame,
    // leaves it as it is, and a colour behaviour bound to it is not restarted.
    _lookDark = context->theme().isDark;
    // The signal also arrives for changes that keep the brightness, so the remembered flag filters
    // those out. It is updated before the emit, and `this` as context ends the connection with
    // this object.
    connect(context, &kit::KitContext::themeChanged, this, [this] {
        if (const bool dark = _context->theme().isDark; dark != _lookDark) {
            _lookDark = dark;
            emit lookChanged();
        }
    });
}

DeskTheme* DeskTheme::create(QQmlEngine* engine, QJSEngine*) {
    return new DeskTheme(kit::KitContext::of(engine));
}

kit::AppThemeData DeskTheme::build(const kit::AppThemeData& base, bool isDark) {
    kit::AppThemeData t = base;
    // look() and the themeChanged handler read this flag from the context's theme, so it must
    // agree with the palette set next.
    t.isDark = isDark;
    t.palette = kit::AppPalette{isDark ? deskDarkColors() : deskLightColors()};
    const DeskLook look = DeskLook::of(isDark);
    t.canvasColor = look.solidSurface;
    t.dialogRadius = look.dialogRadius;
    return t;
}

DeskButtonLook DeskTheme::buttonLook(const QString& kind, bool enabled, bool hovered, bool pressed,
                                     const QVariant& color, const kit::AppColors& colors,
                                     const DeskLook& look) const {
    // An undefined or null value from QML becomes an invalid QColor, which deskButtonLook takes as
    // no colour given.
    const QColor c = color.isValid() && !color.isNull() ? color.value<QColor>() : QColor();
    return deskButtonLook(deskButtonKindOf(kind), enabled, hovered, pressed, c, colors, look);
}

QVariantList DeskTheme::shadow(const QColor& color, qreal dx, qreal dy, qreal blur) const {
    kit::BoxShadow s;
    s.color = color;
    s.offsetX = dx;
    s.offsetY = dy;
    s.blurRadius = blur;
    return {QVariant::fromValue(s)};
}

QColor DeskTheme::over(const QColor& fg, const QColor& bg) const {
    const float fa = fg.alphaF(), ba = bg.alphaF();
    const float a = fa + ba * (1 - fa);
    if (a <= 0)
        return Qt::transparent;
    // Channels are weighted by alpha, then divided by the combined alpha because QColor is not
    // premultiplied. Half-opaque white over half-opaque black gives a = 0.75 and 0.5 / 0.75, about
    // 0.67, per channel. The return above avoids dividing by zero.
    auto mix = [&](float f, float b) { return (f * fa + b * ba * (1 - fa)) / a; };
    return QColor::fromRgbF(mix(fg.redF(), bg.redF()), mix(fg.greenF(), bg.greenF()),
                            mix(fg.blueF(), bg.blueF()), a);
}

DeskLook DeskTheme::look() const {
    return DeskLook::of(_context->theme().isDark);
}

} // namespace quelbor::desk
