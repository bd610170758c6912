#include "app/platform/process_command_runner.h"
#include "app/platform/system_folder.h"

#include "app/platform/scripted_command_runner.h"
#include "tests/support/qt_test.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include "tests/support/main_loop_fifo.h"
#endif

using namespace quelbor;
using namespace std::chrono_literals;
using quelbor::test::await;

TEST(ProcessCommandRunner, CollectsOutputAndExitCode) {
    ProcessCommandRunner runner;
    const CommandResult r =
        await(runner.run("/bin/sh", {"-c", "printf 'hi \\342\\234\\223'; echo oops >&2; exit 3"}, 5s));
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, QString::fromUtf8("hi ✓"));
    EXPECT_EQ(r.errorOutput, "oops\n");
    EXPECT_FALSE(r.ok());
}

TEST(ProcessCommandRunner, KillsAtTheTimeLimit) {
    ProcessCommandRunner runner;
    const CommandResult r = await(runner.run("/bin/sleep", {"30"}, 200ms));
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.ok());
}

#ifndef Q_OS_WIN
// The program reads what only the main thread's loop writes: it ends only if
// the main thread stays free while it runs (PowerShell's scripts take seconds).
TEST(ProcessCommandRunner, TheMainThreadRunsItsLoopWhileTheProgramRuns) {
    QTemporaryDir dir;
    test::MainLoopFifo fifo(dir.filePath("feed"), "free\n");
    ProcessCommandRunner runner;
    const CommandResult r = await(runner.run("/bin/cat", {fifo.path()}, 60s));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.output, "free\n");
    EXPECT_FALSE(fifo.rescued()) << "the main thread was blocked while the program ran";
}
#endif

TEST(ProcessCommandRunner, OnlyAbsolutePathsAndExistingPrograms) {
    ProcessCommandRunner runner;
    EXPECT_FALSE(await(runner.run("sh", {"-c", "true"}, 2s)).started);
    EXPECT_FALSE(await(runner.run("/nonexistent/powershell.exe", {}, 2s)).started);
    EXPECT_TRUE(await(runner.run("/bin/true", {}, 2s)).ok());
}

TEST(PowerShell, TheSystemFoldersCopy) {
    EXPECT_EQ(powerShellProgram("D:\\Win\\System32\\"),
              "D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    // The system's own folder: a changed SystemRoot does not move it.
    const QByteArray saved = qgetenv("SystemRoot");
    qputenv("SystemRoot", "C:\\Users\\someone\\fake");
    EXPECT_EQ(powerShellProgram(), systemFolder() + "\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_FALSE(powerShellProgram().contains("fake"));
    qputenv("SystemRoot", saved);
    // Every script writes its output as UTF-8, whatever the console's code page.
    EXPECT_EQ(powerShellArguments("Get-Thing"),
              (QStringList{"-NoProfile", "-NonInteractive", "-Command",
                           "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\nGet-Thing"}));
}

TEST(ScriptedCommandRunner, RulesThenQueueThenFallback) {
    ScriptedCommandRunner runner;
    runner.on("Get-NetAdapter", ScriptedCommandRunner::succeeded("adapters"));
    runner.enqueue(ScriptedCommandRunner::exited(1, "denied"));
    runner.setFallback(
        [](const ScriptedCommandRunner::Call& c) { return ScriptedCommandRunner::succeeded(c.script()); });
    EXPECT_EQ(await(runner.run("/ps", {"-Command", "Get-NetAdapter | x"}, 1s)).output, "adapters");
    EXPECT_EQ(await(runner.run("/ps", {"-Command", "other"}, 1s)).exitCode, 1);
    EXPECT_EQ(await(runner.run("/ps", {"-Command", "echo"}, 1s)).output, "echo");
    ASSERT_EQ(runner.calls().size(), 3);
    EXPECT_EQ(runner.calls()[1].script(), "other");
    runner.setDelay(300ms);
    EXPECT_TRUE(await(runner.run("/ps", {"x"}, 100ms)).timedOut);
}
