// The application, connected against the development service with the
// simulated Windows adapters pointed at its forwarder, ended on purpose in
// each way a user or the system ends it: the adapters are the user's own again
// and no saved copy is left for the next start. Runs inside its own network
// namespace (see app_quit.cmake).
#include "app/platform/simulated_windows_host.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QStandardPaths>

#include <csignal>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::Child;

struct QuitWay {
    const char* name;
    int signal = 0;             // sent to the process, or
    const char* line = nullptr; // written to the driver's input
};

class AppRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QString problem;
        baseUrl = test::startDevService(service, QUELBOR_DEVCA_SCRIPT, QUELBOR_DEVSERVICE_BIN,
                                        dir.filePath("ca"), &problem);
        ASSERT_FALSE(baseUrl.isEmpty()) << problem.toStdString();
        data = dir.filePath("data/Quelbor/quelbor_dns");
    }
    void TearDown() override {
        for (Child* c : {&app, &service}) {
            c->process.kill();
            c->process.waitForFinished(5000);
        }
    }

    SimulatedHostTable table() {
        return SimulatedWindowsHost::readFile(data + "/simulated_windows_host.json");
    }
    bool savedCopy() {
        QFile f(data + "/preferences.json");
        return f.open(QIODevice::ReadOnly) &&
               QJsonDocument::fromJson(f.readAll()).object().contains("windows_dns_previous");
    }
    void setPromptAnswer(bool yes) {
        SimulatedHostTable t = table();
        t.acceptsPrompt = yes;
        SimulatedWindowsHost::writeFile(data + "/simulated_windows_host.json", t);
    }

    // The same user's environment for every process of a test.
    void start(Child& c, QStringList arguments, const QString& dataHome = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome.isEmpty() ? dir.filePath("data") : dataHome);
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        c.process.setProcessEnvironment(env);
        c.process.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList driver =
            QStringList{QUELBOR_APP_DRIVER, baseUrl, dir.filePath("ca/ca.pem")} + arguments;
        const QStringList line = wrapWith + driver;
        c.process.start(line.first(), line.mid(1));
    }
    void connectApp() {
        start(app, {"--dev-autoconnect"});
        const auto ended = app.waitFor(QRegularExpression("^startup: autoconnect ended in"));
        ASSERT_TRUE(ended && ended->endsWith(" connected")) << app.transcript().toStdString();
        ASSERT_NE(table(), SimulatedHostTable::demo()) << "connected: the adapters point at the forwarder";
        ASSERT_TRUE(savedCopy());
    }
    // A later start, as the installer makes it, to its end: its exit code
    // (its lines in `later`).
    int runLater(QStringList arguments, const QString& dataHome = {}) {
        Child c;
        start(c, arguments, dataHome);
        // Bounded above its own 90 s wait for an answer.
        const bool ended = c.process.waitForFinished(120000);
        c.waitFor(QRegularExpression("^$"), 0ms);
        later = c.transcript().toStdString();
        EXPECT_TRUE(ended) << later;
        return c.process.exitStatus() == QProcess::NormalExit ? c.process.exitCode() : -1;
    }

    // The running one has ended (it may have while the event loop ran).
    static bool ended(Child& c) {
        return c.process.state() == QProcess::NotRunning || c.process.waitForFinished(20000);
    }

    QTemporaryDir dir;
    QStringList wrapWith; // a program that runs the later starts (strace)
    QString baseUrl;
    QString data;
    Child service;
    Child app;
    std::string later;
};

class AppQuit : public AppRun, public ::testing::WithParamInterface<QuitWay> {};

TEST_P(AppQuit, EndingWhileConnectedRestoresTheAdapters) {
    connectApp();
    if (HasFatalFailure())
        return;

    const QuitWay& way = GetParam();
    if (way.signal)
        ::kill(pid_t(app.process.processId()), way.signal);
    else
        app.process.write(QByteArray(way.line) + "\n");
    ASSERT_TRUE(app.ended(std::chrono::milliseconds(20000))) << app.transcript().toStdString();
    app.waitFor(QRegularExpression("^$"), 0ms); // collect the last lines
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << app.transcript().toStdString();
    EXPECT_EQ(table(), SimulatedHostTable::demo()) << app.transcript().toStdString();
    EXPECT_FALSE(savedCopy());
}

