// The Windows application (the deployed development build of scripts/windows)
// under Wine on a real X server, against the development service on this
// network namespace's loopback, driven only by X input events (xdotool): the
// sign-in screen to the signed-in home page (saved as a screenshot), "start
// with the session" writing and removing the Run value in Wine's registry,
// and the tray's quit. The layout of each screen is read first from this
// machine's build of the same views at the same window size (app_quit_driver
// answers "where NAME"); the Windows program is then driven at those points.
// The application's installer (built with it) installs silently into Program
// Files of a fresh Wine prefix; the installed program starts, and its
// uninstaller has it quit and removes it. Another program that takes the
// guard's and this account's names first (and answers the guard's handshake)
// neither stops the start nor gets its command line.
// Runs inside its own network namespace (see tests/windows.cmake).
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"
#include "tests/support/xvfb_screen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::Child;

const QString demoPhone = QStringLiteral("09123456789"), demoPassword = QStringLiteral("demo1234");

QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            std::chrono::milliseconds limit = 20s) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(int(limit.count()));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class WindowsAppWine : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xdotool"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is missing (scripts/setup installs it)";
        ASSERT_TRUE(QFile::exists(QUELBOR_WIN_APP)) << QUELBOR_WIN_APP << ": run scripts/windows";
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("fb"));
        xvfb.process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp",
                                    "-noreset", "-fbdir", dir.filePath("fb")});
        const auto number =
            xvfb.waitFor(QRegularExpression("^\\d+$"), 60s); // slow to start on a loaded machine
        ASSERT_TRUE(number) << xvfb.transcript().toStdString();
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":" + *number);
        wm.process.setProcessEnvironment(env);
        wm.process.start("openbox", {"--sm-disable"});

        // The development service at the address the Windows build was made
        // for, with the certificate its CA signed.
        service.process.setProcessChannelMode(QProcess::MergedChannels);
        service.process.start(QUELBOR_DEVSERVICE_BIN,
                              {"--port", QUELBOR_WIN_PORT, "--cert", QUELBOR_WIN_CA_DIR "/server.pem",
                               "--key", QUELBOR_WIN_CA_DIR "/server-key.pem"});
        ASSERT_TRUE(service.waitFor(QRegularExpression("listening on https://"), 10s))
            << service.transcript().toStdString();

        wine = env;
        wine.insert("WINEPREFIX", dir.filePath("wine"));
        wine.insert("WINEDEBUG", "-all");
        wine.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
        // Wine hands no QT_ variable of this system to a Windows program; one
        // named WINEQT_… reaches it as QT_….
        // Qt writes its log to the debugger unless told otherwise.
        wine.insert("WINEQT_FORCE_STDERR_LOGGING", "1");
        // Wine's shader compiler refuses the scene graph's Direct3D shaders,
        // so nothing would be drawn: the views draw with Qt Quick's software
        // renderer here.
        wine.insert("WINEQT_QUICK_BACKEND", "software");
        run(QUELBOR_WINE64, {"wineboot", "--init"}, wine, 120s);
        ASSERT_TRUE(trustDevelopmentCa()) << "the development CA could not be added to Wine's root store";
    }
    // The development build trusts its CA through Qt, which hands it to
    // Schannel as a PKCS #12 store; Wine's import of such a store without a
    // private key fails ("GnuTLS error: The requested data were not
    // available"), so under Wine the CA goes into the machine's root store,
    // as an administrator would install it on Windows: the registry value
    // of a system store holds the certificate as one serialized property
    // (id 32, the encoded certificate), under its SHA-1 thumbprint.
    bool trustDevelopmentCa() {
        QProcess der;
        der.start("openssl", {"x509", "-in", QUELBOR_WIN_CA_DIR "/ca.pem", "-outform", "DER"});
        if (!der.waitForFinished(10000) || der.exitCode() != 0)
            return false;
        const QByteArray cert = der.readAllStandardOutput();
        QByteArray blob;
        for (const quint32 field : {quint32(32), quint32(1), quint32(cert.size())})
            for (int shift = 0; shift < 32; shift += 8)
                blob.append(char((field >> shift) & 0xff));
        blob += cert;
        const QString thumbprint =
            QString::fromLatin1(QCryptographicHash::hash(cert, QCryptographicHash::Sha1).toHex().toUpper());
        QProcess reg;
        reg.setProcessEnvironment(wine);
        reg.start(QUELBOR_WINE64,
                  {"reg", "add",
                   R"(HKLM\Software\Microsoft\SystemCertificates\Root\Certificates\)" + thumbprint, "/v",
                   "Blob", "/t", "REG_BINARY", "/d", QString::fromLatin1(blob.toHex()), "/f"});
        return reg.waitForFinished(60000) && reg.exitCode() == 0;
    }
    void TearDown() override {
        for (Child* c : {&app, &native, &service, &wm, &xvfb}) {
            c->process.kill();
            c->process.waitForFinished(5000);
        }
        run(QFileInfo(QUELBOR_WINE64).absolutePath() + "/wineserver", {"-k"}, wine);
    }

    QString xdo(const QStringList& args) { return run("xdotool", args, env); }
    // The one window of that title (one program runs at a time).
    QString mainWindow() {
        return xdo({"search", "--sync", "--onlyvisible", "--name", "^Quelbor DNS$"}).section('\n', 0, 0);
    }
    QSize sizeOf(const QString& window) {
        const QString g = xdo({"getwindowgeometry", "--shell", window});
        return {g.section("WIDTH=", 1).section('\n', 0, 0).toInt(),
                g.section("HEIGHT=", 1).section('\n', 0, 0).toInt()};
    }
    static bool reaches(Child& c, const QString& location, std::chrono::milliseconds limit = 20s) {
        return c
            .waitFor(QRegularExpression("^router: at " + QRegularExpression::escape(location) + "$"), limit)
            .has_value();
    }
    // Where this machine's build shows a named item, in window coordinates.
    QPoint where(const QString& name) {
        test::spinFor(1000ms); // entrances settle
        std::optional<QPoint> at;
        test::spinUntil(
            [&] {
                native.process.write(("where " + name + "\n").toUtf8());
                const auto line = native.waitFor(
                    QRegularExpression("^where " + QRegularExpression::escape(name) + " "), 5s);
                const QStringList parts = line ? line->split(' ') : QStringList{};
                if (parts.size() == 4 && parts[2] != "none")
                    at = QPoint(parts[2].toInt(), parts[3].toInt());
                return at.has_value();
            },
            10s);
        return at.value_or(QPoint(-1, -1));
    }
    void clickAt(const QString& window, QPoint at) {
        test::spinFor(800ms); // entrances settle
        xdo({"windowactivate", "--sync", window});
        xdo({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()), "click",
             "1"});
    }
    void typeInto(const QString& window, QPoint at, const QString& text) {
        clickAt(window, at);
        xdo({"type", "--delay", "60", text});
        xdo({"key", "Return"});
    }
    QString runValue() {
        return run(
            QUELBOR_WINE64,
            {"reg", "query", R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run)", "/v", "QuelborDNS"},
            wine);
    }

    QTemporaryDir dir;
    QProcessEnvironment env, wine;
    Child xvfb, wm, service, native, app;
};

