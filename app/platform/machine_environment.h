#pragma once
// The environment of a program the application starts with administrator
// rights: the machine's own, never the user's. Variables under
// HKCU\Environment (and any a program of the user set in ours) can make an
// elevated program load the user's code before its first line: COR_* and
// COMPlus_* hooks load a profiler DLL into every .NET program (PowerShell
// among them), a user PATH or PSModulePath put the user's modules and programs
// first, a user TEMP is a folder the user's programs change. So the block is
// an explicit list: a few facts of the machine taken from its system-wide
// variables, the rest made from the system's own folders.
//
// Plain C++ (no Qt, no Windows headers): the route helper's Windows build,
// which makes the elevated start, compiles it too.

#include <string>
#include <utility>
#include <vector>

namespace quelbor {

using EnvironmentList = std::vector<std::pair<std::wstring, std::wstring>>;

// The system's folders, as the system gives them (GetSystemWindowsDirectory,
// GetSystemDirectory, the known folders), without a trailing separator.
struct MachineFolders {
    std::wstring windows;         // C:\Windows
    std::wstring system;          // C:\Windows\System32
    std::wstring programData;     // C:\ProgramData
    std::wstring programFiles;    // C:\Program Files
    std::wstring programFilesX86; // C:\Program Files (x86); empty when none
};

// `systemVariables`: the machine-wide variables (CreateEnvironmentBlock
// without a user, or HKLM's list); of those only the facts below are kept.
// Everything that names a folder or a program is made from `folders`.
EnvironmentList machineEnvironment(const EnvironmentList& systemVariables, const MachineFolders& folders);

// A Windows environment block: "name=value" entries sorted by name without
// regard to case, each ended by NUL, the block by one more NUL.
std::wstring environmentBlock(const EnvironmentList& variables);

// One argument as CommandLineToArgvW reads it back: quoted when it holds a
// space, a tab or a quote (or is empty), backslashes doubled before a quote.
std::wstring commandLineArgument(const std::wstring& argument);

// Whether `program` is a program of the system's folder (or below it): the
// only programs the elevated start runs.
bool isSystemProgram(const std::wstring& program, const MachineFolders& folders);

#ifdef _WIN32
// This machine's folders, and its system-wide variables (CreateEnvironmentBlock
// without a user: none of any account's own). machine_environment_win.cpp.
MachineFolders machineFolders();
EnvironmentList systemVariables();
// machineEnvironment of this machine.
EnvironmentList thisMachinesEnvironment();
#endif

} // namespace quelbor
