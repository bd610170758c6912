#pragma once
// Digit helpers the kit's own logic needs.

#include <QString>

namespace quelbor::kit {

QString kitToPersianDigits(const QString& text);
QString kitDigitsOnly(const QString& text);
QString kitFormatThousands(qint64 value);

}  // namespace quelbor::kit
