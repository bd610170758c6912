// Children of the desktop application must not flash a console window, and
// PowerShell must come from the system folder, never from PATH. Elevated
// children start through the shell with an owner window (elevated_start.h).
#include "app/core/off_thread.h"
#include "app/platform/elevated_start.h"
#include "app/platform/process_command_runner.h"

#include <QProcess>

#include <windows.h>

namespace quelbor {
namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it holds a
// space, a tab or a quote (or is empty), backslashes doubled before a quote.
std::wstring quoted(const QString& argument) {
    const std::wstring a = argument.toStdWString();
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

class WindowsCommandRunner : public CommandRunner {
public:
    QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override {
        QProcess process;
        process.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* a) { a->flags |= CREATE_NO_WINDOW; });
        co_return co_await runProcess(process, std::move(program), std::move(arguments), timeout);
    }

    QCoro::Task<CommandResult> runElevated(QString program, QStringList arguments,
                                           std::chrono::milliseconds timeout) override {
        std::wstring tail;
        for (const QString& a : arguments)
            tail += (tail.empty() ? L"" : L" ") + quoted(a);
        const std::wstring exe = program.toStdWString();
        // Made here on the UI thread, kept until the prompt is answered and the child is done.
        auto owner = std::make_shared<PromptOwner>();
        void* window = owner->handle();
        const DWORD limit = timeout.count() <= 0 || timeout.count() >= qint64(INFINITE)
                                ? INFINITE
                                : static_cast<DWORD>(timeout.count());
        // The prompt and the wait, off the UI thread.
        const std::function<CommandResult()> work = [exe, tail, window, limit] {
            CommandResult r;
            const ElevatedStart child = shellStartElevated(exe, tail, window);
            if (!child.process) {
                if (child.error == ERROR_CANCELLED) {
                    r.started = true;
                    r.exitCode = int(ERROR_CANCELLED);
                    r.errorOutput = QStringLiteral("declined");
                } else {
                    r.errorOutput = QStringLiteral("the elevated start failed (%1)").arg(child.error);
                }
                return r;
            }
            const HANDLE process = static_cast<HANDLE>(child.process);
            r.started = true;
            if (WaitForSingleObject(process, limit) != WAIT_OBJECT_0) {
                TerminateProcess(process, 1);
                r.timedOut = true;
            } else {
                DWORD code = 1;
                GetExitCodeProcess(process, &code);
                r.exitCode = int(code);
            }
            CloseHandle(process);
            return r;
        };
        const CommandResult r = co_await offThread(work);
        owner.reset();
        co_return r;
    }
};

} // namespace

std::unique_ptr<CommandRunner> makeWindowsCommandRunner() {
    return std::make_unique<WindowsCommandRunner>();
}

} // namespace quelbor
