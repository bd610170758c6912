#include "app/features/shell/windows_tray.h"
#include "app/platform/window_host.h"

#include "tests/support/qt_test.h"
#include "tests/support/still_window_host.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

class RecordingTray : public TrayIcon {
public:
    QStringList calls;
    QVector<TrayMenuItem> menu;
    bool available = true;
    bool refuse = false;
    bool destroyed = false;

    bool setIcon(const QString& path) override {
        calls << "icon " + path;
        return !refuse;
    }
    bool setTooltip(const QString& text) override {
        calls << "tooltip " + text;
        return true;
    }
    bool setContextMenu(const QVector<TrayMenuItem>& items) override {
        calls << "menu";
        menu = items;
        return true;
    }
    void popUpContextMenu() override { calls << "popup"; }
    void destroy() override {
        calls << "destroy";
        destroyed = true;
    }
    bool shown() const override { return available && !destroyed; }

    int idOf(const QString& key) const {
        for (const auto& i : menu)
            if (i.key == key)
                return i.id;
        return -1;
    }
};

class RecordingHost : public test::StillWindowHost {
public:
    QStringList calls;
    RecordingHost() { s = {1100, 720}; }
    void show() override {
        calls << "show";
        visible = true;
    }
    void hide() override {
        calls << "hide";
        visible = false;
    }
    void focus() override { calls << "focus"; }
    void restore() override { calls << "restore"; }
    void setPreventClose(bool prevent) override { calls << (prevent ? "prevent" : "allow"); }
    void requestClose() override { emit closeRequested(); }
    void destroy() override { calls << "destroy"; }
};

struct Rig {
    RecordingTray* tray = nullptr;
    RecordingHost host;
    EngineState state;
    bool closeToTray = true;
    QStringList opened;
    int toggles = 0;
    int disconnects = 0;
    std::optional<int> exitCode;
    std::chrono::milliseconds hang{0};
    bool stillOurs = false; // Windows still points at us after the disconnect
    std::unique_ptr<WindowsTray> view;

    explicit Rig(bool trayAvailable = true, std::chrono::milliseconds limit = std::chrono::seconds(8)) {
        auto icon = std::make_unique<RecordingTray>();
        icon->available = trayAvailable;
        tray = icon.get();
        auto holder = std::make_shared<std::unique_ptr<TrayIcon>>(std::move(icon));
        WindowsTrayDeps deps{
            .makeIcon = [holder] { return std::move(*holder); },
            .window = [this] { return &host; },
            .state = [this] { return state; },
            .toggle = [this] { ++toggles; },
            .disconnect = [this] { return disconnect(hang); },
            .windowsStillOurs = [this] { return stillOurs; },
            .closeToTray = [this] { return closeToTray; },
            .openPath = [this](const QString& p) { opened << p; },
            .exit = [this](int code) { exitCode = code; },
            .disconnectLimit = limit,
            .exitDelay = std::chrono::milliseconds(400),
        };
        view = std::make_unique<WindowsTray>(std::move(deps));
    }
    QCoro::Task<> disconnect(std::chrono::milliseconds d) {
        ++disconnects;
        co_await QCoro::sleepFor(d);
    }
    void start() {
        test::await(view->start());
        test::spinFor(std::chrono::milliseconds(5));
    }
};

EngineState withPhase(ConnectionPhase phase) {
    EngineState s;
    s.phase = phase;
    return s;
}

TEST(TrayView, ASilentResolverIsNotProtectedInTheTooltip) {
    EngineState s = withPhase(ConnectionPhase::connected);
    s.dohHost = QStringLiteral("dns.quelbor.ir");
    s.resolverSilent = true;
    EXPECT_EQ(TrayView::of(s),
              (TrayView{"assets/tray/tray_failed.ico",
                        QStringLiteral("Quelbor DNS — سرور DNS پاسخ نمی‌دهد"), "قطع اتصال",
                        true}));
}

