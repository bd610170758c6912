#include "app/core/shell_setup.h"
#include "tests/support/still_window_host.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

class RecordingHost : public test::StillWindowHost {
public:
    QStringList calls;
    QSizeF minimum;
    bool isVisible() const override { return calls.contains("show"); }
    void setSize(QSizeF v) override {
        s = v;
        calls << "size";
    }
    void setMinimumSize(QSizeF v) override {
        minimum = v;
        calls << "minimum";
    }
    void move(QPointF v) override {
        p = v;
        calls << "move";
    }
    void center() override { calls << "center"; }
    void setTitle(const QString& t) override { calls << "title:" + t; }
    void show() override { calls << "show"; }
    void hide() override { calls << "hide"; }
    void focus() override { calls << "focus"; }
};

TEST(StartUp, WhenTheWindowStartsHidden) {
    Preferences off, on;
    on.startMinimised = true;
    EXPECT_TRUE(startsHidden({"quelbor_dns", "--minimised"}, off));
    EXPECT_TRUE(startsHidden({"quelbor_dns"}, on));
    EXPECT_FALSE(startsHidden({"quelbor_dns"}, off));
    for (const char* near : {"--minimized", "--Minimised", "-minimised", "--minimised ", "minimised"})
        EXPECT_FALSE(startsHidden({"quelbor_dns", near}, off)) << near;
}

TEST(StartUp, CentredWithoutAPositionMovedBeforeShownWithOne) {
    auto prefs = SharedPreferences::inMemory();
    RecordingHost host;
    auto recorder = configureShell(host, false, prefs, QSizeF(1920, 1040));
    EXPECT_EQ(host.s, QSizeF(1100, 720));
    EXPECT_EQ(host.minimum, QSizeF(880, 600));
    EXPECT_TRUE(host.calls.contains("center"));
    EXPECT_TRUE(host.calls.contains("title:Quelbor DNS"));
    EXPECT_EQ(host.calls.indexOf("show") + 1, host.calls.indexOf("focus"));

    WindowGeometry::rememberPosition(*prefs, {100, 80});
    RecordingHost second;
    recorder = configureShell(second, false, prefs, QSizeF(1920, 1040));
    EXPECT_FALSE(second.calls.contains("center"));
    ASSERT_TRUE(second.calls.contains("move"));
    EXPECT_LT(second.calls.indexOf("move"), second.calls.indexOf("show"));
    EXPECT_EQ(second.p, QPointF(100, 80));
}

TEST(StartUp, HiddenWindowIsNeverShownAndNoWorkAreaCentres) {
    auto prefs = SharedPreferences::inMemory();
    WindowGeometry::rememberPosition(*prefs, {100, 80});
    RecordingHost host;
    auto recorder = configureShell(host, true, prefs, std::nullopt);
    EXPECT_TRUE(host.calls.contains("hide"));
    EXPECT_FALSE(host.calls.contains("show"));
    EXPECT_TRUE(host.calls.contains("center")); // no work area: no position used

    emit host.resizeEnded(); // the recorder listens from the start
    EXPECT_EQ(WindowGeometry::readRemembered(*prefs), QSizeF(1100, 720));
}

} // namespace
} // namespace quelbor
