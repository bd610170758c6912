/*
 * Turns text styles into QFonts and builds the type scale from a set of colours. A style is
 * changed by copying: the with methods return a new one and leave their source alone. Scaling a
 * theme multiplies both the size and the stored scale of its styles, so that a size chosen later
 * by withSize follows the same factor.
 */
#include "app/ui_kit/text_style.h"

#include "app/ui_kit/app_colors.h"

namespace quelbor::kit {

QFont TextStyle::font() const {
    QFont f;
    f.setFamilies(families);
    f.setFamily(families.value(0));
    // Quick text takes whole pixels; the half sizes of the scale round up.
    f.setPixelSize(std::max(1, qRound(size)));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

namespace {
// A copy of `style` with one field changed.
template <class T> TextStyle with(TextStyle style, T TextStyle::*field, T value) {
    // The parameter is already a copy, so the caller's style is untouched. T is deduced from both
    // field and value, which must therefore agree exactly.
    style.*field = value;
    return style;
}
} // namespace

TextStyle TextStyle::withColor(const QColor& c) const {
    return with(*this, &TextStyle::color, c);
}
TextStyle TextStyle::withWeight(int w) const {
    return with(*this, &TextStyle::weight, w);
}
TextStyle TextStyle::withSize(qreal v) const {
    // The size is given unscaled: where scale is 1.2, withSize(10) stores 12.
    return with(*this, &TextStyle::size, v * scale);
}
TextStyle TextStyle::withHeight(qreal h) const {
    return with(*this, &TextStyle::height, h);
}
TextStyle TextStyle::withLetterSpacing(qreal v) const {
    return with(*this, &TextStyle::letterSpacing, v);
}
TextStyle TextStyle::tabular() const {
    // Replaces the whole family list, not just its first entry.
    return with(*this, &TextStyle::families,
                QStringList{QString::fromLatin1(tabularFamily), QStringLiteral("Vazirmatn")});
}

TextTheme TextTheme::scaled(qreal factor) const {
    TextTheme t = *this;
    // A style left out of this list would keep its old size in a scaled theme. Factors multiply:
    // 1.2 and then 1.5 make 1.8.
    for (TextStyle* s :
         {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge, &t.headlineMedium,
          &t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall, &t.bodyLarge, &t.bodyMedium,
          &t.bodySmall, &t.labelLarge, &t.labelMedium, &t.labelSmall}) {
        s->size *= factor;
        s->scale *= factor;
    }
    return t;
}

TextTheme TextTheme::build(const AppColors& c) {
    // Fields not set here, such as families and scale, keep the defaults of TextStyle.
    auto style = [](qreal size, int weight, qreal height, QColor color) {
        TextStyle s;
        s.size = size;
        s.weight = weight;
        s.height = height;
        s.color = color;
        return s;
    };
    TextTheme t;
    t.displayLarge = style(30, 700, 1.5, c.text);
    t.displayMedium = style(26, 700, 1.5, c.text);
    t.displaySmall = style(22, 700, 1.5, c.text);
    t.headlineMedium = style(19, 600, 1.5, c.text);
    t.headlineSmall = style(17, 600, 1.5, c.text);
    t.titleLarge = style(16, 600, 1.5, c.text);
    t.titleMedium = style(15, 600, 1.5, c.text);
    t.bodyLarge = style(15, 400, 1.5, c.text);
    t.bodyMedium = style(14, 400, 1.5, c.text);
    t.bodySmall = style(12.5, 400, 1.5, c.textSecondary);
    t.labelLarge = style(14, 600, 1.5, c.text);
    t.labelSmall = style(11.5, 500, 1.4, c.textMuted);
    // Not replaced: the Material 3 type scale in the theme's family.
    t.headlineLarge = style(32, 400, 40.0 / 32, c.text);
    // Height is a ratio to the size; 20.0 keeps the division real, as 20 / 14 in integers would be
    // 1.
    t.titleSmall = style(14, 500, 20.0 / 14, c.text);
    t.labelMedium = style(12, 500, 16.0 / 12, c.text);
    return t;
}

} // namespace quelbor::kit
