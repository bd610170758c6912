#include "app/features/dns/windows_dns_switcher.h"

#include "app/features/dns/dns_test_support.h"
#include "app/platform/process_command_runner.h"
#include "app/platform/scripted_command_runner.h"
#include "app/platform/simulated_windows_host.h"
#include "app/platform/windows_scripts.h"
#include "tests/support/qt_test.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using test::await;

const QString kUnregister =
    "Unregister-ScheduledTask -TaskName 'QuelborDnsRestore' -Confirm:$false -ErrorAction SilentlyContinue\n";

class SwitcherTest : public ::testing::Test {
protected:
    SimulatedWindowsHost host{SimulatedHostTable::demo()};
    test::MemoryDnsSettings prefs;
    WindowsDnsSwitcher switcher{host, prefs};
    const SimulatedHostTable original = SimulatedHostTable::demo();

    bool saved() { return prefs.values.contains(WindowsDnsSwitcher::savedCopyKey); }
};

TEST_F(SwitcherTest, PointsActiveAdaptersThroughThePromptAndRestoresExactly) {
    EXPECT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    EXPECT_EQ(host.prompts(), 1);
    EXPECT_EQ(host.adapter(12)->ipv4, QStringList{"127.0.0.1"});
    EXPECT_EQ(host.adapter(12)->ipv6, QStringList{"::1"});
    EXPECT_EQ(host.adapter(7)->ipv4, QStringList{"127.0.0.1"});
    EXPECT_TRUE(host.adapter(19)->ipv4.isEmpty()) << "an adapter that is down is left alone";
    ASSERT_TRUE(saved());
    EXPECT_FALSE(prefs.values[WindowsDnsSwitcher::savedCopyKey].contains(' '));

    EXPECT_TRUE(await(switcher.restore()));
    EXPECT_EQ(host.table(), original) << "static IPv4 servers survive the reset of the empty IPv6 list";
    EXPECT_FALSE(saved());
    EXPECT_TRUE(host.rejected().isEmpty());
}

TEST_F(SwitcherTest, AsAdministratorNoPromptAndOnlyIpv4WithoutIpv6) {
    auto t = original;
    t.elevated = true;
    host.setTable(t);
    EXPECT_EQ(await(switcher.pointAt("127.0.0.2", false)), DnsSwitchOutcome::ok);
    EXPECT_EQ(host.prompts(), 0);
    EXPECT_EQ(host.adapter(12)->ipv4, QStringList{"127.0.0.2"});
    EXPECT_TRUE(host.adapter(12)->ipv6.isEmpty());
    EXPECT_TRUE(await(switcher.restore()));
    EXPECT_EQ(host.table(), t);
    EXPECT_EQ(host.prompts(), 0);
}

TEST_F(SwitcherTest, RefusedPromptIsNotElevatedAndLeavesNothingBehind) {
    auto t = original;
    t.acceptsPrompt = false;
    host.setTable(t);
    EXPECT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::notElevated);
    EXPECT_EQ(switcher.lastError(), QString("declined"));
    EXPECT_FALSE(saved());
    EXPECT_EQ(host.table(), t);
}

TEST_F(SwitcherTest, NoAdaptersChangesNothing) {
    host.setTable(SimulatedHostTable{});
    EXPECT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::noAdapters);
    EXPECT_FALSE(saved());
    EXPECT_EQ(host.prompts(), 0);

    host.setTable(original);
    host.failReading = true;
    EXPECT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::noAdapters);
    ASSERT_TRUE(switcher.lastError());
    EXPECT_TRUE(switcher.lastError()->startsWith("Get-DnsClientServerAddress: "));
}

TEST_F(SwitcherTest, ChangeThatDidNotTakeFailsAndDropsTheCopy) {
    host.ignoreChanges = true;
    EXPECT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::failed);
    EXPECT_EQ(switcher.lastError(),
              QString("adapters still do not resolve through 127.0.0.1 after the change"));
    EXPECT_FALSE(saved());
}

