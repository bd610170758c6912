#include "app/net/digits.h"

#include <QList>

namespace quelbor {

namespace {

constexpr char32_t persianZero = 0x06F0;
constexpr char32_t arabicIndicZero = 0x0660;

template <class Map> QString mapCodePoints(const QString& text, Map map) {
    QString out;
    out.reserve(text.size());
    for (const uint u : text.toUcs4()) {
        const char32_t c = u;
        const char32_t m = map(c);
        if (m != 0)
            out.append(QString::fromUcs4(&m, 1));
    }
    return out;
}

} // namespace

QString toPersianDigits(const QString& text) {
    return mapCodePoints(text,
                         [](char32_t c) { return c >= U'0' && c <= U'9' ? c - U'0' + persianZero : c; });
}

QString toWesternDigits(const QString& text) {
    return mapCodePoints(text, [](char32_t c) -> char32_t {
        if (c >= persianZero && c <= persianZero + 9)
            return c - persianZero + U'0';
        if (c >= arabicIndicZero && c <= arabicIndicZero + 9)
            return c - arabicIndicZero + U'0';
        return c;
    });
}

QString digitsOnly(const QString& text) {
    return mapCodePoints(toWesternDigits(text),
                         [](char32_t c) -> char32_t { return c >= U'0' && c <= U'9' ? c : 0; });
}

std::optional<QString> normalizeIranMobile(const QString& text) {
    QString d = digitsOnly(text);
    if (d.startsWith(QLatin1String("00")))
        d.remove(0, 2);
    if (d.startsWith(QLatin1String("98")))
        d.replace(0, 2, QStringLiteral("0"));
    if (d.size() == 10 && d.startsWith(QLatin1Char('9')))
        d.prepend(QLatin1Char('0'));
    if (d.size() == 11 && d.startsWith(QLatin1String("09")))
        return d;
    return std::nullopt;
}

QString formatMobileForDisplay(const QString& text) {
    const QList<uint> cps = text.toUcs4();
    if (cps.size() != 11)
        return isolateLtr(toPersianDigits(text));
    auto part = [&](qsizetype from, qsizetype n) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.data()) + from, n);
    };
    return isolateLtr(
        toPersianDigits(part(0, 4) + QLatin1Char(' ') + part(4, 3) + QLatin1Char(' ') + part(7, 4)));
}

QString isolateLtr(const QString& text) {
    if (text.isEmpty())
        return text;
    return QChar(0x2066) + text + QChar(0x2069);
}

QString rightToLeft(const QString& text) {
    if (text.isRightToLeft())
        return text;
    for (const char32_t c : text.toUcs4())
        if (QChar::script(c) == QChar::Script_Arabic && QChar::isLetter(c))
            return QChar(0x200F) + text;
    return text;
}

QString formatThousands(std::int64_t value) {
    // Unsigned arithmetic keeps the smallest int64 representable.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const QString digits = QString::number(magnitude);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.append(QChar(0x066C));
        out.append(digits[i]);
    }
    return value < 0 ? QChar(0x2212) + out : out;
}

} // namespace quelbor