TEST(TrayView, FollowsThePhase) {
    struct Case {
        ConnectionPhase phase;
        std::optional<QString> host;
        TrayView view;
    };
    const std::vector<Case> cases{
        {ConnectionPhase::connected,
         "dns.quelbor.ir",
         {"assets/tray/tray_connected.ico", "Quelbor DNS — از طریق dns.quelbor.ir", "قطع اتصال", true}},
        {ConnectionPhase::connected,
         std::nullopt,
         {"assets/tray/tray_connected.ico", "Quelbor DNS — محافظت فعال است", "قطع اتصال", true}},
        {ConnectionPhase::failed,
         std::nullopt,
         {"assets/tray/tray_failed.ico", "Quelbor DNS — اتصال برقرار نشد", "تلاش دوباره", true}},
        {ConnectionPhase::enrolling,
         std::nullopt,
         {"assets/tray/tray_off.ico", "Quelbor DNS — در حال اتصال…", "در حال اتصال…", false}},
        {ConnectionPhase::awaitingPermission,
         std::nullopt,
         {"assets/tray/tray_off.ico", "Quelbor DNS — در حال اتصال…", "در حال اتصال…", false}},
        {ConnectionPhase::starting,
         std::nullopt,
         {"assets/tray/tray_off.ico", "Quelbor DNS — در حال اتصال…", "در حال اتصال…", false}},
        {ConnectionPhase::stopping,
         std::nullopt,
         {"assets/tray/tray_off.ico", "Quelbor DNS — در حال قطع…", "در حال قطع…", false}},
        {ConnectionPhase::off,
         std::nullopt,
         {"assets/tray/tray_off.ico", "Quelbor DNS — خاموش", "اتصال", true}},
    };
    for (const auto& c : cases) {
        EngineState s = withPhase(c.phase);
        s.dohHost = c.host;
        EXPECT_EQ(TrayView::of(s), c.view) << phaseName(c.phase).toStdString();
    }
    const auto menu = TrayView::of(withPhase(ConnectionPhase::starting)).menu(1);
    ASSERT_EQ(menu.size(), 6);
    EXPECT_TRUE(menu[0].disabled);
    EXPECT_TRUE(menu[1].separator && menu[4].separator);
    EXPECT_EQ(menu[5].label, "خروج و قطع اتصال");
}

TEST(WindowsTray, RendersOnlyAChangedView) {
    Rig rig;
    rig.start();
    EXPECT_EQ(rig.tray->calls,
              (QStringList{"icon assets/tray/tray_off.ico", "tooltip Quelbor DNS — خاموش", "menu"}));
    EXPECT_EQ(rig.host.calls, QStringList{"prevent"});
    rig.tray->calls.clear();
    EngineState busy = withPhase(ConnectionPhase::connected);
    busy.queriesAnswered = 10;
    rig.view->onEngineState(busy);
    test::spinFor(std::chrono::milliseconds(5));
    EXPECT_EQ(rig.tray->calls.size(), 3);
    rig.tray->calls.clear();
    busy.queriesAnswered = 99;
    busy.latency = std::chrono::milliseconds(40);
    rig.view->onEngineState(busy);
    test::spinFor(std::chrono::milliseconds(5));
    EXPECT_TRUE(rig.tray->calls.isEmpty()) << rig.tray->calls.join(", ").toStdString();
}

TEST(WindowsTray, AFailedFirstRenderIsRetriedByTheNextState) {
    Rig rig;
    rig.tray->refuse = true;
    rig.start();
    EXPECT_FALSE(rig.view->lastView());
    rig.tray->refuse = false;
    rig.view->onEngineState(withPhase(ConnectionPhase::off));
    test::spinFor(std::chrono::milliseconds(5));
    EXPECT_TRUE(rig.view->lastView());
}

TEST(WindowsTray, MenuItemsActAndTheRouterDecidesTheSettingsPath) {
    Rig rig;
    rig.start();
    rig.view->onMenuItemClick(rig.tray->idOf("toggle"));
    EXPECT_EQ(rig.toggles, 1);
    rig.host.calls.clear();
    rig.view->onMenuItemClick(rig.tray->idOf("settings"));
    test::spinFor(std::chrono::milliseconds(5));
    EXPECT_EQ(rig.host.calls, (QStringList{"show", "restore", "focus"}));
    EXPECT_EQ(rig.opened, QStringList{"/account/settings"});
    rig.view->onMenuItemClick(12345); // no such item
    EXPECT_EQ(rig.toggles, 1);
    // While connecting the first item cannot be clicked.
    rig.view->onEngineState(withPhase(ConnectionPhase::starting));
    test::spinFor(std::chrono::milliseconds(5));
    rig.view->onMenuItemClick(rig.tray->idOf("toggle"));
    EXPECT_EQ(rig.toggles, 1);
}

