#pragma once
// The fourteen colour slots of one palette, and the two base palettes.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

// The brand green and its companion are the same in every palette.
inline constexpr QRgb kBrand = 0xFF53FC18;
inline constexpr QRgb kOnBrand = 0xFF071000;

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

public:
    QColor background, surface, surfaceRaised, border, brand, accent, onBrand, text, textSecondary, textMuted,
        success, warning, danger, info;

    static AppColors dark();
    static AppColors light();
    // Every slot blended from a to b; t = 1 ends exactly on b.
    static AppColors lerp(const AppColors& a, const AppColors& b, qreal t);

    Q_INVOKABLE QColor at(const QColor& color, qreal opacity) const { return withOpacity(color, opacity); }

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
