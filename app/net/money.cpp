#include "app/net/money.h"

#include "app/net/digits.h"

#include <QVariant>
#include <cmath>

namespace quelbor {

Money Money::parse(const QJsonValue& value) {
    return tryParse(value).value_or(Money());
}

std::optional<Money> Money::tryParse(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return Money();
    case QJsonValue::Double: {
        // Integers parsed from JSON are held exactly; take them as they are.
        if (const QVariant v = value.toVariant(); v.typeId() == QMetaType::LongLong)
            return Money(v.toLongLong());
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return Money(std::llround(d)); // halves away from zero; exact for integers
    }
    case QJsonValue::String: {
        bool ok = false;
        const qlonglong n = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<Money>(Money(n)) : std::nullopt;
    }
    default:
        // Booleans, lists and objects do not read as a whole number.
        return std::nullopt;
    }
}

std::int64_t Money::tomans() const {
    const std::int64_t q = _amountIrr / 10;
    const std::int64_t r = _amountIrr % 10;
    if (r >= 5)
        return q + 1;
    if (r <= -5)
        return q - 1;
    return q;
}

QString Money::grouped() const {
    return toPersianDigits(formatThousands(tomans()));
}

QString Money::label() const {
    return grouped() + QStringLiteral(" تومان");
}

QString Money::signedLabel() const {
    return _amountIrr >= 1 ? QLatin1Char('+') + grouped() : grouped();
}

QString Money::toString() const {
    return QString::number(_amountIrr) + QStringLiteral(" IRR");
}

} // namespace quelbor
