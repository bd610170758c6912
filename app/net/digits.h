#pragma once
// Digits and direction for the Persian interface. Pure functions; texts are
// walked by code point, so characters outside the basic plane pass unchanged.

#include <QString>

#include <cstdint>
#include <optional>

namespace quelbor {

// ASCII 0-9 become the Persian digits U+06F0..U+06F9; everything else stays.
QString toPersianDigits(const QString& text);
// Persian (U+06F0..) and Arabic-Indic (U+0660..) digits become ASCII digits.
QString toWesternDigits(const QString& text);
// toWesternDigits, then everything but ASCII digits removed.
QString digitsOnly(const QString& text);
// A typed Iranian mobile number as 11 ASCII digits "09…", or none when invalid.
// Accepts Persian/Arabic-Indic digits, spaces, dashes, +98, 0098 and the ten
// digits without the leading zero.
std::optional<QString> normalizeIranMobile(const QString& text);
// "09123456789" → isolated "۰۹۱۲ ۳۴۵ ۶۷۸۹"; other lengths are only converted and isolated.
QString formatMobileForDisplay(const QString& text);
// Wraps a non-empty text in U+2066 … U+2069 so it keeps left-to-right order.
QString isolateLtr(const QString& text);
// A Persian text laid out right to left even when it starts with a Latin word
// ("DNS هوشمند"): a right-to-left mark in front when its first strong letter
// is Latin. Texts without Arabic-script letters are unchanged.
QString rightToLeft(const QString& text);
// Absolute value grouped by three with U+066C, U+2212 in front when negative.
QString formatThousands(std::int64_t value);

} // namespace quelbor
