#include "app/net/json_answer_fields.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

namespace quelbor {
namespace {

// The value of "n" in {"n": <text>}, as the service's answer would carry it.
QJsonValue parsed(const char* text) {
    return QJsonDocument::fromJson(QByteArray("{\"n\":") + text + "}").object().value("n");
}

struct NumberCase {
    const char* text;
    std::optional<qint64> whole;
};

class WholeNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumber, IsCutTowardZeroOrRefusedOutsideTheRange) {
    const QJsonValue v = parsed(GetParam().text);
    ASSERT_TRUE(v.isDouble()) << GetParam().text;
    EXPECT_EQ(json::wholeNumber(v), GetParam().whole);
    if (GetParam().whole)
        EXPECT_EQ(json::number(v), *GetParam().whole);
    else
        EXPECT_THROW(json::number(v), ApiException);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WholeNumber,
    ::testing::Values(NumberCase{"0", 0}, NumberCase{"10.9", 10}, NumberCase{"-10.9", -10},
                      NumberCase{"0.5", 0},
                      NumberCase{"9223372036854775807", std::numeric_limits<qint64>::max()},
                      NumberCase{"-9223372036854775808", std::numeric_limits<qint64>::min()},
                      NumberCase{"9223372036854775808", std::nullopt}, NumberCase{"1e19", std::nullopt},
                      NumberCase{"-1e19", std::nullopt}, NumberCase{"1e300", std::nullopt},
                      NumberCase{"-1e300", std::nullopt}));

TEST(WholeNumber, NotANumberAndInfinitiesAreRefused) {
    for (double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(json::wholeNumber(QJsonValue(d)), std::nullopt) << d;
    EXPECT_EQ(json::wholeNumber(QJsonValue("7")), std::nullopt);
    EXPECT_EQ(json::number(QJsonValue()), 0) << "absent takes the default";
}

} // namespace
} // namespace quelbor