INSTANTIATE_TEST_SUITE_P(Ways, AppQuit,
                         ::testing::Values(QuitWay{"sigterm", SIGTERM}, QuitWay{"sigint", SIGINT},
                                           QuitWay{"sighup", SIGHUP}, QuitWay{"window_close", 0, "close"},
                                           QuitWay{"application_quit", 0, "quit"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A quit whose consent prompt for the restore is declined: the application
// stays, answering where Windows points, until a later press puts the settings
// back; the end of the session (a signal here) still ends it, leaving the saved
// copy to the start-up restore.
struct DeclinedQuit {
    const char* name;
    int signal = 0;
    const char* line = nullptr;
    bool stays = true;
};

class AppQuitDeclined : public AppRun, public ::testing::WithParamInterface<DeclinedQuit> {};

TEST_P(AppQuitDeclined, StaysUntilTheSettingsAreBackUnlessTheSessionEnds) {
    connectApp();
    if (HasFatalFailure())
        return;
    const SimulatedHostTable pointed = table();
    setPromptAnswer(false);
    const DeclinedQuit& way = GetParam();
    if (way.signal)
        ::kill(pid_t(app.process.processId()), way.signal);
    else
        app.process.write(QByteArray(way.line) + "\n");
    if (!way.stays) {
        ASSERT_TRUE(app.ended(std::chrono::milliseconds(20000))) << app.transcript().toStdString();
        EXPECT_EQ(table().adapters, pointed.adapters);
        EXPECT_TRUE(savedCopy()) << "the start-up restore puts them back";
        return;
    }
    ASSERT_TRUE(app.waitFor(QRegularExpression("the DNS settings are still ours; the application stays")))
        << app.transcript().toStdString();
    EXPECT_FALSE(app.process.waitForFinished(500)) << app.transcript().toStdString();
    EXPECT_EQ(table().adapters, pointed.adapters);

    // The next press, allowed, puts them back and ends the application.
    setPromptAnswer(true);
    app.process.write("close\n");
    ASSERT_TRUE(app.ended(std::chrono::milliseconds(20000))) << app.transcript().toStdString();
    EXPECT_EQ(table(), SimulatedHostTable::demo()) << app.transcript().toStdString();
    EXPECT_FALSE(savedCopy());
}

INSTANTIATE_TEST_SUITE_P(Ways, AppQuitDeclined,
                         ::testing::Values(DeclinedQuit{"application_quit", 0, "quit"},
                                           DeclinedQuit{"window_close", 0, "close"},
                                           DeclinedQuit{"sigterm", SIGTERM, nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

using AppRestore = AppRun;

// The installer's stop while connected: the later start returns only when the
// running one has put the adapters back, and its code says so.
TEST_F(AppRestore, RestoreAndQuitReturnsWhenTheRunningOneHasRestored) {
    connectApp();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(runLater({"--restore-and-quit"}), 0) << later;
    // Checked before the running one's end: the answer came after the restore.
    EXPECT_EQ(table(), SimulatedHostTable::demo()) << app.transcript().toStdString();
    EXPECT_FALSE(savedCopy());
    ASSERT_TRUE(ended(app)) << app.transcript().toStdString();
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
}

// A declined consent prompt: the running one keeps answering and says so at
// once; a later try that is accepted ends it.
TEST_F(AppRestore, ADeclinedRestoreIsAnsweredAtOnceAndKeepsTheAppRunning) {
    connectApp();
    if (HasFatalFailure())
        return;
    setPromptAnswer(false);
    EXPECT_EQ(runLater({"--restore-and-quit"}), 2) << later << app.transcript().toStdString();
    EXPECT_TRUE(savedCopy()) << "the saved copy stays for the next try";
    EXPECT_TRUE(
        app.waitFor(QRegularExpression("^startup: the restore failed; the application keeps running")))
        << app.transcript().toStdString();
    EXPECT_FALSE(app.process.waitForFinished(300)) << app.transcript().toStdString();

    setPromptAnswer(true);
    EXPECT_EQ(runLater({"--restore-and-quit"}), 0) << later;
    EXPECT_TRUE(app.waitFor(QRegularExpression("^startup: restored for a waiting start")))
        << app.transcript().toStdString();
    EXPECT_EQ(table().adapters, SimulatedHostTable::demo().adapters);
    EXPECT_FALSE(savedCopy());
    EXPECT_TRUE(ended(app)) << app.transcript().toStdString();
}

// One connection per computer: a copy with a data folder of its own (as
// another account's would have) does not run while this one holds it, and
// says why; the installer's stop from there is told so by its exit code.
TEST_F(AppRestore, AnotherCopyWithItsOwnDataFolderDoesNotRun) {
    connectApp();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(runLater({}, dir.filePath("other-data")), 1) << later;
    EXPECT_NE(later.find("told نسخهٔ دیگری از Quelbor DNS"), std::string::npos) << later;
    EXPECT_EQ(runLater({"--restore-and-quit"}, dir.filePath("other-data")), 4) << later;
    EXPECT_NE(table(), SimulatedHostTable::demo()) << "the running copy's connection is left alone";
    EXPECT_EQ(app.process.state(), QProcess::Running);
}

// No running copy (it was killed while connected): the later start puts the
// saved copy back itself.
TEST_F(AppRestore, WithNoRunningCopyTheSavedCopyIsRestored) {
    connectApp();
    if (HasFatalFailure())
        return;
    app.process.kill();
    ASSERT_TRUE(app.ended(std::chrono::milliseconds(10000)));
    ASSERT_NE(table(), SimulatedHostTable::demo());
    EXPECT_EQ(runLater({"--restore-and-quit"}), 0) << later;
    EXPECT_EQ(table(), SimulatedHostTable::demo());
    EXPECT_FALSE(savedCopy());
}

// The uninstaller's removal of the user's data: the DNS settings first (from
// the running copy), then the settings and the start-at-logon entry.
TEST_F(AppRestore, ForgettingUserDataRestoresFirstThenRemovesTheData) {
    connectApp();
    if (HasFatalFailure())
        return;
    const QString autostart = dir.filePath("config/autostart/quelbor_dns.desktop");
    QDir().mkpath(QFileInfo(autostart).absolutePath());
    {
        QFile f(autostart);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("[Desktop Entry]\nType=Application\nName=Quelbor DNS\nExec=\"%1\" --minimised\n")
                    .arg(QUELBOR_APP_DRIVER)
                    .toUtf8());
    }
    EXPECT_EQ(runLater({"--forget-user-data"}), 0) << later << app.transcript().toStdString();
    EXPECT_TRUE(app.waitFor(QRegularExpression("^startup: restored for a waiting start")))
        << app.transcript().toStdString();
    EXPECT_TRUE(ended(app));
    EXPECT_FALSE(QFile::exists(data + "/preferences.json")) << later;
    EXPECT_FALSE(QFile::exists(autostart)) << later;
}

// A program of the same user put a link in place of the data folder, to a
// folder of someone else's (on Windows a junction to an administrators-only
// folder, and the uninstaller's removal runs elevated): nothing there goes.
TEST_F(AppRestore, ForgettingUserDataFollowsNoLink) {
    const QString victim = dir.filePath("victim");
    for (const QString& f : {victim + "/keep.txt", victim + "/sub/deep.txt", victim + "/preferences.json"}) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    QDir().mkpath(QFileInfo(data).absolutePath());
    ASSERT_TRUE(QFile::link(victim, data));
    EXPECT_EQ(runLater({"--forget-user-data"}), 1) << later;
    EXPECT_TRUE(QFileInfo(data).isSymLink()) << later;
    for (const QString& f : {victim + "/keep.txt", victim + "/sub/deep.txt", victim + "/preferences.json"})
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString() << " was removed through the link\n" << later;
}

// Both elevated modes (the installer's stop, and the uninstaller's with the
// removal) with a link in place of the data folder, to a folder holding a
// settings file that is not JSON: nothing there is read, copied, rewritten or
// made, and the system calls show no change anywhere through the link.
class ElevatedRunThroughALink : public AppRun, public ::testing::WithParamInterface<const char*> {
protected:
    static QStringList listing(const QString& folder) {
        QStringList out;
        for (const QFileInfo& f :
             QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            out << f.fileName() + ' ' + QString::number(f.size());
        return out;
    }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The calls of the trace that change the file system and name a path
    // through the link, into the victim, or relative to an opened folder.
    QStringList changesThroughTheLink(const QString& traceFile, const QString& victim) const {
        static const QRegularExpression call(
            R"(^(?:\[pid\s+)?(?:\d+\]?\s+)?(open|openat|openat2|creat|mkdir|mkdirat|rmdir|unlink|unlinkat|rename|)"
            R"(renameat|renameat2|link|linkat|symlink|symlinkat|truncate|chmod|fchmodat|chown|fchownat|lchown|)"
            R"(mknod|mknodat|setxattr|lsetxattr|removexattr|lremovexattr|utimensat)\((.*)$)");
        static const QRegularExpression writes(R"(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)");
        static const QRegularExpression relative(R"(^(\d+)(<[^>]*>)?, ")");
        QStringList out;
        QFile f(traceFile);
        if (!f.open(QIODevice::ReadOnly))
            return {"no trace"};
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            const auto m = call.match(line);
            if (!m.hasMatch())
                continue;
            const QString name = m.captured(1), rest = m.captured(2);
            if (name.startsWith("open") && !writes.match(rest).hasMatch())
                continue;
            if (rest.contains(data) || rest.contains(victim) || relative.match(rest).hasMatch())
                out << line;
        }
        return out;
    }
};

TEST_P(ElevatedRunThroughALink, TouchesNothingThere) {
    const QString victim = dir.filePath("victim");
    QDir().mkpath(victim + "/sub");
    for (const auto& [name, bytes] :
         {std::pair{"preferences.json", QByteArray("not json, someone else's")},
          std::pair{"keep.txt", QByteArray("keep")}, std::pair{"sub/deep.txt", QByteArray("deep")}}) {
        QFile file(victim + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QDir().mkpath(QFileInfo(data).absolutePath());
    ASSERT_TRUE(QFile::link(victim, data));
    const QStringList before = listing(victim);

    const QString strace = QStandardPaths::findExecutable("strace");
    const QString trace = dir.filePath("trace.txt");
    if (!strace.isEmpty())
        wrapWith = {strace, "-f", "-qq", "-s", "4096", "-e", "trace=%file", "-o", trace};
    const QStringList arguments = QString(GetParam()).split(' ');
    // Not started there: the installer goes on, and the user's folder stays as it was.
    EXPECT_EQ(runLater(arguments), 1) << later;
    EXPECT_NE(later.find("the data folder is left as it is"), std::string::npos) << later;
    EXPECT_TRUE(QFileInfo(data).isSymLink()) << later;
    EXPECT_EQ(listing(victim).join(", ").toStdString(), before.join(", ").toStdString()) << later;
    EXPECT_EQ(contents(victim + "/preferences.json").toStdString(), "not json, someone else's");
    EXPECT_EQ(listing(victim + "/sub").join(", ").toStdString(), "deep.txt 4");
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed: the system calls were not traced";
    EXPECT_TRUE(contents(trace).contains("quelbor_dns\""))
        << "the trace saw the start look for the data folder";
    EXPECT_EQ(changesThroughTheLink(trace, victim).join('\n').toStdString(), "") << later;
}

INSTANTIATE_TEST_SUITE_P(Modes, ElevatedRunThroughALink,
                         ::testing::Values("--restore-and-quit", "--restore-and-quit --forget-user-data",
                                           "--forget-user-data"),
                         [](const auto& info) {
                             QString name = QString(info.param).remove("--");
                             return name.replace(QRegularExpression("[- ]"), "_").toStdString();
                         });

} // namespace
} // namespace quelbor
