#pragma once
// Text styles of the theme. Every style names the "Vazirmatn" family itself.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

class TextStyle {
    Q_GADGET
    QML_VALUE_TYPE(textStyle)
    Q_PROPERTY(QStringList families MEMBER families CONSTANT)
    Q_PROPERTY(qreal size MEMBER size CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(qreal height MEMBER height CONSTANT)
    Q_PROPERTY(qreal letterSpacing MEMBER letterSpacing CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(int lineHeightPx READ lineHeightPx CONSTANT)

public:
    QStringList families{QStringLiteral("Vazirmatn")};
    qreal size = 14;
    int weight = 400;
    qreal height = 1.5; // line height as a multiple of the size
    qreal letterSpacing = 0;
    QColor color;
    // The user's text scale this style was scaled by; withSize keeps it, so a
    // size a view asks for is scaled as the theme's own sizes are.
    qreal scale = 1;

    QFont font() const;
    int lineHeightPx() const { return qRound(size * height); }

    Q_INVOKABLE quelbor::kit::TextStyle withColor(const QColor& c) const;
    Q_INVOKABLE quelbor::kit::TextStyle withWeight(int w) const;
    // `s` is an unscaled size: the style's text scale applies to it.
    Q_INVOKABLE quelbor::kit::TextStyle withSize(qreal s) const;
    Q_INVOKABLE quelbor::kit::TextStyle withHeight(qreal h) const;
    Q_INVOKABLE quelbor::kit::TextStyle withLetterSpacing(qreal s) const;
    // The same style in the tabular face, whose digits all have one width: for
    // figures that count or tick (count-ups, timers, data counters). Falls back
    // to the plain face where the tabular one was not built.
    Q_INVOKABLE quelbor::kit::TextStyle tabular() const;
    static constexpr const char* tabularFamily = "Vazirmatn Tabular";

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

class AppColors;

// The roles of the theme's text theme.
class TextTheme {
    Q_GADGET
    QML_VALUE_TYPE(textTheme)
    Q_PROPERTY(quelbor::kit::TextStyle displayLarge MEMBER displayLarge CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle displayMedium MEMBER displayMedium CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle displaySmall MEMBER displaySmall CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle headlineLarge MEMBER headlineLarge CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle headlineMedium MEMBER headlineMedium CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle headlineSmall MEMBER headlineSmall CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle titleLarge MEMBER titleLarge CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle titleMedium MEMBER titleMedium CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle titleSmall MEMBER titleSmall CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle bodyLarge MEMBER bodyLarge CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle bodyMedium MEMBER bodyMedium CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle bodySmall MEMBER bodySmall CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle labelLarge MEMBER labelLarge CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle labelMedium MEMBER labelMedium CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle labelSmall MEMBER labelSmall CONSTANT)

public:
    TextStyle displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall,
        titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium,
        labelSmall;

    static TextTheme build(const AppColors& colors);
    // Every role's size times `factor` (the user's text scale).
    TextTheme scaled(qreal factor) const;
    friend bool operator==(const TextTheme&, const TextTheme&) = default;
};

} // namespace quelbor::kit
