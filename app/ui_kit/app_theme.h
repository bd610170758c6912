#pragma once
// The base themes, the palette lookup and the small design tokens.
//
// QML: AppTheme.dark / AppTheme.light / AppTheme.current (the active theme),
// AppTheme.text.<role> (text styles of the active theme), AppPaletteContext.colors,
// Shadows.resting(dark) / Shadows.floating(dark), Mono.on(style).

#include "app/ui_kit/app_colors.h"
#include "app/ui_kit/text_style.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

namespace quelbor::kit {

class KitContext;

// A theme: its brightness, its palette extension (when it carries one) and its
// text theme.
class AppThemeData {
    Q_GADGET
    QML_VALUE_TYPE(appThemeData)
    Q_PROPERTY(bool isDark MEMBER isDark CONSTANT)
    Q_PROPERTY(bool hasPalette READ hasPalette CONSTANT)
    Q_PROPERTY(quelbor::kit::AppPalette palette READ paletteOrDark CONSTANT)
    Q_PROPERTY(quelbor::kit::TextTheme text MEMBER text CONSTANT)
    // Floating surfaces (dialogs, sheets, menus): the palette's surface unless
    // the theme gives a solid colour of its own.
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)
    Q_PROPERTY(qreal dialogRadius MEMBER dialogRadius CONSTANT)

public:
    bool isDark = true;
    std::optional<AppPalette> palette;
    TextTheme text = TextTheme::build(AppColors::dark());
    std::optional<QColor> canvasColor;
    qreal dialogRadius = 20;

    QColor canvas() const { return canvasColor.value_or(colors().surface); }

    bool hasPalette() const { return palette.has_value(); }
    AppPalette paletteOrDark() const { return palette.value_or(AppPalette{}); }
    // The palette lookup: the theme's palette, or the dark base palette when
    // the theme carries none.
    AppColors colors() const { return palette ? palette->colors : AppColors::dark(); }

    friend bool operator==(const AppThemeData&, const AppThemeData&) = default;
};

// Builds themes; the active theme of an engine lives in its KitContext.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelbor::kit::AppThemeData dark READ dark CONSTANT)
    Q_PROPERTY(quelbor::kit::AppThemeData light READ light CONSTANT)
    Q_PROPERTY(quelbor::kit::AppThemeData current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY currentChanged)
    Q_PROPERTY(quelbor::kit::TextTheme text READ text NOTIFY currentChanged)
    Q_PROPERTY(bool systemPrefersDark READ systemPrefersDark NOTIFY systemPrefersDarkChanged)

public:
    explicit AppTheme(KitContext* context, QObject* parent = nullptr);
    static AppTheme* create(QQmlEngine* engine, QJSEngine*);

    static AppThemeData build(const AppColors& colors, bool isDark);
    static AppThemeData darkTheme() { return build(AppColors::dark(), true); }
    static AppThemeData lightTheme() { return build(AppColors::light(), false); }

    AppThemeData dark() const { return darkTheme(); }
    AppThemeData light() const { return lightTheme(); }
    AppThemeData current() const;
    void setCurrent(const AppThemeData& theme);
    bool isDark() const { return current().isDark; }
    TextTheme text() const { return current().text; }
    bool systemPrefersDark() const;

    // A theme built from any palette (the desktop theme lays its own over the base).
    Q_INVOKABLE quelbor::kit::AppThemeData withPalette(const quelbor::kit::AppColors& colors,
                                                       bool isDark) const {
        return build(colors, isDark);
    }
    // The colour with its alpha replaced by `opacity`.
    Q_INVOKABLE QColor alpha(const QColor& color, qreal opacity) const { return withOpacity(color, opacity); }
    Q_INVOKABLE QColor mix(const QColor& a, const QColor& b, qreal t) const { return kit::blend(a, b, t); }

signals:
    void currentChanged();
    void systemPrefersDarkChanged();

private:
    KitContext* _context;
};

// The lookup every component starts with: the active theme's palette, or the
// dark base palette when the theme carries no palette.
class AppPaletteContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelbor::kit::AppColors colors READ colors NOTIFY colorsChanged)
public:
    explicit AppPaletteContext(KitContext* context, QObject* parent = nullptr);
    static AppPaletteContext* create(QQmlEngine* engine, QJSEngine*);
    AppColors colors() const;
signals:
    void colorsChanged();

private:
    KitContext* _context;
};

class BoxShadow {
    Q_GADGET
    QML_VALUE_TYPE(boxShadow)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(qreal offsetX MEMBER offsetX CONSTANT)
    Q_PROPERTY(qreal offsetY MEMBER offsetY CONSTANT)
    Q_PROPERTY(qreal blurRadius MEMBER blurRadius CONSTANT)
public:
    QColor color = Qt::transparent;
    qreal offsetX = 0, offsetY = 0, blurRadius = 0;
    friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

class Shadows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static QList<BoxShadow> restingList(bool isDark);
    static QList<BoxShadow> floatingList(bool isDark);
    // QML: one-element lists of boxShadow values.
    Q_INVOKABLE QVariantList resting(bool isDark) const;
    Q_INVOKABLE QVariantList floating(bool isDark) const;
};

class Mono : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static TextStyle apply(const TextStyle& style);
    Q_INVOKABLE quelbor::kit::TextStyle on(const quelbor::kit::TextStyle& style) const {
        return apply(style);
    }
};

} // namespace quelbor::kit
