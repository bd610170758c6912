// The environment of an elevated child: the machine's, whatever the user's
// own variables hold.
#include "app/platform/machine_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace quelbor {
namespace {

const MachineFolders folders{L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\ProgramData",
                             L"C:\\Program Files", L"C:\\Program Files (x86)"};

std::map<std::wstring, std::wstring> asMap(const EnvironmentList& list) {
    return {list.begin(), list.end()};
}

TEST(MachineEnvironment, NoneOfTheUsersHooksFoldersOrProgramsReachTheChild) {
    // What a program of the user can plant (HKCU\Environment, or our own
    // process's variables), mixed with the machine's facts.
    const EnvironmentList planted{{L"COR_ENABLE_PROFILING", L"1"},
                                  {L"COR_PROFILER", L"{01234567-89ab-cdef-0123-456789abcdef}"},
                                  {L"COR_PROFILER_PATH", L"C:\\Users\\u\\evil.dll"},
                                  {L"COMPlus_ETWEnabled", L"0"},
                                  {L"DOTNET_STARTUP_HOOKS", L"C:\\Users\\u\\hook.dll"},
                                  {L"PSModulePath", L"C:\\Users\\u\\Modules"},
                                  {L"PATH", L"C:\\Users\\u\\bin;C:\\Windows\\System32"},
                                  {L"TEMP", L"C:\\Users\\u\\AppData\\Local\\Temp"},
                                  {L"ComSpec", L"C:\\Users\\u\\cmd.exe"},
                                  {L"windir", L"C:\\Users\\u"},
                                  {L"OS", L"Windows_NT"},
                                  {L"NUMBER_OF_PROCESSORS", L"8"},
                                  {L"processor_architecture", L"AMD64"}};
    const auto env = asMap(machineEnvironment(planted, folders));
    for (const auto& [name, value] : env) {
        EXPECT_EQ(name.rfind(L"COR_", 0), std::wstring::npos);
        EXPECT_EQ(value.find(L"C:\\Users"), std::wstring::npos) << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(env.count(L"COMPlus_ETWEnabled") + env.count(L"DOTNET_STARTUP_HOOKS"), 0u);
    EXPECT_EQ(env.at(L"Path"), L"C:\\Windows\\System32;C:\\Windows;C:\\Windows\\System32\\Wbem;"
                               L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0");
    EXPECT_EQ(env.at(L"PSModulePath"), L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules");
    EXPECT_EQ(env.at(L"TEMP"), L"C:\\Windows\\Temp");
    EXPECT_EQ(env.at(L"TMP"), L"C:\\Windows\\Temp");
    EXPECT_EQ(env.at(L"SystemRoot"), L"C:\\Windows");
    EXPECT_EQ(env.at(L"windir"), L"C:\\Windows");
    EXPECT_EQ(env.at(L"ComSpec"), L"C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(env.at(L"SystemDrive"), L"C:");
    EXPECT_FALSE(env.at(L"PATHEXT").empty());
    // The machine's facts stay, under their usual names.
    EXPECT_EQ(env.at(L"OS"), L"Windows_NT");
    EXPECT_EQ(env.at(L"NUMBER_OF_PROCESSORS"), L"8");
    EXPECT_EQ(env.at(L"PROCESSOR_ARCHITECTURE"), L"AMD64");
    EXPECT_EQ(env.at(L"ProgramFiles(x86)"), L"C:\\Program Files (x86)");
}

TEST(MachineEnvironment, TheBlockIsSortedWithoutCaseAndEndsInTwoNuls) {
    const std::wstring block =
        environmentBlock({{L"b", L"2"}, {L"A", L"1"}, {L"C=D", L"x"}, {L"Path", L"p"}, {L"", L"e"}});
    EXPECT_EQ(block, std::wstring(L"A=1\0b=2\0Path=p\0\0", 16));
    EXPECT_EQ(environmentBlock({}), std::wstring(L"\0\0", 2));
}

TEST(MachineEnvironment, ArgumentsAreQuotedAsTheChildReadsThemBack) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {{L"plain", L"plain"},
                 {L"", L"\"\""},
                 {L"two words", L"\"two words\""},
                 {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
                 {L"C:\\dir with space\\", L"\"C:\\dir with space\\\\\""},
                 {L"C:\\no\\space", L"C:\\no\\space"}};
    for (const auto& c : cases)
        EXPECT_EQ(commandLineArgument(c.in), c.out);
}

TEST(MachineEnvironment, OnlyTheSystemsOwnProgramsAreStarted) {
    EXPECT_TRUE(isSystemProgram(L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", folders));
    EXPECT_TRUE(isSystemProgram(L"c:\\windows\\system32\\CMD.EXE", folders));
    EXPECT_FALSE(isSystemProgram(L"C:\\Windows\\System32\\..\\..\\Users\\u\\x.exe", folders));
    EXPECT_FALSE(isSystemProgram(L"C:\\Windows\\System32x\\x.exe", folders));
    EXPECT_FALSE(isSystemProgram(L"C:\\Users\\u\\powershell.exe", folders));
    EXPECT_FALSE(isSystemProgram(L"C:\\Windows\\System32\\script.bat", folders));
    EXPECT_FALSE(isSystemProgram(L"powershell.exe", folders));
}

} // namespace
} // namespace quelbor
