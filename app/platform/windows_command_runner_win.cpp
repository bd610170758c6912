// Children of the desktop application must not flash a console window, and
// PowerShell must come from the system folder, never from PATH. Elevated
// children start through the shell with an owner window (elevated_start.h),
// by way of the helper's clean start, with the machine's environment only.
#include "app/core/off_thread.h"
#include "app/platform/elevated_start.h"
#include "app/platform/elevation_folder.h"
#include "app/platform/machine_environment.h"
#include "app/platform/process_command_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <windows.h>

namespace quelbor {
namespace {

std::wstring quoted(const QString& argument) {
    return commandLineArgument(argument.toStdWString());
}

bool processIsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

QProcessEnvironment machineProcessEnvironment() {
    QProcessEnvironment env;
    for (const auto& [name, value] : thisMachinesEnvironment())
        env.insert(QString::fromStdWString(name), QString::fromStdWString(value));
    return env;
}

class WindowsCommandRunner : public CommandRunner {
public:
    QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override {
        QProcess process;
        process.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* a) { a->flags |= CREATE_NO_WINDOW; });
        // Run by an elevated application, the child is elevated too: the
        // machine's environment, never the user's.
        if (processIsElevated())
            process.setProcessEnvironment(machineProcessEnvironment());
        co_return co_await runProcess(process, std::move(program), std::move(arguments), timeout);
    }

    QCoro::Task<CommandResult> runElevated(QString program, QStringList arguments,
                                           std::chrono::milliseconds timeout) override {
        // The prompt elevates the helper beside the application, which starts
        // the system's program with the machine's environment: the shell's
        // elevation would give it the user's (cmd/kestrivon-win/clean_start_win.cpp).
        const QString helper = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                                        QStringLiteral("/kestrivon-win.exe"));
        if (!QFileInfo::exists(helper)) {
            CommandResult missing;
            missing.errorOutput = QStringLiteral("the elevated start's helper is missing: ") + helper;
            co_return missing;
        }
        // As for the route: elevated only from a folder no one but the
        // administrators can change.
        if (const auto unsafe = unsafeForElevation(helper, {})) {
            CommandResult refused;
            refused.errorOutput =
                QStringLiteral("the elevated start's helper is not in a safe folder: ") + *unsafe;
            co_return refused;
        }
        std::wstring tail = L"clean-start " + quoted(QDir::toNativeSeparators(program));
        for (const QString& a : arguments)
            tail += L" " + quoted(a);
        const std::wstring exe = helper.toStdWString();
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
