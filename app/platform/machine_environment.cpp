#include "app/platform/machine_environment.h"

#include <algorithm>
#include <cwctype>

namespace quelbor {

namespace {

std::wstring lower(std::wstring s) {
    for (wchar_t& c : s)
        c = wchar_t(std::towlower(c));
    return s;
}

// Facts of the machine, kept from its own variables when it has them.
const wchar_t* const machineFacts[] = {L"OS",
                                       L"NUMBER_OF_PROCESSORS",
                                       L"PROCESSOR_ARCHITECTURE",
                                       L"PROCESSOR_IDENTIFIER",
                                       L"PROCESSOR_LEVEL",
                                       L"PROCESSOR_REVISION",
                                       L"COMPUTERNAME",
                                       L"SystemDrive"};

bool sameName(const std::wstring& a, const std::wstring& b) {
    return lower(a) == lower(b);
}

} // namespace

EnvironmentList machineEnvironment(const EnvironmentList& systemVariables, const MachineFolders& folders) {
    EnvironmentList out;
    for (const wchar_t* fact : machineFacts)
        for (const auto& [name, value] : systemVariables)
            if (sameName(name, fact) && !value.empty()) {
                out.emplace_back(fact, value);
                break;
            }
    const std::wstring& w = folders.windows;
    const std::wstring& s = folders.system;
    if (std::none_of(out.begin(), out.end(), [](const auto& v) { return v.first == L"SystemDrive"; }) &&
        w.size() >= 2 && w[1] == L':')
        out.emplace_back(L"SystemDrive", w.substr(0, 2));
    out.emplace_back(L"SystemRoot", w);
    out.emplace_back(L"windir", w);
    out.emplace_back(L"ComSpec", s + L"\\cmd.exe");
    out.emplace_back(L"PATHEXT", L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
    out.emplace_back(L"Path", s + L";" + w + L";" + s + L"\\Wbem;" + s + L"\\WindowsPowerShell\\v1.0");
    out.emplace_back(L"PSModulePath", s + L"\\WindowsPowerShell\\v1.0\\Modules");
    out.emplace_back(L"TEMP", w + L"\\Temp");
    out.emplace_back(L"TMP", w + L"\\Temp");
    if (!folders.programData.empty()) {
        out.emplace_back(L"ProgramData", folders.programData);
        out.emplace_back(L"ALLUSERSPROFILE", folders.programData);
    }
    if (!folders.programFiles.empty()) {
        out.emplace_back(L"ProgramFiles", folders.programFiles);
        out.emplace_back(L"ProgramW6432", folders.programFiles);
        out.emplace_back(L"CommonProgramFiles", folders.programFiles + L"\\Common Files");
        out.emplace_back(L"CommonProgramW6432", folders.programFiles + L"\\Common Files");
    }
    if (!folders.programFilesX86.empty()) {
        out.emplace_back(L"ProgramFiles(x86)", folders.programFilesX86);
        out.emplace_back(L"CommonProgramFiles(x86)", folders.programFilesX86 + L"\\Common Files");
    }
    return out;
}

std::wstring environmentBlock(const EnvironmentList& variables) {
    EnvironmentList sorted = variables;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
    std::wstring block;
    for (const auto& [name, value] : sorted) {
        // A name with '=' or NUL, or a value with NUL, would make other entries.
        if (name.empty() || name.find_first_of(std::wstring(L"=\0", 2)) != std::wstring::npos ||
            value.find(L'\0') != std::wstring::npos)
            continue;
        block += name + L'=' + value;
        block += L'\0';
    }
    if (block.empty())
        block += L'\0';
    block += L'\0';
    return block;
}

std::wstring commandLineArgument(const std::wstring& a) {
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos)
        return a;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : a) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

bool isSystemProgram(const std::wstring& program, const MachineFolders& folders) {
    if (folders.system.empty() || program.find(L"..") != std::wstring::npos ||
        program.find(L'/') != std::wstring::npos)
        return false;
    const std::wstring prefix = lower(folders.system) + L'\\';
    const std::wstring p = lower(program);
    return p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 && p.size() > 4 &&
           p.compare(p.size() - 4, 4, L".exe") == 0;
}

} // namespace quelbor
