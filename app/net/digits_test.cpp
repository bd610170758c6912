#include "app/net/digits.h"
#include "app/net/money.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

const QString lri = QChar(0x2066), pdi = QChar(0x2069);

struct MobileCase {
    const char* typed;
    std::optional<QString> expected;
};

class NormalizeIranMobile : public ::testing::TestWithParam<MobileCase> {};

TEST_P(NormalizeIranMobile, Normalises) {
    EXPECT_EQ(normalizeIranMobile(QString::fromUtf8(GetParam().typed)), GetParam().expected)
        << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeIranMobile,
    ::testing::Values(MobileCase{"۰۹۱۲ ۳۴۵ ۶۷۸۹", "09123456789"}, MobileCase{"٠٩١٢٣٤٥٦٧٨٩", "09123456789"},
                      MobileCase{"+98 912 345 6789", "09123456789"},
                      MobileCase{"0098-912-345-6789", "09123456789"}, MobileCase{"9123456789", "09123456789"},
                      MobileCase{"09123456789", "09123456789"},
                      MobileCase{"0912345678", std::nullopt},  // ten digits starting with 0
                      MobileCase{"08123456789", std::nullopt}, // eleven digits starting with 08
                      MobileCase{"", std::nullopt}, MobileCase{"091234567890", std::nullopt}));

TEST(Digits, FormatMobileForDisplayGroupsAndIsolates) {
    EXPECT_EQ(formatMobileForDisplay("09123456789"), lri + QString::fromUtf8("۰۹۱۲ ۳۴۵ ۶۷۸۹") + pdi);
    EXPECT_EQ(formatMobileForDisplay("0912"), lri + QString::fromUtf8("۰۹۱۲") + pdi);
    EXPECT_EQ(formatMobileForDisplay(""), "");
}

TEST(Digits, RightToLeftMarksOnlyPersianTextsThatStartInLatin) {
    const QString rlm(QChar(0x200F));
    EXPECT_EQ(rightToLeft(QStringLiteral("DNS هوشمند")), rlm + QStringLiteral("DNS هوشمند"));
    EXPECT_TRUE(rightToLeft(QStringLiteral("DNS هوشمند")).isRightToLeft());
    EXPECT_EQ(rightToLeft(QStringLiteral("هوشمند DNS")), QStringLiteral("هوشمند DNS"));
    EXPECT_EQ(rightToLeft(QStringLiteral("Quelbor DNS")), QStringLiteral("Quelbor DNS"));
    EXPECT_EQ(rightToLeft(QStringLiteral("۱۲ ms")), QStringLiteral("۱۲ ms"));
    EXPECT_EQ(rightToLeft(QString()), QString());
}

TEST(Digits, PersianAndWesternDigits) {
    EXPECT_EQ(toPersianDigits("2.1"), QString::fromUtf8("۲.۱"));
    EXPECT_EQ(toPersianDigits("v10 abc"), QString::fromUtf8("v۱۰ abc"));
    EXPECT_EQ(toPersianDigits(""), "");
    EXPECT_EQ(toWesternDigits(QString::fromUtf8("۱۲٣٤ x")), "1234 x");
    EXPECT_EQ(digitsOnly(QString::fromUtf8("+۹۸ (912) 3-4")), "9891234");
    // A character outside the basic plane passes whole.
    const QString emoji = QString::fromUtf8("1😀2");
    EXPECT_EQ(toPersianDigits(emoji), QString::fromUtf8("۱😀۲"));
    EXPECT_EQ(toWesternDigits(toPersianDigits(emoji)), emoji);
    EXPECT_EQ(isolateLtr("a"), lri + "a" + pdi);
    EXPECT_EQ(isolateLtr(""), "");
}

class FormatThousands : public ::testing::TestWithParam<std::pair<std::int64_t, const char*>> {};

TEST_P(FormatThousands, Groups) {
    EXPECT_EQ(formatThousands(GetParam().first), QString::fromUtf8(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(Table, FormatThousands,
                         ::testing::Values(std::pair<std::int64_t, const char*>{0, "0"},
                                           std::pair<std::int64_t, const char*>{999, "999"},
                                           std::pair<std::int64_t, const char*>{1000, "1٬000"},
                                           std::pair<std::int64_t, const char*>{1234567, "1٬234٬567"},
                                           std::pair<std::int64_t, const char*>{-1234, "−1٬234"},
                                           std::pair<std::int64_t, const char*>{
                                               INT64_MIN, "−9٬223٬372٬036٬854٬775٬808"}));

struct MoneyCase {
    std::int64_t rials;
    std::int64_t tomans;
    const char* label;
    const char* signedLabel;
};

class MoneyFormat : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyFormat, ShowsTomans) {
    const Money m(GetParam().rials);
    EXPECT_EQ(m.tomans(), GetParam().tomans);
    EXPECT_EQ(m.label(), QString::fromUtf8(GetParam().label));
    EXPECT_EQ(m.signedLabel(), QString::fromUtf8(GetParam().signedLabel));
}

INSTANTIATE_TEST_SUITE_P(Table, MoneyFormat,
                         ::testing::Values(MoneyCase{12345670, 1234567, "۱٬۲۳۴٬۵۶۷ تومان", "+۱٬۲۳۴٬۵۶۷"},
                                           MoneyCase{0, 0, "۰ تومان", "۰"}, MoneyCase{5, 1, "۱ تومان", "+۱"},
                                           MoneyCase{15, 2, "۲ تومان", "+۲"},
                                           MoneyCase{14, 1, "۱ تومان", "+۱"},
                                           MoneyCase{-15, -2, "−۲ تومان", "−۲"},
                                           MoneyCase{-20000, -2000, "−۲٬۰۰۰ تومان", "−۲٬۰۰۰"}));

struct ParseCase {
    const char* name;
    QJsonValue value;
    std::int64_t rials;
};

class MoneyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MoneyParse, NeverFails) {
    EXPECT_EQ(Money::parse(GetParam().value).amountIrr(), GetParam().rials) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoneyParse,
    ::testing::Values(ParseCase{"text with spaces", QJsonValue(" 12000 "), 12000},
                      ParseCase{"decimal text", QJsonValue("12.5"), 0},
                      ParseCase{"number with half", QJsonValue(12.5), 13},
                      ParseCase{"negative half", QJsonValue(-12.5), -13},
                      ParseCase{"integer", QJsonValue(qint64(9007199254740993)), 9007199254740993},
                      ParseCase{"null", QJsonValue(QJsonValue::Null), 0},
                      ParseCase{"absent", QJsonValue(QJsonValue::Undefined), 0},
                      ParseCase{"bool", QJsonValue(true), 0}, ParseCase{"list", QJsonValue(QJsonArray{1}), 0},
                      ParseCase{"garbage text", QJsonValue("abc"), 0}));

TEST(Money, EqualityAndText) {
    EXPECT_EQ(Money(10), Money(10));
    EXPECT_NE(Money(10), Money(11));
    EXPECT_EQ(Money(-42).toString(), "-42 IRR");
}

} // namespace
} // namespace quelbor