TEST_F(WindowsAppWine, SignsInShowsHomeWritesTheRunValueAndQuitsFromTheTray) {
    const QString base = QStringLiteral("https://127.0.0.1:") + QUELBOR_WIN_PORT;
    // The layout, from this machine's build of the same views: the intro's
    // skip, the phone and password fields, and the settings' startup switch.
    auto linuxEnv = env;
    linuxEnv.insert("XDG_DATA_HOME", dir.filePath("native/data"));
    linuxEnv.insert("XDG_CONFIG_HOME", dir.filePath("native/config"));
    linuxEnv.insert("QT_QPA_PLATFORM", "xcb");
    linuxEnv.insert("QT_QUICK_BACKEND", "software");
    native.process.setProcessEnvironment(linuxEnv);
    native.process.setProcessChannelMode(QProcess::MergedChannels);
    native.process.start(QUELBOR_APP_DRIVER, {base, QUELBOR_WIN_CA_DIR "/ca.pem"});
    ASSERT_TRUE(reaches(native, "/intro", 60s)) << native.transcript().toStdString();
    const QString linuxWindow = mainWindow();
    ASSERT_FALSE(linuxWindow.isEmpty());
    QMap<QString, QPoint> layout;
    layout["introSkip"] = where("introSkip");
    clickAt(linuxWindow, layout["introSkip"]);
    ASSERT_TRUE(reaches(native, "/sign-in")) << native.transcript().toStdString();
    layout["phoneField"] = where("phoneField");
    typeInto(linuxWindow, layout["phoneField"], demoPhone);
    layout["passwordFieldInput"] = where("passwordFieldInput");
    typeInto(linuxWindow, layout["passwordFieldInput"], demoPassword);
    ASSERT_TRUE(reaches(native, "/home", 30s)) << native.transcript().toStdString();
    layout["deskHomeOrb"] = where("deskHomeOrb");
    xdo({"windowactivate", "--sync", linuxWindow});
    xdo({"key", "--clearmodifiers", "ctrl+comma"});
    ASSERT_TRUE(reaches(native, "/account/settings")) << native.transcript().toStdString();
    layout["startupSwitch"] = where("startupSwitch");
    const QSize linuxSize = sizeOf(linuxWindow);
    for (auto it = layout.cbegin(); it != layout.cend(); ++it)
        ASSERT_GE(it->x(), 0) << it.key().toStdString() << " not shown\n"
                              << native.transcript().toStdString();
    native.process.write("quit\n");
    native.process.waitForFinished(20000);

    // The Windows program, unpacked, at the same points.
    app.process.setProcessEnvironment(wine);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.setWorkingDirectory(QFileInfo(QUELBOR_WIN_APP).absolutePath());
    app.process.start(QUELBOR_WINE64, {QUELBOR_WIN_APP});
    ASSERT_TRUE(reaches(app, "/intro", 120s)) << app.transcript().toStdString();
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty()) << app.transcript().toStdString();
    ASSERT_EQ(sizeOf(window), linuxSize) << "the same views at another size";
    clickAt(window, layout["introSkip"]);
    ASSERT_TRUE(reaches(app, "/sign-in")) << app.transcript().toStdString();
    typeInto(window, layout["phoneField"], demoPhone);
    typeInto(window, layout["passwordFieldInput"], demoPassword);
    ASSERT_TRUE(reaches(app, "/home", 60s)) << app.transcript().toStdString();
    test::spinFor(1500ms); // entrances settle
    const QImage screen = test::xvfbScreen(dir.filePath("fb"));
    ASSERT_FALSE(screen.isNull());
    QDir().mkpath(QUELBOR_SHOT_DIR);
    const QString shot = QDir(QUELBOR_SHOT_DIR).filePath("windows_wine_home.png");
    ASSERT_TRUE(screen.save(shot));

    // Wine has no PowerShell: the connect fails with the switcher's error, and
    // no saved copy of the DNS settings is left behind.
    clickAt(window, layout["deskHomeOrb"]);
    EXPECT_TRUE(app.waitFor(QRegularExpression("^windows dns: "), 90s)) << app.transcript().toStdString();
    test::spinFor(2000ms);
    test::xvfbScreen(dir.filePath("fb"))
        .save(QDir(QUELBOR_SHOT_DIR).filePath("windows_wine_connect_failed.png"));
    const QStringList prefs =
        QDir(dir.filePath("wine/drive_c/users")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& user : prefs) {
        QFile f(dir.filePath("wine/drive_c/users/" + user +
                             "/AppData/Roaming/Quelbor/quelbor_dns/preferences.json"));
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(f.readAll().contains("windows_dns_previous")) << "a saved copy is left";
        }
    }

    // "Start with the session": on writes the Run value, off removes it.
    EXPECT_FALSE(runValue().contains("QuelborDNS"));
    xdo({"windowactivate", "--sync", window});
    xdo({"key", "--clearmodifiers", "ctrl+comma"});
    ASSERT_TRUE(reaches(app, "/account/settings")) << app.transcript().toStdString();
    clickAt(window, layout["startupSwitch"]);
    EXPECT_TRUE(test::spinUntil([&] { return runValue().contains("--minimised"); }, 10s))
        << runValue().toStdString() << app.transcript().toStdString();
    clickAt(window, layout["startupSwitch"]);
    EXPECT_TRUE(test::spinUntil([&] { return !runValue().contains("QuelborDNS"); }, 10s))
        << runValue().toStdString();

    // The tray's quit: with no tray on the display, Wine shows the icons in a
    // window of its own, the first at its top left; the menu's last item quits.
    const QString tray =
        xdo({"search", "--sync", "--onlyvisible", "--name", "^Wine System Tray$"}).section('\n', 0, 0);
    ASSERT_FALSE(tray.isEmpty()) << "no tray window";
    // On a loaded machine the menu may open after the keys were sent (or the
    // connect failure's balloon holds the focus): the menu is asked for
    // again, up to three times.
    bool quit = false;
    for (int attempt = 0; attempt < 3 && !quit; ++attempt) {
        xdo({"key", "Escape"});
        // Onto the icon first, then a press held briefly: Wine's tray window
        // takes a bare click's press and release as one before it knows the icon.
        xdo({"mousemove", "--window", tray, "10", "10"});
        test::spinFor(300ms);
        xdo({"mousedown", "3"});
        test::spinFor(200ms);
        xdo({"mouseup", "3"});
        test::spinFor(1500ms);
        test::xvfbScreen(dir.filePath("fb"))
            .save(QDir(QUELBOR_SHOT_DIR).filePath(QString("windows_wine_tray_menu_%1.png").arg(attempt)));
        xdo({"key", "Up", "Return"});
        quit = app.process.waitForFinished(15000);
    }
    ASSERT_TRUE(quit) << app.transcript().toStdString();
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << app.transcript().toStdString();
}

