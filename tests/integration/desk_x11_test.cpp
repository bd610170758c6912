// The application as main runs it, on a real X server (Xvfb with a window
// manager and the Persian keyboard layout), signed in and connected against
// the development service, driven only by X input events (xdotool): the
// frameless window shows its frame, the window buttons minimise, maximise and
// restore, Ctrl+1..5 switch branches by physical key, a branch keeps its page,
// Ctrl+K opens the palette, which keeps the keyboard from the page behind it,
// and Enter runs its first command, the title bar maximises on a double click
// and moves the window on a drag, and the close
// button ends the application properly (no tray here), the adapters restored.
// Runs inside its own network namespace (see desk_x11.cmake).
#include "app/platform/simulated_windows_host.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"
#include "tests/support/xvfb_screen.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::Child;

// Runs a tool to its end: its standard output, trimmed.
QString run(const QString& program, const QStringList& args, const QString& display) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class DeskX11 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "setxkbmap", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is missing (scripts/setup installs it)";
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("fb"));
        xvfb.process.setProcessChannelMode(QProcess::SeparateChannels);
        // -noreset: the layout set below must outlive its tool's connection.
        xvfb.process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp",
                                    "-noreset", "-fbdir", dir.filePath("fb")});
        const auto number =
            xvfb.waitFor(QRegularExpression("^\\d+$"), 60s); // slow to start on a loaded machine
        ASSERT_TRUE(number) << xvfb.transcript().toStdString();
        display = ":" + *number;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        wm.process.setProcessEnvironment(env);
        wm.process.start("openbox", {"--sm-disable"});
        run("setxkbmap", {"-layout", "ir"}, display);
        QString problem;
        baseUrl = test::startDevService(service, QUELBOR_DEVCA_SCRIPT, QUELBOR_DEVSERVICE_BIN,
                                        dir.filePath("ca"), &problem);
        ASSERT_FALSE(baseUrl.isEmpty()) << problem.toStdString();
    }
    void TearDown() override {
        for (Child* c : {&app, &service, &wm, &xvfb}) {
            c->process.kill();
            c->process.waitForFinished(5000);
        }
    }

    QString xdo(const QStringList& args) { return run("xdotool", args, display); }
    QString windowState() { return run("xprop", {"-id", window, "WM_STATE", "_NET_WM_STATE"}, display); }
    // The centre of a shown item of the window, in window coordinates.
    QStringList where(const QString& name) {
        app.process.write(("where " + name + "\n").toUtf8());
        const auto line =
            app.waitFor(QRegularExpression("^where " + QRegularExpression::escape(name) + " "), 5s);
        const QStringList parts = line ? line->split(' ') : QStringList{};
        return parts.size() == 4 && parts[2] != "none" ? parts.mid(2) : QStringList{};
    }
    void click(const QString& name) {
        const QStringList at = where(name);
        ASSERT_EQ(at.size(), 2) << name.toStdString() << " is not shown";
        xdo({"mousemove", "--window", window, at[0], at[1], "click", "1"});
    }
    void keys(const QString& chord) {
        xdo({"windowactivate", "--sync", window});
        xdo({"key", "--clearmodifiers", chord});
    }
    bool reaches(const QString& location) {
        return app
            .waitFor(QRegularExpression("^router: at " + QRegularExpression::escape(location) + "$"), 10s)
            .has_value();
    }

    QTemporaryDir dir;
    QString display;
    QString baseUrl;
    QString window;
    Child xvfb, wm, service, app;
};

