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
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

class AppQuit : public ::testing::TestWithParam<QuitWay> {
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

    QTemporaryDir dir;
    QString baseUrl;
    QString data;
    Child service;
    Child app;
};

TEST_P(AppQuit, EndingWhileConnectedRestoresTheAdapters) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_QUICK_BACKEND", "software");
    app.process.setProcessEnvironment(env);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(QUELBOR_APP_DRIVER, {baseUrl, dir.filePath("ca/ca.pem"), "--dev-autoconnect"});
    const auto ended = app.waitFor(QRegularExpression("^startup: autoconnect ended in"));
    ASSERT_TRUE(ended && ended->endsWith(" connected")) << app.transcript().toStdString();
    ASSERT_NE(table(), SimulatedHostTable::demo()) << "connected: the adapters point at the forwarder";
    ASSERT_TRUE(savedCopy());

    const QuitWay& way = GetParam();
    if (way.signal)
        ::kill(pid_t(app.process.processId()), way.signal);
    else
        app.process.write(QByteArray(way.line) + "\n");
    ASSERT_TRUE(app.process.waitForFinished(20000)) << app.transcript().toStdString();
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

} // namespace
} // namespace quelbor
