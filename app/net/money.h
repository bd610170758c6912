#pragma once
// An amount of money as the service sends it (rials), shown as tomans.

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

namespace quelbor {

class Money {
public:
    constexpr Money() = default;
    constexpr explicit Money(std::int64_t amountIrr)
        : _amountIrr(amountIrr) {}

    // Never fails: null → 0; integers unchanged; other numbers rounded half away
    // from zero; anything else read as trimmed whole-number text, else 0.
    static Money parse(const QJsonValue& value);
    // The same reading, but a value that is no amount (a boolean, a list, a
    // text that is no whole number, a number outside 64 bits) gives none
    // instead of 0: for answers where a wrong amount must not pass as zero.
    static std::optional<Money> tryParse(const QJsonValue& value);

    constexpr std::int64_t amountIrr() const { return _amountIrr; }
    // One toman is ten rials, rounded half away from zero.
    std::int64_t tomans() const;
    // formatThousands(tomans) in Persian digits.
    QString grouped() const;
    // grouped + " تومان".
    QString label() const;
    // "+" and grouped for at least 1 rial, else grouped. (`signed` is a keyword.)
    QString signedLabel() const;
    // "<rials> IRR", for logs only.
    QString toString() const;

    friend constexpr bool operator==(Money, Money) = default;

private:
    std::int64_t _amountIrr = 0;
};

} // namespace quelbor