TEST_F(DeskX11, TheFramelessWindowAnswersRealInput) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_QUICK_BACKEND", "software");
    app.process.setProcessEnvironment(env);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(QUELBOR_APP_DRIVER, {baseUrl, dir.filePath("ca/ca.pem"), "--dev-autoconnect"});
    const auto ended = app.waitFor(QRegularExpression("^startup: autoconnect ended in"), 60s);
    ASSERT_TRUE(ended && ended->endsWith(" connected")) << app.transcript().toStdString();
    const QString data = dir.filePath("data/Quelbor/quelbor_dns");
    const auto table = [&] { return SimulatedWindowsHost::readFile(data + "/simulated_windows_host.json"); };
    ASSERT_NE(table(), SimulatedHostTable::demo());

    window = xdo({"search", "--sync", "--onlyvisible", "--name", "^Quelbor DNS$"}).section('\n', 0, 0);
    ASSERT_FALSE(window.isEmpty()) << app.transcript().toStdString();
    // Frameless: the window manager's frame adds nothing around the client.
    const QString info = run("xwininfo", {"-id", window}, display);
    EXPECT_TRUE(info.contains("Relative upper-left X:  0") && info.contains("Relative upper-left Y:  0"))
        << info.toStdString();
    test::spinFor(1500ms); // entrances settle
    const QImage screen = test::xvfbScreen(dir.filePath("fb"));
    ASSERT_FALSE(screen.isNull());
    const QString shot = QDir(QUELBOR_SHOT_DIR).filePath("desk_x11_screen.png");
    QDir().mkpath(QUELBOR_SHOT_DIR);
    screen.save(shot);
    // Title bar, pane and backdrop drawn: the window's area is far from one colour.
    const int x0 = run("xdotool", {"getwindowgeometry", "--shell", window}, display)
                       .section("X=", 1)
                       .section('\n', 0, 0)
                       .toInt();
    QSet<QRgb> colours;
    for (int y = 0; y < screen.height(); y += 17)
        for (int x = x0; x < screen.width(); x += 23)
            colours.insert(screen.pixel(x, y));
    EXPECT_GT(colours.size(), 40) << "screen saved to " << shot.toStdString();

    // Ctrl+1..5 by physical key under the Persian layout.
    const QStringList digits{"Farsi_1", "Farsi_2", "Farsi_3", "Farsi_4", "Farsi_5"};
    const QStringList branches{"/home", "/route", "/services", "/subscription", "/account"};
    for (int i : {1, 2, 3, 4, 0}) {
        keys("ctrl+" + digits[i]);
        EXPECT_TRUE(reaches(branches[i])) << branches[i].toStdString();
    }
    // A branch keeps its page: settings (Ctrl+comma, the physical comma key)
    // open in the account branch, which shows them again when the pane brings
    // the user back (Ctrl+5 would show the branch's root).
    keys("ctrl+Arabic_waw");
    ASSERT_TRUE(reaches("/account/settings"));
    click("navItem-0");
    ASSERT_TRUE(reaches("/home"));
    click("navItem-4");
    EXPECT_TRUE(reaches("/account/settings"));

    // The palette keeps the keyboard: Tab, Tab, Space reach nothing behind it,
    // and Escape closes it after a Tab.
    keys("ctrl+Arabic_noon");
    ASSERT_TRUE(test::spinUntil([&] { return !where("paletteBox").isEmpty(); }, 5s))
        << app.transcript().toStdString();
    keys("Tab");
    keys("Tab");
    keys("space");
    EXPECT_FALSE(app.waitFor(QRegularExpression("^router: at "), 1500ms)) << "the page behind moved";
    EXPECT_FALSE(where("paletteBox").isEmpty());
    keys("Tab");
    keys("Escape");
    EXPECT_TRUE(test::spinUntil([&] { return where("paletteBox").isEmpty(); }, 5s)) << "Escape closes";

    // Ctrl+K (the physical K) opens the palette; Enter runs its first command,
    // which disconnects.
    keys("ctrl+Arabic_noon");
    ASSERT_TRUE(test::spinUntil([&] { return !where("paletteBox").isEmpty(); }, 5s))
        << app.transcript().toStdString();
    keys("Return");
    EXPECT_TRUE(test::spinUntil([&] { return table() == SimulatedHostTable::demo(); }, 20s))
        << app.transcript().toStdString();

    ASSERT_TRUE(test::spinUntil([&] { return where("paletteBox").isEmpty(); }, 5s)) << "the palette closes";

    // The window buttons.
    click("caption-maximize");
    EXPECT_TRUE(test::spinUntil([&] { return windowState().contains("_NET_WM_STATE_MAXIMIZED_HORZ"); }, 5s))
        << windowState().toStdString();
    click("caption-maximize");
    EXPECT_TRUE(test::spinUntil([&] { return !windowState().contains("_NET_WM_STATE_MAXIMIZED_HORZ"); }, 5s))
        << windowState().toStdString();
    click("caption-minimize");
    EXPECT_TRUE(test::spinUntil([&] { return windowState().contains("Iconic"); }, 5s))
        << windowState().toStdString();
    xdo({"windowactivate", "--sync", window});
    EXPECT_TRUE(test::spinUntil([&] { return windowState().contains("Normal"); }, 5s))
        << windowState().toStdString();

    // A double click on the empty title bar maximises and restores; a drag on
    // it moves the window.
    const QStringList bar = where("titleDragArea");
    const QStringList search = where("paletteButton");
    ASSERT_EQ(bar.size(), 2);
    ASSERT_EQ(search.size(), 2);
    const QString emptyX = QString::number(search[0].toInt() - 190 - 40);
    xdo({"windowactivate", "--sync", window});
    xdo({"mousemove", "--window", window, emptyX, bar[1], "click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(test::spinUntil([&] { return windowState().contains("_NET_WM_STATE_MAXIMIZED_HORZ"); }, 5s))
        << windowState().toStdString();
    xdo({"mousemove", "--window", window, emptyX, bar[1], "click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(test::spinUntil([&] { return !windowState().contains("_NET_WM_STATE_MAXIMIZED_HORZ"); }, 5s))
        << windowState().toStdString();
    const auto position = [&] {
        const QString g = run("xdotool", {"getwindowgeometry", "--shell", window}, display);
        return QPoint(g.section("X=", 1).section('\n', 0, 0).toInt(),
                      g.section("Y=", 1).section('\n', 0, 0).toInt());
    };
    test::spinFor(300ms);
    const QPoint before = position();
    xdo({"mousemove", "--window", window, emptyX, bar[1], "mousedown", "1"});
    test::spinFor(100ms);
    // The button stays down until the window follows (at least ten steps):
    // on a loaded machine the press may reach the application, and its move
    // request the window manager, a second or more after it was made, and a
    // move asked for once the button is up is ignored.
    bool moved = false;
    for (int step = 1; step <= 100 && !(moved && step > 10); ++step) {
        // Ten steps down and to the right, then back and forth in place.
        const QString dx = step <= 10 ? "12" : step % 2 ? "4" : "-4", dy = step <= 10 ? "8" : "0";
        xdo({"mousemove_relative", "--", dx, dy});
        test::spinFor(100ms);
        moved = position() != before;
    }
    xdo({"mouseup", "1"});
    EXPECT_TRUE(moved || test::spinUntil([&] { return position() != before; }, 5s))
        << "the drag moved nothing";

    // No tray on this display: the close button quits properly.
    click("caption-close");
    ASSERT_TRUE(app.ended(std::chrono::milliseconds(20000))) << app.transcript().toStdString();
    app.waitFor(QRegularExpression("^$"), 0ms);
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << app.transcript().toStdString();
    EXPECT_EQ(table(), SimulatedHostTable::demo());
}

} // namespace
} // namespace quelbor
