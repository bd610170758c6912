// kestrivon-pipes-check: starts kestrivon-win.exe the way the application
// does on Windows (its own pipe pair, no console, no inherited handles) and
// checks what comes back over the pipes. Exit code 0 when every case holds.
//   kestrivon-pipes-check PATH\kestrivon-win.exe

#include <windows.h>

#include <cstdio>
#include <string>

#include "app/features/kestrivon/helper/helper_pipes.h"

using namespace quelbor;

namespace {

constexpr DWORD waitMs = 30000;

struct Overlapped {
    OVERLAPPED o{};
    Overlapped() { o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() { CloseHandle(o.hEvent); }
};

// Waits for the helper to open the pipe; false on a time-out or error.
bool connectEnd(HANDLE pipe) {
    Overlapped ov;
    if (ConnectNamedPipe(pipe, &ov.o))
        return true;
    const DWORD e = GetLastError();
    // ERROR_NO_DATA: the helper opened the pipe and already closed it again
    // (a refusing helper can be that quick).
    if (e == ERROR_PIPE_CONNECTED || e == ERROR_NO_DATA)
        return true;
    if (e != ERROR_IO_PENDING)
        return false;
    if (WaitForSingleObject(ov.o.hEvent, waitMs) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        return false;
    }
    DWORD n = 0;
    return GetOverlappedResult(pipe, &ov.o, &n, FALSE);
}

bool writeAll(HANDLE pipe, const std::string& bytes) {
    Overlapped ov;
    DWORD n = 0;
    if (!WriteFile(pipe, bytes.data(), DWORD(bytes.size()), nullptr, &ov.o) &&
        GetLastError() != ERROR_IO_PENDING)
        return false;
    return GetOverlappedResult(pipe, &ov.o, &n, TRUE) && n == bytes.size();
}

// Everything until the helper closes its end.
std::string readToEnd(HANDLE pipe) {
    std::string all;
    char buf[4096];
    for (;;) {
        Overlapped ov;
        DWORD n = 0;
        if (!ReadFile(pipe, buf, sizeof buf, nullptr, &ov.o) && GetLastError() != ERROR_IO_PENDING)
            break;
        if (WaitForSingleObject(ov.o.hEvent, waitMs) != WAIT_OBJECT_0) {
            CancelIo(pipe);
            break;
        }
        if (!GetOverlappedResult(pipe, &ov.o, &n, FALSE) || n == 0)
            break;
        all.append(buf, n);
    }
    return all;
}

std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const auto cut = t.rfind('\n');
    return cut == std::string::npos ? t : t.substr(cut + 1);
}

struct Run {
    HANDLE process = nullptr;
    HelperPipes pipes;
    ~Run() {
        closeHelperPipes(pipes);
        if (process) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
    unsigned long waitExit() {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &code);
        return code;
    }
};

// Starts the helper on a fresh pair; the helper is told serverPid serves it.
bool start(Run& run, const std::wstring& exe, const wchar_t* tag, unsigned long serverPid) {
    std::wstring name =
        std::wstring(L"kestrivon-check-") + tag + L"-" + std::to_wstring(GetCurrentProcessId());
    if (unsigned long e = createHelperPipes(name, run.pipes)) {
        std::printf("pipes: error %lu\n", e);
        return false;
    }
    // A second pipe of the same name cannot be made by anyone.
    const HANDLE again = CreateNamedPipeW(run.pipes.inName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 2,
                                          4096, 4096, 0, nullptr);
    if (again != INVALID_HANDLE_VALUE) {
        CloseHandle(again);
        std::printf("a second instance of the pipe was made\n");
        return false;
    }
    std::wstring cmd = L"\"" + exe + L"\" " + helperPipeParameters(run.pipes, serverPid);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi)) {
        std::printf("start: error %lu\n", GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    run.process = pi.hProcess;
    // The application's rule: a helper that does not open its pipes in time is stopped.
    if (!connectEnd(static_cast<HANDLE>(run.pipes.in)) || !connectEnd(static_cast<HANDLE>(run.pipes.out))) {
        std::printf("the helper did not open its pipes\n");
        return false;
    }
    return true;
}

bool check(bool ok, const char* what, const std::string& detail) {
    std::printf("%s: %s (%s)\n", ok ? "ok" : "FAILED", what, detail.c_str());
    return ok;
}

// A start line it cannot read: the failed status line arrives over the pipe.
bool statusArrives(const std::wstring& exe) {
    Run run;
    if (!start(run, exe, L"status", GetCurrentProcessId()))
        return check(false, "status line over the pipe", "no start");
    writeAll(static_cast<HANDLE>(run.pipes.in), "not a start line\n");
    const std::string got = readToEnd(static_cast<HANDLE>(run.pipes.out));
    const unsigned long code = run.waitExit();
    return check(got.find("\"state\":\"failed\"") != std::string::npos && code == 1,
                 "status line over the pipe", lastLine(got) + ", exit " + std::to_string(code));
}

// Another process of the user made the pipes first, under the names the
// helper is given (run by this check as a second process, --squat): the
// helper finds that process, not the one that started it, serving them,
// refuses and writes nothing to it.
bool squattedPipesRefused(const std::wstring& exe, const std::wstring& self) {
    const char* what = "pipes made by another process are refused";
    const std::wstring name = L"kestrivon-check-squat-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring readyName = L"Local\\" + name + L"-ready";
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    std::wstring cmd = L"\"" + self + L"\" --squat " + name;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION squatter{};
    if (!ready || !CreateProcessW(self.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &si, &squatter)) {
        if (ready)
            CloseHandle(ready);
        return check(false, what, "the second process did not start");
    }
    CloseHandle(squatter.hThread);
    const HANDLE both[2] = {ready, squatter.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, both, FALSE, waitMs);
    CloseHandle(ready);
    if (woke != WAIT_OBJECT_0) {
        TerminateProcess(squatter.hProcess, 1);
        CloseHandle(squatter.hProcess);
        return check(false, what, "the second process made no pipes");
    }
    // Started as this process would start it: told that this process serves them.
    HelperPipes names;
    names.inName = L"\\\\.\\pipe\\" + name + L"-in";
    names.outName = L"\\\\.\\pipe\\" + name + L"-out";
    std::wstring helperCmd = L"\"" + exe + L"\" " + helperPipeParameters(names, GetCurrentProcessId());
    PROCESS_INFORMATION pi{};
    DWORD code = STILL_ACTIVE;
    if (CreateProcessW(exe.c_str(), helperCmd.data(), nullptr, nullptr, FALSE,
                       DETACHED_PROCESS | CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        if (WaitForSingleObject(pi.hProcess, waitMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &code);
        else
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
    }
    DWORD got = STILL_ACTIVE;
    if (WaitForSingleObject(squatter.hProcess, waitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(squatter.hProcess, &got);
    else
        TerminateProcess(squatter.hProcess, 1);
    CloseHandle(squatter.hProcess);
    // The second process exits with the number of bytes it read.
    return check(code == helperPipesRefusedExit && got == 0, what,
                 "helper exit " + std::to_string(code) + ", second process " + std::to_string(got));
}

// --squat NAME: makes the pipe pair NAME as the application would, says so,
// and serves it until the helper is gone; exits with the bytes it read
// (98: the helper never opened the pipes).
int squat(const std::wstring& name) {
    HelperPipes pipes;
    if (createHelperPipes(name, pipes))
        return 97;
    if (const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"Local\\" + name + L"-ready").c_str())) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    int result = 98;
    if (connectEnd(static_cast<HANDLE>(pipes.in)) && connectEnd(static_cast<HANDLE>(pipes.out)))
        result = int(readToEnd(static_cast<HANDLE>(pipes.out)).size());
    closeHelperPipes(pipes);
    return result;
}

// The exit is seen before anything is read: the pipe still holds the last line.
bool lastLineAfterExit(const std::wstring& exe) {
    Run run;
    if (!start(run, exe, L"exit", GetCurrentProcessId()))
        return check(false, "last line read after the exit", "no start");
    writeAll(static_cast<HANDLE>(run.pipes.in), "{}\n");
    const unsigned long code = run.waitExit();
    const std::string last = lastLine(readToEnd(static_cast<HANDLE>(run.pipes.out)));
    return check(code == 1 && last.find("\"state\":\"failed\"") != std::string::npos,
                 "last line read after the exit", last + ", exit " + std::to_string(code));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"--squat")
        return squat(argv[2]);
    if (argc != 2) {
        std::printf("usage: kestrivon-pipes-check PATH\\kestrivon-win.exe\n");
        return 2;
    }
    const std::wstring exe = argv[1];
    bool ok = statusArrives(exe);
    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    ok = squattedPipesRefused(exe, std::wstring(self, n < 32768 ? n : 0)) && ok;
    ok = lastLineAfterExit(exe) && ok;
    return ok ? 0 : 1;
}