// A program of its own (built here with mingw-w64, run from a folder of its
// own) holds the connection's mutex and pipe, answering the handshake, and this
// account's lock and hand-off pipe before the application starts: the start
// goes on, says why, and sends the squatter nothing.
TEST_F(WindowsAppWine, AnotherProgramHoldingOurNamesFirstStopsNoStart) {
    const QString gcc = QStandardPaths::findExecutable("x86_64-w64-mingw32-gcc");
    if (gcc.isEmpty())
        GTEST_SKIP() << "mingw-w64 is missing (scripts/setup installs it)";
    const QString squatterExe = dir.filePath("elsewhere/squatter.exe");
    QDir().mkpath(dir.filePath("elsewhere"));
    QProcess cc;
    cc.setProcessChannelMode(QProcess::MergedChannels);
    cc.start(gcc, {"-municode", "-O1", "-o", squatterExe, QUELBOR_WIN_SQUATTER_SRC, "-static", "-ladvapi32"});
    ASSERT_TRUE(cc.waitForFinished(120000) && cc.exitCode() == 0) << cc.readAll().toStdString();

    // This account's names, as a first start of the application says them
    // (a digest of its data folder and of the account's SID).
    Child first;
    first.process.setProcessEnvironment(wine);
    first.process.setProcessChannelMode(QProcess::MergedChannels);
    first.process.setWorkingDirectory(QFileInfo(QUELBOR_WIN_APP).absolutePath());
    first.process.start(QUELBOR_WINE64, {QUELBOR_WIN_APP});
    const auto listening = first.waitFor(QRegularExpression("^instance: listening on "), 120s);
    ASSERT_TRUE(listening) << first.transcript().toStdString();
    const QString userNames = listening->section(' ', 3, 3);
    first.process.kill();
    first.process.waitForFinished(10000);
    run(QFileInfo(QUELBOR_WINE64).absolutePath() + "/wineserver", {"-k"}, wine);

    // This account's lock made by something else (Wine's programs own what
    // they make as the administrators), then owned by this account's SID, as
    // a program of the same account can make it: then its hand-off pipe is
    // asked who serves it.
    const struct {
        const char* mode;
        const char* why;
    } squats[] = {
        {"", "^instance: this account's lock is held by something else"},
        {"owned", "^instance: the hand-off channel is served by something that is not this account's"}};
    for (const auto& squat : squats) {
        SCOPED_TRACE(squat.mode);
        const QString received = dir.filePath(QStringLiteral("received-%1.txt").arg(squat.mode));
        Child squatter;
        squatter.process.setProcessEnvironment(wine);
        squatter.process.setProcessChannelMode(QProcess::MergedChannels);
        squatter.process.start(QUELBOR_WINE64, {squatterExe, "squat", "quelbor_dns-connection", userNames,
                                                "Z:" + QDir::toNativeSeparators(received), squat.mode});
        ASSERT_TRUE(squatter.waitFor(QRegularExpression("^squatting$"), 120s))
            << squatter.transcript().toStdString();

        Child app;
        app.process.setProcessEnvironment(wine);
        app.process.setProcessChannelMode(QProcess::MergedChannels);
        app.process.setWorkingDirectory(QFileInfo(QUELBOR_WIN_APP).absolutePath());
        app.process.start(QUELBOR_WINE64, {QUELBOR_WIN_APP, "--squatted-start"});
        EXPECT_TRUE(app.waitFor(QRegularExpression(squat.why), 120s))
            << "expected " << userNames.toStdString() << "\n"
            << app.transcript().toStdString();
        EXPECT_TRUE(app.waitFor(
            QRegularExpression("^instance: the connection's pipe is answered by another program")))
            << app.transcript().toStdString();
        EXPECT_TRUE(reaches(app, "/intro", 120s)) << app.transcript().toStdString();
        QFile got(received);
        EXPECT_TRUE(!got.open(QIODevice::ReadOnly) || !got.readAll().contains("--squatted-start"))
            << "the squatter got the start line";
        app.process.kill();
        app.process.waitForFinished(10000);
        squatter.process.kill();
        squatter.process.waitForFinished(10000);
        run(QFileInfo(QUELBOR_WINE64).absolutePath() + "/wineserver", {"-k"}, wine);
    }
}

