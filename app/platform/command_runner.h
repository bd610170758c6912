#pragma once
// Runs a child program by absolute path and collects what it printed. The
// Windows implementation starts PowerShell; tests and this machine's own layer
// answer the scripts themselves.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quelbor {

struct CommandResult {
    bool started = false;  // false: the program could not be started at all
    bool timedOut = false; // killed at the time limit
    int exitCode = -1;
    QString output;      // standard output, UTF-8
    QString errorOutput; // standard error, UTF-8

    bool ok() const { return started && !timedOut && exitCode == 0; }
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                           std::chrono::milliseconds timeout) = 0;
    // Runs the program with administrator rights through the consent prompt
    // (elevated_start.h on Windows). Only its exit code comes back, 1223 when
    // the prompt was declined; its window is hidden and its output lost.
    // Where nothing can elevate, it does not start.
    virtual QCoro::Task<CommandResult> runElevated(QString program, QStringList arguments,
                                                   std::chrono::milliseconds timeout);
};

inline QCoro::Task<CommandResult> CommandRunner::runElevated(QString program, QStringList,
                                                             std::chrono::milliseconds) {
    CommandResult r;
    r.errorOutput = QStringLiteral("no consent prompt here for ") + program;
    co_return r;
}

} // namespace quelbor
