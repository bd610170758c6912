// Reading the console setup and check, and the screen's small texts.
#include "app/features/consoles/console_setup.h"
#include "app/features/services/json_fields.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(ConsoleCheck, ReadsTheServicesAnswer) {
    const auto empty = ConsoleCheck::fromJson({});
    EXPECT_EQ(empty.state, ConsoleCheckState::unknown);
    EXPECT_EQ(empty.action, ConsoleCheckAction::none);
    EXPECT_FALSE(empty.lastSeenSeconds);
    EXPECT_EQ(ConsoleCheck::fromJson(obj(R"({"state": "SERVING"})")).state, ConsoleCheckState::unknown);
    const auto c = ConsoleCheck::fromJson(obj(
        R"({"state": "silent", "window_seconds": 299.9, "watching": ["1.2.3.4", 5], "action": "register"})"));
    EXPECT_EQ(c.state, ConsoleCheckState::silent);
    EXPECT_EQ(c.windowSeconds, 299);
    EXPECT_EQ(c.watching, QStringList{"1.2.3.4"});
    EXPECT_EQ(c.action, ConsoleCheckAction::registerAddress);
    EXPECT_THROW(ConsoleCheck::fromJson(obj(R"({"title": 7})")), json::ShapeError);
    EXPECT_THROW(ConsoleCheck::fromJson(obj(R"({"last_served_seconds": "x"})")), json::ShapeError);

    const auto s = ConsoleSetup::fromJson(
        obj(R"({"cgnat": "yes", "devices": [{"id": "a"}, {"id": "b", "accepts_secondary": false}]})"));
    EXPECT_EQ(s.cgnat, ConsoleNotice{});
    EXPECT_TRUE(s.devices[0].acceptsSecondary);
    EXPECT_FALSE(s.devices[1].acceptsSecondary);
}

TEST(ConsoleTexts, AgoAndDirection) {
    const std::pair<std::optional<std::int64_t>, QString> ago[] = {{std::nullopt, ""},
                                                                   {0, "همین الان"},
                                                                   {59, "۵۹ ثانیه پیش"},
                                                                   {60, "۱ دقیقه پیش"},
                                                                   {119, "۱ دقیقه پیش"}};
    for (const auto& [seconds, text] : ago)
        EXPECT_EQ(agoText(seconds), text);
    EXPECT_EQ(directionOf("12 Settings"), Qt::LeftToRight);
    EXPECT_EQ(directionOf(""), Qt::RightToLeft);
    EXPECT_EQ(directionOf("۱. تنظیمات › Network"), Qt::RightToLeft);
}

} // namespace
} // namespace quelbor
