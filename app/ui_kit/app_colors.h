#pragma once
// The colour slots of one palette, and the two base palettes. QML takes every
// colour it draws from here (or from the desktop look), never a literal.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

// The brand green and its companion are the same in every palette.
inline constexpr QRgb kBrand = 0xFF53FC18;
inline constexpr QRgb kOnBrand = 0xFF071000;
// The route's cyan at full strength.
inline constexpr QRgb kRouteBright = 0xFF22D3EE;

// The colour with its alpha replaced by `opacity` (0..1), so a translucent
// colour's own alpha is not multiplied.
QColor withOpacity(const QColor& color, qreal opacity);
// Linear blend from a (t = 0) to b (t = 1), channel by channel.
QColor blend(const QColor& a, const QColor& b, qreal t);

class AppColors {
    Q_GADGET
    QML_VALUE_TYPE(appColors)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor surfaceRaised MEMBER surfaceRaised CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor brand MEMBER brand CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor onBrand MEMBER onBrand CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted MEMBER textMuted CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
    Q_PROPERTY(QColor info MEMBER info CONSTANT)
    Q_PROPERTY(QColor route MEMBER route CONSTANT)
    Q_PROPERTY(QColor routeBright MEMBER routeBright CONSTANT)
    Q_PROPERTY(QColor onRoute MEMBER onRoute CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
    Q_PROPERTY(QColor onAvatar MEMBER onAvatar CONSTANT)
    Q_PROPERTY(QColor markTile MEMBER markTile CONSTANT)
    Q_PROPERTY(QColor appTint MEMBER appTint CONSTANT)
    Q_PROPERTY(QColor onAppTint MEMBER onAppTint CONSTANT)
    Q_PROPERTY(QColor sheen MEMBER sheen CONSTANT)
    Q_PROPERTY(QColor shade MEMBER shade CONSTANT)

public:
    QColor background, surface, surfaceRaised, border, brand, accent, onBrand, text, textSecondary, textMuted,
        success, warning, danger, info;
    // The route feature's colour, readable on this palette's surfaces.
    QColor route;
    // The slots below are the same in every palette.
    // The route's cyan at full strength, which some marks keep on either palette.
    QColor routeBright = QColor::fromRgba(kRouteBright);
    // The ink on the route's marks and gradient tiles.
    QColor onRoute = QColor::fromRgba(0xFF06221C);
    // The dimming behind dialogs and sheets.
    QColor scrim = withOpacity(Qt::black, 0.5);
    // The initial on the account's avatar (the brand-to-route gradient).
    QColor onAvatar = QColor::fromRgba(0xFF062000);
    // The dark tile behind the brand mark on a light page.
    QColor markTile = QColor::fromRgba(0xFF23262B);
    // An application's tile without a colour of its own, and the letter on it.
    QColor appTint = QColor::fromRgba(0xFF7C8B9A), onAppTint = QColor(Qt::white);
    // What a surface blends toward to catch light, and a tint toward to darken.
    QColor sheen = QColor(Qt::white), shade = QColor(Qt::black);

    static AppColors dark();
    static AppColors light();
    // Every slot blended from a to b; t = 1 ends exactly on b.
    static AppColors lerp(const AppColors& a, const AppColors& b, qreal t);

    Q_INVOKABLE QColor at(const QColor& color, qreal opacity) const { return withOpacity(color, opacity); }
    // The colour of a tone name that models give: a slot's name ("warning",
    // "textMuted", "route"), "muted", "secondary", "routeFixed" (the route's
    // bright cyan), or "" for muted; any other name is the text colour.
    Q_INVOKABLE QColor tone(const QString& name) const;

    friend bool operator==(const AppColors&, const AppColors&) = default;
};

// The theme extension that carries one palette.
class AppPalette {
    Q_GADGET
    QML_VALUE_TYPE(appPalette)
    Q_PROPERTY(quelbor::kit::AppColors colors MEMBER colors CONSTANT)
public:
    AppColors colors = AppColors::dark();
    AppPalette lerp(const AppPalette& other, qreal t) const {
        return {AppColors::lerp(colors, other.colors, t)};
    }
    friend bool operator==(const AppPalette&, const AppPalette&) = default;
};

} // namespace quelbor::kit
