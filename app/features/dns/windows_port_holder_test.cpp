#include "app/features/dns/windows_port_holder.h"
#include "app/platform/process_command_runner.h"
#include "app/platform/windows_scripts.h"

#include "app/platform/scripted_command_runner.h"
#include "tests/support/qt_test.h"

#include <gtest/gtest.h>

using namespace quelbor;
using quelbor::test::await;

struct PortHolderParseCase {
    const char* output;
    bool found;
    const char* name;
    qint64 pid;
    bool error; // unreadable, as opposed to "nobody holds it"
};

class PortHolderParse : public ::testing::TestWithParam<PortHolderParseCase> {};

TEST_P(PortHolderParse, ReadsTheScriptOutput) {
    const PortHolderParseCase& c = GetParam();
    QString error;
    const auto holder = WindowsPortHolder::parse(QString::fromUtf8(c.output), &error);
    ASSERT_EQ(holder.has_value(), c.found) << c.output;
    EXPECT_EQ(!error.isEmpty(), c.error) << c.output << " " << error.toStdString();
    if (holder) {
        EXPECT_EQ(holder->name, QString::fromUtf8(c.name));
        EXPECT_EQ(holder->pid, c.pid);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortHolderParse,
    ::testing::Values(PortHolderParseCase{R"({"name":"svchost","pid":4120})", true, "svchost", 4120, false},
                      PortHolderParseCase{"  \r\n{\"pid\":77,\"name\":\"dnscrypt-proxy\"}\r\n", true,
                                          "dnscrypt-proxy", 77, false},
                      PortHolderParseCase{R"({"pid":12.9,"name":"acrylic"})", true, "acrylic", 12, false},
                      PortHolderParseCase{"", false, "", 0, false},
                      PortHolderParseCase{"   \r\n", false, "", 0, false},
                      PortHolderParseCase{R"({"pid":"12","name":"x"})", false, "", 0, true},
                      PortHolderParseCase{R"({"pid":12,"name":""})", false, "", 0, true},
                      PortHolderParseCase{R"({"pid":12})", false, "", 0, true},
                      PortHolderParseCase{R"([1,2])", false, "", 0, true},
                      PortHolderParseCase{"WARNING: something", false, "", 0, true}));

TEST(PortHolder, RunsTheSevenLineScriptThroughPowerShell) {
    ScriptedCommandRunner runner;
    runner.enqueue(ScriptedCommandRunner::succeeded(R"({"pid":4120,"name":"svchost"})"));
    const auto holder = await(
        WindowsPortHolder::forPort(runner, "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
    ASSERT_TRUE(holder);
    EXPECT_EQ(*holder, (WindowsPortHolder{"svchost", 4120}));
    ASSERT_EQ(runner.calls().size(), 1);
    const auto& call = runner.calls()[0];
    EXPECT_EQ(call.program, "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(call.arguments.mid(0, 3), (QStringList{"-NoProfile", "-NonInteractive", "-Command"}));
    EXPECT_EQ(call.timeout, std::chrono::seconds(6));
    // The output in UTF-8 first, the system's module path and the import of
    // its one module from there, then the script's seven lines.
    QStringList lines = call.script().split('\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.takeFirst(), powerShellUtf8Line());
    EXPECT_EQ(lines.takeFirst(), windows_scripts::modulePathLine());
    EXPECT_EQ(lines.takeFirst(), windows_scripts::importLine("NetTCPIP"));
    EXPECT_EQ(lines[0], "$ErrorActionPreference = 'SilentlyContinue'");
    // TCP listener first, the UDP endpoint only when there is none.
    EXPECT_TRUE(lines[1].contains("Get-NetTCPConnection -LocalPort 53 -State Listen"));
    EXPECT_TRUE(lines[2].contains("Get-NetUDPEndpoint -LocalPort 53"));
    EXPECT_EQ(
        lines[6],
        "[Console]::Out.WriteLine((ConvertTo-Json -Compress @{ pid = $owner; name = $p.ProcessName }))");
}

TEST(PortHolder, FailuresGiveNothing) {
    for (const CommandResult& r :
         {ScriptedCommandRunner::notStarted(), ScriptedCommandRunner::timedOutResult(),
          ScriptedCommandRunner::succeeded("garbage"), ScriptedCommandRunner::succeeded("")}) {
        ScriptedCommandRunner runner;
        runner.enqueue(r);
        EXPECT_FALSE(await(WindowsPortHolder::forPort(runner)));
    }
    ScriptedCommandRunner slow;
    slow.setDelay(std::chrono::seconds(60));
    EXPECT_FALSE(await(WindowsPortHolder::forPort(slow))); // the runner's 6 s time-out
}

TEST(PortHolder, TellsWhoItIs) {
    EXPECT_TRUE((WindowsPortHolder{"QuelborDNS", 1}).isOurself());
    EXPECT_TRUE((WindowsPortHolder{"quelbor_dns", 1}).isOurself());
    EXPECT_FALSE((WindowsPortHolder{"svchost", 1}).isOurself());
    EXPECT_TRUE((WindowsPortHolder{"SvcHost", 1}).isWindowsService());
    EXPECT_FALSE((WindowsPortHolder{"svchost2", 1}).isWindowsService());
}

TEST(PortHolder, Advice) {
    EXPECT_EQ(
        (WindowsPortHolder{"QUELBOR", 6123}).advice(),
        QString::fromUtf8(
            "یک نسخهٔ دیگر از همین برنامه (شمارهٔ 6123) هنوز در حال اجراست و پورت DNS را نگه داشته است. "
            "آن را از Task Manager ببندید یا کامپیوتر را یک بار راه‌اندازی مجدد کنید."));
    EXPECT_EQ(
        (WindowsPortHolder{"svchost", 4}).advice(),
        QString::fromUtf8("پورت DNS در اختیار سرویس اشتراک اتصال اینترنت ویندوز (Internet Connection "
                          "Sharing) است. اگر Mobile hotspot روشن است آن را خاموش کنید و دوباره تلاش کنید."));
    EXPECT_EQ((WindowsPortHolder{"dnscrypt-proxy", 4}).advice(),
              QString::fromUtf8(
                  "پورت DNS در اختیار «dnscrypt-proxy» است. آن برنامه را ببندید و دوباره تلاش کنید."));
}
