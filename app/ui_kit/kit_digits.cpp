/*
 * Turns digits of the Latin, Persian and Arabic-Indic sets into one another and writes integers
 * with grouped thousands. Each function works only on its argument.
 */
#include "app/ui_kit/kit_digits.h"

namespace quelbor::kit {

QString kitToPersianDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c >= u'0' && c <= u'9') c = QChar(char16_t(0x06F0 + (c.unicode() - u'0')));
    }
    return out;
}

QString kitDigitsOnly(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') out.append(c);
        else if (u >= 0x06F0 && u <= 0x06F9) out.append(QChar(char16_t(u'0' + (u - 0x06F0))));
        else if (u >= 0x0660 && u <= 0x0669) out.append(QChar(char16_t(u'0' + (u - 0x0660))));
    }
    return out;
}

QString kitFormatThousands(qint64 value) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the lowest qint64 well defined, where -value would
    // overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    const QString digits = QString::number(magnitude);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in where a multiple of three digits remains: 1234567 has 6 left at i =
        // 1 and 3 at i = 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append(QChar(0x066C));
        out.append(digits[i]);
    }
    return negative ? QChar(0x2212) + out : out;
}

}  // namespace quelbor::kit
