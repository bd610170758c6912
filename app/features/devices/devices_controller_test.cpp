// The devices screen's relative times and the masked address.
#include "app/features/devices/devices_controller.h"
#include "app/features/identity/identity_status.h"
#include "app/features/logs/query_logs.h"
#include "app/features/services/json_shape_fields.h"

#include "tests/support/gadget_texts.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

TEST(DeviceTexts, AgoInWholeUnits) {
    const QDateTime now = QDateTime::fromString("2026-05-01T12:00:00Z", Qt::ISODate);
    const std::pair<qint64, QString> cases[] = {{60, "همین حالا"},         {59 * 60, "۵۹ دقیقه پیش"},
                                                {60 * 60, "۱ ساعت پیش"},   {29 * 86400, "۲۹ روز پیش"},
                                                {45 * 86400, "۱ ماه پیش"}, {-600, "همین حالا"}};
    for (const auto& [ago, text] : cases)
        EXPECT_EQ(device_texts::ago(now.addSecs(-ago), now), text) << ago;
}

TEST(DeviceTexts, MaskedAddressShowsHostAndPrefixOnly) {
    EXPECT_EQ(device_texts::masked("https://dns.quelbor.ir/dns-query/abcdef123", QString("abcdef")),
              "dns.quelbor.ir/abcdef…");
    EXPECT_EQ(device_texts::masked("https://dns.quelbor.ir/dns-query/abcdef123", std::nullopt),
              "dns.quelbor.ir/…");
    EXPECT_EQ(device_texts::masked("::not a url::", std::nullopt), "/…");
}

TEST(DeviceTexts, EveryTextOfTheDevicesAndQueryLogScreensIsThere) {
    const QVariantMap devices = test::gadgetProperties(devicesTexts());
    const QVariantMap logs = test::gadgetProperties(queryLogsTexts());
    EXPECT_EQ(devices.size(), 34);
    EXPECT_EQ(logs.size(), 22);
    for (const QVariantMap* texts : {&devices, &logs})
        for (auto it = texts->begin(); it != texts->end(); ++it)
            EXPECT_FALSE(it.value().toString().isEmpty()) << it.key().toStdString();
    EXPECT_EQ(devicesTexts().networksTitle, "شبکه‌های ثبت‌شده");
    EXPECT_EQ(queryLogsTexts().title, "تاریخچهٔ درخواست‌ها");
}

TEST(IdentityStatus, ReadsBlockReasonsAndCountsRegisterable) {
    const auto read = [](const char* json) {
        return IdentityStatus::fromJson(QJsonDocument::fromJson(json).object());
    };
    EXPECT_FALSE(read(R"({"current_ip_block_reason": ""})").currentIpBlockReason);
    EXPECT_EQ(read(R"({"current_ip_block_reason": "cgnat"})").currentIpBlockReason, IpBlockReason::cgnat);
    EXPECT_EQ(read(R"({"current_ip_block_reason": "other"})").currentIpBlockReason, IpBlockReason::unknown);
    EXPECT_FALSE(read(R"({"current_ip": "1.2.3.4"})").currentIpIsRegisterable())
        << "max_ips missing is a full plan";
    EXPECT_TRUE(read(R"({"current_ip": "1.2.3.4", "max_ips": 2})").currentIpIsRegisterable());
    EXPECT_TRUE(read(R"({"dual_stack": true})").homeRegistered());
    EXPECT_THROW(read(R"({"current_ip": 5})"), json::ShapeError);
    EXPECT_EQ(ProbeResult::fromJson(QJsonDocument::fromJson(R"({"status": "later"})").object()).status,
              ProbeOutcome::pending);
}

TEST(QueryLog, RowsAndOutcomes) {
    const auto row =
        LogRow::fromJson(QJsonDocument::fromJson(R"({"ts": "garbage", "response_type": ""})").object());
    EXPECT_LE(std::abs(row.ts.secsTo(QDateTime::currentDateTime())), 5)
        << "an unreadable time is the time of reading";
    EXPECT_FALSE(row.responseTimeMs);
    const std::pair<const char*, const char*> outcomes[] = {{"blocked", "بسته شد"},
                                                            {"proxied", "از مسیر کلبور"},
                                                            {"cached", "از حافظه"},
                                                            {"forwarded", "مستقیم"},
                                                            {"", "مستقیم"}};
    for (const auto& [type, label] : outcomes)
        EXPECT_EQ(log_texts::outcomeOf(type).label, QString::fromUtf8(label));
    EXPECT_EQ(log_texts::clock(QDateTime(QDate(2026, 1, 1), QTime(7, 5))), "۰۷:۰۵");
}

} // namespace
} // namespace quelbor
