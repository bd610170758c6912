// Children of the desktop application must not flash a console window, and
// PowerShell must come from the system folder, never from PATH.
#include "app/platform/process_command_runner.h"

#include <QProcess>

#include <windows.h>

namespace quelbor {
namespace {

class WindowsCommandRunner : public CommandRunner {
public:
    QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override {
        QProcess process;
        process.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* a) { a->flags |= CREATE_NO_WINDOW; });
        co_return co_await runProcess(process, std::move(program), std::move(arguments), timeout);
    }
};

} // namespace

std::unique_ptr<CommandRunner> makeWindowsCommandRunner() {
    return std::make_unique<WindowsCommandRunner>();
}

} // namespace quelbor
