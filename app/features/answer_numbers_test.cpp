// Numbers from the service and the helper that no 64-bit integer holds are
// refused as a malformed answer by every reader; fractions are cut toward zero.
#include "app/features/dns/device_repository.h"
#include "app/features/identity/identity_status.h"
#include "app/features/kestrivon/helper/windows_kestrivon.h"
#include "app/features/kestrivon/kestrivon_api.h"
#include "app/features/services/json_shape_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

namespace quelbor {
namespace {

QJsonValue parsed(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

class OutOfRangeNumber : public ::testing::TestWithParam<const char*> {};

TEST_P(OutOfRangeNumber, IsAMalformedAnswerToEveryReader) {
    const QJsonValue n = parsed(GetParam());
    ASSERT_TRUE(n.isDouble());
    EXPECT_THROW(json::requiredInt({{"n", n}}, "n"), json::ShapeError);
    EXPECT_THROW(json::intOr({{"n", n}}, "n"), json::ShapeError);
    EXPECT_THROW(IdentityStatus::fromJson({{"active_count", n}}), json::ShapeError);
    EXPECT_THROW(KestrivonStatus::fromJson({{"quota_bytes", n}}), KestrivonDecodeError);
    EXPECT_THROW(Device::fromJson({{"id", n}}), std::invalid_argument);
    EXPECT_THROW(DeviceRoster::fromJson({{"used", n}}), std::invalid_argument);
    EXPECT_FALSE(KestrivonUsage::fromJson({{"rate_up", n}}));
    EXPECT_FALSE(KestrivonUsage::fromJson({{"apps", QJsonArray{QJsonObject{{"app", "a"}, {"down", n}}}}}));
    // A report with an unreadable count is left out; the others are summed.
    const auto merged = WindowsKestrivon::mergeReports({QJsonObject{{"dropped", 3}, {"rows", QJsonArray{1}}},
                                                        QJsonObject{{"dropped", n}, {"rows", QJsonArray{2}}},
                                                        QJsonObject{{"dropped", 4.5}}});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->value("dropped").toInteger(), 7);
    EXPECT_EQ(merged->value("rows").toArray(), QJsonArray{1});
}

INSTANTIATE_TEST_SUITE_P(Answers, OutOfRangeNumber,
                         ::testing::Values("1e300", "-1e300", "9223372036854775808", "-9223372036854777856",
                                           "1e19"));

TEST(AnswerNumbers, FractionsAreCutTowardZero) {
    EXPECT_EQ(json::requiredInt({{"n", 10.9}}, "n"), 10);
    EXPECT_EQ(json::intOr({{"n", -10.9}}, "n"), -10);
    EXPECT_EQ(KestrivonStatus::fromJson({{"quota_bytes", 10.9}}).quotaBytes, 10);
    EXPECT_EQ(Device::fromJson({{"id", 7.9}}).id, 7);
    EXPECT_EQ(DeviceRoster::fromJson({{"used", 2.5}}).used, 2);
    const auto usage =
        KestrivonUsage::fromJson({{"rate_up", 5.9}, {"rate_down", std::numeric_limits<qint64>::max()}});
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->rateUp, 5);
    EXPECT_EQ(usage->rateDown, std::numeric_limits<qint64>::max());
}

TEST(AnswerNumbers, ADroppedSumIsHeldAtTheLimit) {
    const auto merged =
        WindowsKestrivon::mergeReports({QJsonObject{{"dropped", std::numeric_limits<qint64>::max()}},
                                        QJsonObject{{"dropped", std::numeric_limits<qint64>::max()}}});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->value("dropped").toInteger(), std::numeric_limits<qint64>::max());
}

} // namespace
} // namespace quelbor