TEST_F(WindowsAppWine, InstallerInstallsIntoProgramFilesAndTheUninstallerRemovesIt) {
    const QStringList setups =
        QDir(QUELBOR_WIN_SETUP_DIR).entryList({"quelbor_dns-*-setup.exe"}, QDir::Files, QDir::Name);
    ASSERT_EQ(setups.size(), 1) << QUELBOR_WIN_SETUP_DIR << ": one installer expected";
    const QString setup = QDir(QUELBOR_WIN_SETUP_DIR).filePath(setups.first());
    const QString drive = dir.filePath("wine/drive_c");
    const QString installed = drive + "/Program Files/Quelbor DNS";
    const QString shortcut = drive + "/ProgramData/Microsoft/Windows/Start Menu/Programs/Quelbor DNS.lnk";
    const QString uninstallKey = R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuelborDNS)";
    const auto hasUninstallEntry = [&] {
        QProcess reg;
        reg.setProcessEnvironment(wine);
        reg.start(QUELBOR_WINE64, {"reg", "query", uninstallKey, "/v", "DisplayName"});
        return reg.waitForFinished(60000) && reg.exitCode() == 0;
    };

    // Silent, as an administrator's deployment runs it.
    QProcess installer;
    installer.setProcessEnvironment(wine);
    installer.start(QUELBOR_WINE64, {setup, "/S"});
    ASSERT_TRUE(installer.waitForFinished(300000)) << "the installer did not finish";
    ASSERT_EQ(installer.exitCode(), 0) << installer.readAllStandardError().toStdString();
    // The whole application folder, as it was deployed.
    const QString deployed = QFileInfo(QUELBOR_WIN_APP).absolutePath();
    int files = 0;
    for (QDirIterator it(deployed, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); ++files) {
        const QString relative = QDir(deployed).relativeFilePath(it.next());
        ASSERT_TRUE(QFileInfo(installed + "/" + relative).isFile())
            << relative.toStdString() << " not installed";
    }
    EXPECT_GT(files, 50);
    EXPECT_TRUE(QFile::exists(installed + "/uninstall.exe"));
    EXPECT_TRUE(QFile::exists(shortcut)) << "no Start-menu shortcut";
    EXPECT_TRUE(hasUninstallEntry()) << "no uninstall entry";

    // The installed program starts from Program Files and shows its first view.
    app.process.setProcessEnvironment(wine);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.setWorkingDirectory(installed);
    app.process.start(QUELBOR_WINE64, {R"(C:\Program Files\Quelbor DNS\quelbor_dns.exe)"});
    ASSERT_TRUE(reaches(app, "/intro", 120s)) << app.transcript().toStdString();
    ASSERT_FALSE(mainWindow().isEmpty()) << app.transcript().toStdString();

    // The uninstaller asks the running copy to restore and quit, then removes
    // what it installed. It goes on from a copy of itself: waited for below.
    QProcess uninstaller;
    uninstaller.setProcessEnvironment(wine);
    uninstaller.start(QUELBOR_WINE64, {R"(C:\Program Files\Quelbor DNS\uninstall.exe)", "/S"});
    ASSERT_TRUE(uninstaller.waitForFinished(300000)) << "the uninstaller did not finish";
    // The running copy answers the uninstaller's --restore-and-quit itself.
    EXPECT_TRUE(app.waitFor(QRegularExpression("^startup: the DNS settings are the user's own$"), 120s))
        << app.transcript().toStdString();
    EXPECT_TRUE(app.process.waitForFinished(60000)) << "the running copy did not quit\n"
                                                    << app.transcript().toStdString();
    EXPECT_EQ(app.process.exitCode(), 0) << app.transcript().toStdString();
    // Every Wine process of this prefix, the uninstaller's copy too, ends.
    run(QFileInfo(QUELBOR_WINE64).absolutePath() + "/wineserver", {"-w"}, wine, 300s);
    for (QDirIterator it(deployed, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString relative = QDir(deployed).relativeFilePath(it.next());
        EXPECT_FALSE(QFileInfo::exists(installed + "/" + relative))
            << relative.toStdString() << " left behind";
    }
    EXPECT_FALSE(QFile::exists(installed + "/uninstall.exe"));
    EXPECT_FALSE(QFile::exists(shortcut)) << "the shortcut was left behind";
    EXPECT_FALSE(hasUninstallEntry()) << "the uninstall entry was left behind";
}

} // namespace
} // namespace quelbor
