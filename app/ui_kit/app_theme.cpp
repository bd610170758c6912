/*
 * Gives QML the active theme and its colours, and supplies the shadow and monospace tokens.
 * AppTheme and AppPaletteContext store no theme: they read from and write to the KitContext of
 * their engine and pass its signals on as their own, so bindings read again. The context is held
 * as a plain pointer and must outlive its use here.
 */
#include "app/ui_kit/app_theme.h"

#include "app/ui_kit/kit_context.h"

namespace quelbor::kit {

AppTheme::AppTheme(KitContext* context, QObject* parent)
    : QObject(parent)
    , _context(context) {
    connect(context, &KitContext::themeChanged, this, &AppTheme::currentChanged);
    connect(context, &KitContext::colorSchemeChanged, this, &AppTheme::systemPrefersDarkChanged);
}

AppTheme* AppTheme::create(QQmlEngine* engine, QJSEngine*) {
    // No parent is given, since the QML engine owns a singleton that its create() returns.
    return new AppTheme(KitContext::of(engine));
}

AppThemeData AppTheme::build(const AppColors& colors, bool isDark) {
    AppThemeData t;
    t.isDark = isDark;
    t.palette = AppPalette{colors};
    // The text theme is built from the same colours; otherwise it would keep the dark palette's
    // default. canvasColor stays unset, so canvas() follows the palette's surface.
    t.text = TextTheme::build(colors);
    return t;
}

AppThemeData AppTheme::current() const {
    return _context->theme();
}
void AppTheme::setCurrent(const AppThemeData& theme) {
    _context->setTheme(theme);
}
bool AppTheme::systemPrefersDark() const {
    return _context->colorScheme()->prefersDark();
}

AppPaletteContext::AppPaletteContext(KitContext* context, QObject* parent)
    : QObject(parent)
    , _context(context) {
    connect(context, &KitContext::themeChanged, this, &AppPaletteContext::colorsChanged);
}

AppPaletteContext* AppPaletteContext::create(QQmlEngine* engine, QJSEngine*) {
    return new AppPaletteContext(KitContext::of(engine));
}

AppColors AppPaletteContext::colors() const {
    return _context->theme().colors();
}

namespace {
BoxShadow shadow(qreal y, qreal blur, qreal opacity) {
    // offsetX stays 0, so the shadow falls straight down.
    BoxShadow s;
    s.color = QColor::fromRgbF(0, 0, 0, float(opacity));
    s.offsetY = y;
    s.blurRadius = blur;
    return s;
}
QVariantList toVariant(const QList<BoxShadow>& list) {
    QVariantList out;
    for (const auto& s : list)
        out.append(QVariant::fromValue(s));
    return out;
}
} // namespace

QList<BoxShadow> Shadows::restingList(bool isDark) {
    // One black shadow, 6 down with a blur of 20; its opacity is 0.34 on dark and 0.06 on light.
    return {shadow(6, 20, isDark ? 0.34 : 0.06)};
}
QList<BoxShadow> Shadows::floatingList(bool isDark) {
    return {shadow(14, 36, isDark ? 0.48 : 0.10)};
}
QVariantList Shadows::resting(bool isDark) const {
    return toVariant(restingList(isDark));
}
QVariantList Shadows::floating(bool isDark) const {
    return toVariant(floatingList(isDark));
}

TextStyle Mono::apply(const TextStyle& style) {
    TextStyle s = style;
    // Consolas where Windows has it, DejaVu Sans Mono on Linux, then the
    // other faces; the generic alias last, for a machine with none of them.
    s.families = {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                  QStringLiteral("Courier New"), QStringLiteral("Roboto Mono"), QStringLiteral("monospace")};
    return s;
}

} // namespace quelbor::kit
