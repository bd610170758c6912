/*
 * Feeds small JSON texts and addresses to AppStatus and checks what it accepts, for builds that
 * fetch their own update and for those that do not.
 */
#include "app/core/app_status.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

AppStatus parse(const char* json) {
    // Text that is not valid JSON would give an empty object here, and with it the open gate.
    return AppStatus::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(AppStatus, ReadsLenientlyButTyped) {
    // Each bad value is a near miss: the text "true" and the number 1 are not JSON true, the blank
    // message and the number 5 are not usable texts.
    const auto a = parse(R"({"maintenance": "true", "blocked": 1, "force_update": true,
                              "maintenance_message": "   ", "latest_version": " 2.1.0 ", "changelog": 5})");
    EXPECT_FALSE(a.maintenance);
    EXPECT_FALSE(a.blocked);
    EXPECT_TRUE(a.forceUpdate);
    EXPECT_EQ(a.maintenanceMessage, std::nullopt);
    EXPECT_EQ(a.latestVersion, QString("2.1.0"));
    EXPECT_EQ(a.changelog, std::nullopt);
    EXPECT_EQ(parse("{}"), AppStatus::open());
}

TEST(AppStatus, DownloadOnlyOverHttpsWithAHost) {
    const struct {
        const char* url;
        bool offered;
    } cases[] = {{"https://quelbor.ir/download/setup.exe", true},
                 {"HTTPS://quelbor.ir/x", true},
                 {"http://quelbor.ir/setup.exe", false},
                 {"file:///C:/Windows/System32/calc.exe", false},
                 {"\\\\share\\setup.exe", false},
                 {"https:///nohost", false},
                 {"javascript:alert(1)", false},
                 {"not a url at all", false}};
    for (const auto& c : cases) {
        AppStatus s;
        s.downloadUrl = QString(c.url);
        EXPECT_EQ(s.canOfferDownload(true), c.offered) << c.url;
        // The build switch outweighs the address: even the two good links are withheld.
        EXPECT_FALSE(s.canOfferDownload(false)) << c.url;
    }
}

} // namespace
} // namespace quelbor