TEST_F(SwitcherTest, ChangeFailingHalfwayKeepsTheCopySoTheChangedAdapterIsPutBack) {
    host.failChangeAfter = 1;
    EXPECT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::failed);
    EXPECT_EQ(switcher.lastError(), QString("Set-DnsClientServerAddress exited 1"));
    EXPECT_EQ(host.adapter(12)->ipv4, QStringList{"127.0.0.1"});
    ASSERT_TRUE(saved());
    EXPECT_TRUE(await(switcher.restore()));
    EXPECT_EQ(host.table(), original);
}

TEST_F(SwitcherTest, TheUsersOwnLoopbackResolverIsKeptOnlyWhatWeWroteIsOurs) {
    // The user's own resolvers on the loopback, on addresses the forwarder may use too.
    auto t = original;
    t.adapters[0].ipv4 = QStringList{"127.0.0.2", "9.9.9.9"};
    t.adapters[0].ipv6 = QStringList{"::1"};
    t.adapters[1].ipv4 = QStringList{"127.0.0.1"};
    host.setTable(t);
    ASSERT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    const QString copy = prefs.values[WindowsDnsSwitcher::savedCopyKey];
    for (const char* theirs : {"127.0.0.2", "9.9.9.9", "::1", "127.0.0.1"})
        EXPECT_TRUE(copy.contains(QString("\"") + theirs + "\"")) << theirs;
    EXPECT_EQ(prefs.values[WindowsDnsSwitcher::writtenKey], "127.0.0.1,::1");

    EXPECT_TRUE(await(switcher.restore()));
    EXPECT_EQ(host.table().adapters, t.adapters);
    EXPECT_FALSE(prefs.values.contains(WindowsDnsSwitcher::writtenKey));
}

TEST_F(SwitcherTest, AnAdapterSomeoneElseSetSinceKeepsTheirServers) {
    ASSERT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    auto t = host.table();
    t.adapters[0].ipv4 = QStringList{"10.8.0.1"}; // a VPN takes the Wi-Fi adapter
    t.adapters[0].ipv6 = QStringList{"fd00::1"};
    host.setTable(t);
    EXPECT_TRUE(await(switcher.restore()));
    auto expected = original.adapters;
    expected[0] = t.adapters[0];
    EXPECT_EQ(host.table().adapters, expected);
    EXPECT_FALSE(saved());
    EXPECT_TRUE(host.rejected().isEmpty()) << host.rejected().join("|").toStdString();
}

TEST_F(SwitcherTest, AFailedPreferencesWriteEndsTheRestoreWithAnErrorAndWedgesNothing) {
    ASSERT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    prefs.failWrites = 1;
    EXPECT_THROW(await(switcher.restore()), std::runtime_error);
    EXPECT_FALSE(switcher.restoring());
    EXPECT_EQ(host.table().adapters, original.adapters) << "Windows itself was put back";
    // The next restore and the settle do not wait for ever; the leftover copy
    // goes without a prompt, as nothing of ours is on the adapters.
    const int prompts = host.prompts();
    auto again = test::startTask(switcher.restore());
    ASSERT_TRUE(test::spinUntil([&] { return again->done; }, std::chrono::seconds(20)));
    ASSERT_TRUE(again->value);
    EXPECT_TRUE(*again->value);
    EXPECT_FALSE(saved());
    EXPECT_EQ(host.prompts(), prompts);
    auto settled = test::startTask([](WindowsDnsSwitcher* s) -> QCoro::Task<bool> {
        co_await s->restoreSettled();
        co_return true;
    }(&switcher));
    EXPECT_TRUE(test::spinUntil([&] { return settled->done; }, std::chrono::seconds(20)));
}

TEST_F(SwitcherTest, TheStartUpRestorePutsBackWhatASessionEndCouldNotAndRemovesItself) {
    ASSERT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    ASSERT_TRUE(host.table().startupTasks.contains(WindowsDnsSwitcher::startupTaskName));
    // The session ends: no consent prompt can show, so the restore cannot run.
    host.promptCannotShow = true;
    EXPECT_FALSE(await(switcher.restore()));
    host.promptCannotShow = false;
    EXPECT_NE(host.table().adapters, original.adapters);

    await(host.boot()); // the next start of Windows, elevated, before anyone logs on
    EXPECT_EQ(host.table().adapters, original.adapters);
    EXPECT_TRUE(host.table().startupTasks.isEmpty());
    await(host.boot());
    EXPECT_EQ(host.table().adapters, original.adapters);

    // The application's next start finds its copy and drops it without a prompt.
    const int prompts = host.prompts();
    WindowsDnsSwitcher nextRun(host, prefs);
    await(nextRun.restoreIfDirty());
    EXPECT_FALSE(saved());
    EXPECT_EQ(host.prompts(), prompts);
    EXPECT_TRUE(host.rejected().isEmpty()) << host.rejected().join("|").toStdString();
}

