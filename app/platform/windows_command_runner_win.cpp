// Children of the desktop application must not flash a console window, and
// PowerShell must come from the system folder, never from PATH.
#include "app/platform/process_command_runner.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QProcess>

#include <windows.h>

namespace quelbor {
namespace {

class WindowsCommandRunner : public CommandRunner {
public:
    QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override {
        CommandResult result;
        if (!QDir::isAbsolutePath(program)) {
            result.errorOutput = QStringLiteral("program must be given by absolute path");
            co_return result;
        }
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* a) { a->flags |= CREATE_NO_WINDOW; });
        process.start(QIODevice::ReadOnly);
        if (!co_await qCoro(process).waitForStarted(timeout)) {
            result.errorOutput = process.errorString();
            co_return result;
        }
        result.started = true;
        if (!co_await qCoro(process).waitForFinished(timeout)) {
            result.timedOut = true;
            process.kill();
            process.waitForFinished(1000);
        }
        result.output = QString::fromUtf8(process.readAllStandardOutput());
        result.errorOutput = QString::fromUtf8(process.readAllStandardError());
        if (!result.timedOut)
            result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        co_return result;
    }
};

} // namespace

std::unique_ptr<CommandRunner> makeWindowsCommandRunner() {
    return std::make_unique<WindowsCommandRunner>();
}

} // namespace quelbor