TEST(WindowsTray, CloseRuleHidesOnlyWithCloseToTrayAndAVisibleIcon) {
    struct Case {
        bool closeToTray, trayAvailable, quits;
    };
    for (const auto& c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
        Rig rig(c.trayAvailable);
        rig.closeToTray = c.closeToTray;
        rig.start();
        rig.host.calls.clear();
        rig.host.requestClose();
        test::spinUntil([&] { return rig.exitCode.has_value(); },
                        std::chrono::milliseconds(c.quits ? 3000 : 600));
        EXPECT_EQ(rig.exitCode.has_value(), c.quits) << c.closeToTray << c.trayAvailable;
        if (c.quits) {
            EXPECT_EQ(*rig.exitCode, 0);
            EXPECT_EQ(rig.disconnects, 1);
            EXPECT_EQ(rig.host.calls, (QStringList{"hide", "allow", "destroy"}));
            EXPECT_TRUE(rig.tray->destroyed);
        } else {
            EXPECT_EQ(rig.host.calls, QStringList{"hide"});
            EXPECT_EQ(rig.disconnects, 0);
        }
    }
}

TEST(WindowsTray, QuitFromTheTrayDisconnectsOnceEvenWhenAskedTwice) {
    Rig rig;
    rig.start();
    rig.view->onMenuItemClick(rig.tray->idOf("quit"));
    rig.host.requestClose(); // a close event during the sequence
    ASSERT_TRUE(test::spinUntil([&] { return rig.exitCode.has_value(); }, std::chrono::seconds(3)));
    EXPECT_EQ(rig.disconnects, 1);
}

TEST(WindowsTray, AQuitWhoseRestoreWasDeclinedKeepsTheProcessAndShowsTheWindow) {
    Rig rig;
    rig.state = withPhase(ConnectionPhase::connected);
    rig.start();
    // The disconnect returns with Windows still pointing at the forwarder.
    rig.view->onMenuItemClick(rig.tray->idOf("quit"));
    ASSERT_TRUE(test::spinUntil([&] { return rig.host.calls.endsWith("focus"); }, std::chrono::seconds(5)));
    EXPECT_EQ(rig.disconnects, 1);
    EXPECT_FALSE(rig.exitCode.has_value());
    EXPECT_FALSE(rig.tray->destroyed);
    EXPECT_FALSE(rig.host.calls.contains("destroy"));
    EXPECT_TRUE(rig.host.visible);
    // The next quit, once the restore went through, ends the process.
    rig.state = withPhase(ConnectionPhase::off);
    rig.view->onMenuItemClick(rig.tray->idOf("quit"));
    ASSERT_TRUE(test::spinUntil([&] { return rig.exitCode.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(rig.disconnects, 2);
}

// The disconnect's limit passes while the restore's consent prompt is still up:
// Windows still points at us, so the process stays and the window comes back.
TEST(WindowsTray, AQuitPastItsLimitWithTheRestoreAtItsPromptKeepsTheProcess) {
    Rig rig(true, std::chrono::milliseconds(200));
    rig.hang = std::chrono::seconds(60);
    rig.stillOurs = true;
    rig.start();
    rig.view->onMenuItemClick(rig.tray->idOf("quit"));
    ASSERT_TRUE(test::spinUntil([&] { return rig.host.calls.endsWith("focus"); }, std::chrono::seconds(5)));
    EXPECT_FALSE(rig.exitCode.has_value());
    EXPECT_FALSE(rig.tray->destroyed);
    EXPECT_TRUE(rig.host.visible);
}

TEST(WindowsTray, AHangingDisconnectDelaysTheEndByTheLimitOnly) {
    Rig rig;
    rig.hang = std::chrono::seconds(60);
    rig.start();
    QElapsedTimer clock;
    clock.start();
    rig.view->onMenuItemClick(rig.tray->idOf("quit"));
    ASSERT_TRUE(test::spinUntil([&] { return rig.exitCode.has_value(); }, std::chrono::seconds(12)));
    const auto elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 8000 + 400 - 50);
    EXPECT_LT(elapsed, 11000);
    EXPECT_EQ(*rig.exitCode, 0);
    EXPECT_TRUE(rig.tray->destroyed);
}

} // namespace
} // namespace quelbor
