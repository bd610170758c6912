#include "app/platform/process_command_runner.h"

#include "app/platform/system_folder.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace quelbor {

#ifdef Q_OS_WIN
std::unique_ptr<CommandRunner> makeWindowsCommandRunner(); // windows_command_runner_win.cpp
#endif

QCoro::Task<CommandResult> runProcess(QProcess& process, QString program, QStringList arguments,
                                      std::chrono::milliseconds timeout) {
    CommandResult result;
    if (!QDir::isAbsolutePath(program)) {
        result.errorOutput = QStringLiteral("program must be given by absolute path");
        co_return result;
    }
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadOnly);
    if (!co_await qCoro(process).waitForStarted(timeout)) {
        result.errorOutput = process.errorString();
        process.kill();
        co_return result;
    }
    result.started = true;
    if (!co_await qCoro(process).waitForFinished(timeout)) {
        result.timedOut = true;
        process.kill();
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(1000));
    }
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errorOutput = QString::fromUtf8(process.readAllStandardError());
    if (!result.timedOut)
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    co_return result;
}

QCoro::Task<CommandResult> ProcessCommandRunner::run(QString program, QStringList arguments,
                                                     std::chrono::milliseconds timeout) {
    QProcess process;
    co_return co_await runProcess(process, std::move(program), std::move(arguments), timeout);
}

QString powerShellProgram(QString folder) {
    if (folder.isEmpty())
        folder = systemFolder();
    while (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QStringLiteral("\\WindowsPowerShell\\v1.0\\powershell.exe");
}

QString powerShellUtf8Line() {
    return QStringLiteral("[Console]::OutputEncoding = [System.Text.Encoding]::UTF8");
}

QString withUtf8Output(const QString& script) {
    return powerShellUtf8Line() + QLatin1Char('\n') + script;
}

QStringList powerShellArguments(const QString& script) {
    return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
            withUtf8Output(script)};
}

std::unique_ptr<CommandRunner> makeSystemCommandRunner() {
#ifdef Q_OS_WIN
    return makeWindowsCommandRunner();
#else
    return std::make_unique<ProcessCommandRunner>();
#endif
}

} // namespace quelbor
