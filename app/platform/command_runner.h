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
};

} // namespace quelbor
