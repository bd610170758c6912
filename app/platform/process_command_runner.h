#pragma once
// CommandRunner over QProcess: starts the program by its absolute path (no
// shell, no PATH search), waits up to the time-out, kills it past that.

#include "app/platform/command_runner.h"

#include <memory>

namespace quelbor {

class ProcessCommandRunner : public CommandRunner {
public:
    QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override;
};

// The Windows PowerShell of the system folder; never one found on PATH.
// `systemRoot` empty: the SystemRoot environment variable, else C:\Windows.
QString powerShellProgram(QString systemRoot = {});

// "-NoProfile", "-NonInteractive", "-Command", script.
QStringList powerShellArguments(const QString& script);

// The runner for this platform: on Windows it starts children without a
// console window; elsewhere a plain ProcessCommandRunner.
std::unique_ptr<CommandRunner> makeSystemCommandRunner();

} // namespace quelbor
