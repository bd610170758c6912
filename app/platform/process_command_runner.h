#pragma once
// CommandRunner over QProcess: starts the program by its absolute path (no
// shell, no PATH search), waits up to the time-out, kills it past that.

#include "app/platform/command_runner.h"

#include <memory>

class QProcess;

namespace quelbor {

class ProcessCommandRunner : public CommandRunner {
public:
    QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override;
};

// The Windows PowerShell of the system folder; never one found on PATH.
// `folder` empty: the system's own System32 (systemFolder()).
QString powerShellProgram(QString folder = {});

// The first line of every script: PowerShell writes its output (and localised
// error texts) as UTF-8 instead of the console's code page.
QString powerShellUtf8Line();
// The script after that line.
QString withUtf8Output(const QString& script);

// "-NoProfile", "-NonInteractive", "-Command", the script with UTF-8 output.
QStringList powerShellArguments(const QString& script);

// The one way a child runs: by absolute path, killed at the time limit (and
// when it failed to start); its output read as UTF-8. `process` may carry
// platform settings made beforehand.
QCoro::Task<CommandResult> runProcess(QProcess& process, QString program, QStringList arguments,
                                      std::chrono::milliseconds timeout);

// The runner for this platform: on Windows it starts children without a
// console window; elsewhere a plain ProcessCommandRunner.
std::unique_ptr<CommandRunner> makeSystemCommandRunner();

} // namespace quelbor