TEST_F(SwitcherTest, ARestoreThatRanRemovesTheStartUpRestore) {
    ASSERT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    EXPECT_TRUE(await(switcher.restore()));
    EXPECT_TRUE(host.table().startupTasks.isEmpty());
    EXPECT_EQ(host.table().adapters, original.adapters);
}

TEST_F(SwitcherTest, FailedOrDeclinedRestoreKeepsTheCopyForTheNextStart) {
    ASSERT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    const auto pointed = host.table();

    host.failRestore = true;
    EXPECT_FALSE(await(switcher.restore()));
    EXPECT_TRUE(saved());

    host.failRestore = false;
    auto t = host.table();
    t.acceptsPrompt = false;
    host.setTable(t);
    EXPECT_FALSE(await(switcher.restore()));
    EXPECT_TRUE(saved());
    EXPECT_EQ(host.table().adapters, pointed.adapters);

    t.acceptsPrompt = true;
    host.setTable(t);
    WindowsDnsSwitcher nextRun(host, prefs);
    await(nextRun.restoreIfDirty());
    EXPECT_FALSE(saved());
    EXPECT_EQ(host.table().adapters, original.adapters);
}

TEST_F(SwitcherTest, AnAdapterTheKeptCopyLacksIsSavedBeforeItIsPointedAndRestored) {
    ASSERT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    host.failRestore = true;
    ASSERT_FALSE(await(switcher.restore())) << "the copy of this change stays";
    host.failRestore = false;

    // Two adapters come up before the next change: one on its own servers, one
    // that already lists a forwarder address beside the user's.
    auto t = host.table();
    t.adapters.push_back(
        {.index = 31, .alias = "USB", .up = true, .ipv4 = {"4.4.4.4"}, .ipv6 = {"2001:db8::53"}});
    t.adapters.push_back(
        {.index = 32, .alias = "Dock", .up = true, .ipv4 = {"127.0.0.2", "9.9.9.9"}, .ipv6 = {}});
    host.setTable(t);
    ASSERT_EQ(await(switcher.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    EXPECT_EQ(host.adapter(31)->ipv4, QStringList{"127.0.0.1"});
    EXPECT_EQ(host.adapter(32)->ipv4, QStringList{"127.0.0.1"});
    const QString copy = prefs.values[WindowsDnsSwitcher::savedCopyKey];
    for (const char* ours : {"127.0.0.1", "::1"})
        EXPECT_FALSE(copy.contains(QString("\"") + ours + "\"")) << ours;
    EXPECT_TRUE(copy.contains("\"127.0.0.2\"")) << "we never wrote it: the user's";

    EXPECT_TRUE(await(switcher.restore()));
    auto expected = original.adapters;
    expected.push_back(
        {.index = 31, .alias = "USB", .up = true, .ipv4 = {"4.4.4.4"}, .ipv6 = {"2001:db8::53"}});
    expected.push_back(
        {.index = 32, .alias = "Dock", .up = true, .ipv4 = {"127.0.0.2", "9.9.9.9"}, .ipv6 = {}});
    EXPECT_EQ(host.table().adapters, expected);
    EXPECT_TRUE(host.rejected().isEmpty()) << host.rejected().join("|").toStdString();
}

TEST(SwitcherScripts, TheKeptCopyGainsOnlyWhatItLacks) {
    const QString saved = R"([{"AddressFamily":2,"InterfaceIndex":7,"ServerAddresses":["1.1.1.1"]},)"
                          R"({"InterfaceIndex":12,"ServerAddresses":[]}])";
    const QList<AdapterDns> now{{7, 2, {"127.0.0.1"}},
                                {7, 23, {"::1"}},
                                {12, 2, {"127.0.0.1"}},
                                {12, 23, {}},
                                {40, 2, {"127.0.0.1", "8.8.4.4"}},
                                {0, 2, {"1.2.3.4"}}};
    EXPECT_EQ(WindowsDnsSwitcher::copyWithMissing(saved, now),
              QString(R"([{"AddressFamily":2,"InterfaceIndex":7,"ServerAddresses":["1.1.1.1"]},)"
                      R"({"InterfaceIndex":12,"ServerAddresses":[]},)"
                      R"({"AddressFamily":23,"InterfaceIndex":7,"ServerAddresses":[]},)"
                      R"({"AddressFamily":2,"InterfaceIndex":40,"ServerAddresses":["8.8.4.4"]}])"));
    EXPECT_EQ(WindowsDnsSwitcher::copyWithMissing(saved, {{7, 2, {"127.0.0.1"}}}), std::nullopt);
    EXPECT_EQ(WindowsDnsSwitcher::copyWithMissing("{not json", now), std::nullopt);
}

// Answers as for a user who is not an administrator, with one adapter that
// already asks the loopback address.
void answerUnelevatedWithOneAdapter(ScriptedCommandRunner& runner) {
    runner.on("IsInRole", ScriptedCommandRunner::succeeded("no\n"));
    runner.on("Get-DnsClientServerAddress",
              ScriptedCommandRunner::succeeded(R"({"InterfaceIndex":12,"ServerAddresses":["127.0.0.1"]})"));
}

TEST(SwitcherScripts, PowerShellByItsPathEverywhereAndEveryScriptWritesUtf8) {
    ScriptedCommandRunner runner;
    answerUnelevatedWithOneAdapter(runner);
    test::MemoryDnsSettings prefs;
    const QString path = "C:\\Win'dows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
    WindowsDnsSwitcher switcher(runner, prefs, path);
    EXPECT_EQ(await(switcher.pointAt("127.0.0.1", false)), DnsSwitchOutcome::ok);

    int elevated = 0;
    for (const auto& call : runner.calls()) {
        EXPECT_EQ(call.program, path);
        EXPECT_TRUE(call.script().startsWith(powerShellUtf8Line() + "\n")) << call.script().toStdString();
        if (call.elevated) {
            // Through the consent prompt itself (its owner window comes to the
            // front), the script encoded: no second PowerShell to start it.
            ++elevated;
            EXPECT_EQ(call.arguments.mid(0, 3),
                      (QStringList{"-NoProfile", "-NonInteractive", "-EncodedCommand"}));
            EXPECT_TRUE(call.script().contains("Set-DnsClientServerAddress")) << call.script().toStdString();
        }
        EXPECT_FALSE(call.script().contains("Start-Process")) << call.script().toStdString();
    }
    EXPECT_EQ(elevated, 1);
}

// Whether `script` first sets the system's module path and imports, by full
// path, every system module whose commands it uses.
::testing::AssertionResult loadsSystemModules(const QString& script) {
    QString rest = script;
    const QString path = windows_scripts::modulePathLine() + "\n";
    if (!rest.startsWith(path))
        return ::testing::AssertionFailure() << "no module path first: " << script.left(200).toStdString();
    rest = rest.mid(path.size());
    const QStringList used = windows_scripts::modulesUsedBy(rest);
    for (const QString& m : used) {
        if (!rest.startsWith(windows_scripts::importLine(m) + "\n"))
            return ::testing::AssertionFailure() << m.toStdString() << " not imported first";
        rest = rest.mid(windows_scripts::importLine(m).size() + 1);
    }
    return ::testing::AssertionSuccess();
}

// A module of the user's own (Documents\WindowsPowerShell\Modules, a
// PSModulePath under HKCU) named like a system one must not run elevated:
// every script, and the start-up restore inside the change, loads its modules
// from the system's folder before anything else.
TEST(SwitcherScripts, EveryScriptLoadsItsModulesFromTheSystemFolderFirst) {
    ScriptedCommandRunner runner;
    answerUnelevatedWithOneAdapter(runner);
    test::MemoryDnsSettings prefs;
    WindowsDnsSwitcher switcher(runner, prefs,
                                "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(await(switcher.pointAt("127.0.0.1", false)), DnsSwitchOutcome::ok);
    await(switcher.restore());
    int elevated = 0;
    QStringList tasks;
    for (const auto& call : runner.calls()) {
        const QString script = call.script().mid(powerShellUtf8Line().size() + 1);
        EXPECT_TRUE(loadsSystemModules(script));
        elevated += call.elevated;
        const QRegularExpression task("-EncodedCommand ([A-Za-z0-9+/=]+)'");
        for (auto m = task.globalMatch(script); m.hasNext();) {
            const QByteArray bytes = QByteArray::fromBase64(m.next().captured(1).toLatin1());
            tasks << QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
        }
    }
    EXPECT_EQ(elevated, 2);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_TRUE(loadsSystemModules(tasks[0]));
}

// The simulated host refuses an elevated script that does not begin so.
TEST(SwitcherScripts, TheSimulatedHostRefusesAnElevatedScriptOnTheUsersModulePath) {
    SimulatedWindowsHost host;
    const QString bare = windows_scripts::resetAllLine();
    EXPECT_NE(await(host.runElevated(SimulatedWindowsHost::powershellPath(),
                                     WindowsDnsSwitcher::elevatedArguments(bare), std::chrono::seconds(5)))
                  .exitCode,
              0);
    EXPECT_EQ(host.rejected(), QStringList{bare});
    EXPECT_EQ(await(host.runElevated(
                        SimulatedWindowsHost::powershellPath(),
                        WindowsDnsSwitcher::elevatedArguments(windows_scripts::withSystemModules(bare)),
                        std::chrono::seconds(5)))
                  .exitCode,
              0);
    EXPECT_EQ(host.rejected().size(), 1);
}

TEST(SwitcherScripts, RestoreScriptGroupsPerAdapterAndFamily) {
    const QString saved =
        R"([{"AddressFamily":2,"InterfaceIndex":7,"ServerAddresses":["1.1.1.1","8.8.8.8"]},)"
        R"({"AddressFamily":23,"InterfaceIndex":7,"ServerAddresses":[]},)"
        R"({"AddressFamily":2,"InterfaceIndex":12,"ServerAddresses":[]}])";
    EXPECT_EQ(
        WindowsDnsSwitcher::restoreScriptFor(saved, {}),
        "Set-DnsClientServerAddress -InterfaceIndex 7 -ResetServerAddresses -ErrorAction SilentlyContinue\n"
        "Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses ('1.1.1.1','8.8.8.8') -ErrorAction "
        "SilentlyContinue\n"
        "Set-DnsClientServerAddress -InterfaceIndex 12 -ResetServerAddresses -ErrorAction SilentlyContinue\n" +
            kUnregister + "Clear-DnsClientCache");
}

TEST(SwitcherScripts, CopyOfOlderVersionWithoutFamilyStillRestores) {
    EXPECT_EQ(
        WindowsDnsSwitcher::restoreScriptFor(R"([{"InterfaceIndex":5,"ServerAddresses":["9.9.9.9"]}])", {}),
        "Set-DnsClientServerAddress -InterfaceIndex 5 -ServerAddresses ('9.9.9.9') -ErrorAction "
        "SilentlyContinue\n" +
            kUnregister + "Clear-DnsClientCache");
}

TEST(SwitcherScripts, UnreadableCopyResetsEveryActiveAdapter) {
    const QString resetAll = QString() +
                             "Get-NetAdapter | Where-Object { $_.Status -eq 'Up' } | "
                             "Set-DnsClientServerAddress -ResetServerAddresses "
                             "-ErrorAction SilentlyContinue\n" +
                             kUnregister + "Clear-DnsClientCache";
    for (const QString& saved : {QString("{not json"), QString(R"({"InterfaceIndex":5})"), QString("[1,2]"),
                                 QString(R"([{"InterfaceIndex":"x","ServerAddresses":["1.1.1.1"]}])")})
        EXPECT_EQ(WindowsDnsSwitcher::restoreScriptFor(saved, {}), resetAll) << saved.toStdString();
}

TEST(SwitcherScripts, InjectionAttemptNeverReachesTheScript) {
    const QString saved =
        R"([{"InterfaceIndex":12,"ServerAddresses":["1.1.1.1') ; Remove-Item C:\\ -Recurse ; ('"]},)"
        R"({"InterfaceIndex":"7; Stop-Computer","ServerAddresses":["8.8.8.8"]},)"
        R"({"InterfaceIndex":-3,"ServerAddresses":["8.8.8.8"]},)"
        R"({"InterfaceIndex":4.5,"ServerAddresses":["8.8.8.8"]},)"
        R"({"InterfaceIndex":7,"AddressFamily":2,"ServerAddresses":[" 9.9.9.9 ","::1","fe80::1%x'","8.8.4.4",5]},)"
        R"({"InterfaceIndex":7,"AddressFamily":23,"ServerAddresses":["FE80:0:0::1%12","2001:4860:4860:0:0:0:0:8888"]}])";
    const QString script = WindowsDnsSwitcher::restoreScriptFor(saved, {});
    EXPECT_EQ(
        script,
        "Set-DnsClientServerAddress -InterfaceIndex 12 -ResetServerAddresses -ErrorAction SilentlyContinue\n"
        "Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses "
        "('9.9.9.9','8.8.4.4','fe80::1%12','2001:4860:4860::8888') -ErrorAction SilentlyContinue\n" +
            kUnregister + "Clear-DnsClientCache");

    // And the simulated host, which understands only the known lines, runs it
    // whole on adapters that an older version pointed at the forwarder.
    auto pointed = SimulatedHostTable::demo();
    pointed.adapters[0].ipv4 = {"127.0.0.1"};
    pointed.adapters[1].ipv4 = {"127.0.0.1"};
    SimulatedWindowsHost host(pointed);
    test::MemoryDnsSettings prefs;
    prefs.values[WindowsDnsSwitcher::savedCopyKey] = saved;
    WindowsDnsSwitcher switcher(host, prefs);
    EXPECT_TRUE(await(switcher.restore()));
    EXPECT_TRUE(host.rejected().isEmpty()) << host.rejected().join("|").toStdString();
    EXPECT_EQ(host.adapter(7)->ipv4, (QStringList{"9.9.9.9", "8.8.4.4"}));
}

TEST(SwitcherScripts, EachAdapterIsPutBackOnlyWhileItListsWhatWeWrote) {
    const QString saved = R"([{"AddressFamily":2,"InterfaceIndex":7,"ServerAddresses":["1.1.1.1"]},)"
                          R"({"AddressFamily":23,"InterfaceIndex":7,"ServerAddresses":[]}])";
    EXPECT_EQ(
        WindowsDnsSwitcher::restoreScriptFor(saved, {"127.0.0.1", "::1", "not an address", "127.0.0.1"}),
        "if (@(Get-DnsClientServerAddress -InterfaceIndex 7 -ErrorAction SilentlyContinue).ServerAddresses "
        "| Where-Object { @('127.0.0.1','::1') -contains $_ }) { "
        "Set-DnsClientServerAddress -InterfaceIndex 7 -ResetServerAddresses -ErrorAction SilentlyContinue; "
        "Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses ('1.1.1.1') -ErrorAction "
        "SilentlyContinue }\n" +
            kUnregister + "Clear-DnsClientCache");
}

TEST(SwitcherScripts, SingleObjectIsAListOfOne) {
    const auto list = WindowsDnsSwitcher::parseAdapters(
        R"({"InterfaceIndex":3,"AddressFamily":2,"ServerAddresses":["1.1.1.1",""]})");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0], (AdapterDns{3, 2, {"1.1.1.1"}}));
    const auto lenient = WindowsDnsSwitcher::parseAdapters(R"([{"ServerAddresses":"x"},7])");
    ASSERT_EQ(lenient.size(), 1);
    EXPECT_EQ(lenient[0], (AdapterDns{0, 0, {}}));
}

} // namespace
} // namespace quelbor
