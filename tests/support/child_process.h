#pragma once
// A child program whose output a test reads line by line.

#include "tests/support/qt_test.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quelbor::test {

class Child {
public:
    QProcess process;
    QStringList lines;

    // The first line (from now on or already read) that matches.
    std::optional<QString> waitFor(const QRegularExpression& rx,
                                   std::chrono::milliseconds limit = std::chrono::seconds(40)) {
        std::optional<QString> hit;
        spinUntil(
            [&] {
                while (process.canReadLine())
                    lines.push_back(QString::fromUtf8(process.readLine()).trimmed());
                for (int i = _seen; i < lines.size(); ++i)
                    if (rx.match(lines[i]).hasMatch()) {
                        hit = lines[i];
                        _seen = i + 1;
                        return true;
                    }
                return process.state() == QProcess::NotRunning && !process.canReadLine();
            },
            limit);
        return hit;
    }
    // Whether the program has ended within `limit`. A program that ended while
    // waitFor spun the event loop has already delivered its finish, and
    // QProcess::waitForFinished then answers false.
    bool ended(std::chrono::milliseconds limit) {
        return process.state() == QProcess::NotRunning || process.waitForFinished(int(limit.count()));
    }
    QString transcript() { return lines.join('\n') + '\n' + process.readAllStandardError(); }

private:
    int _seen = 0;
};

// What a short-lived client program printed (both channels) and its exit code.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

// Runs a client while the event loop (and so what it talks to in this
// process) keeps going; killed at `limit`.
inline ToolRun runTool(const QString& program, const QStringList& args,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    spinUntil([&] { return p.state() == QProcess::NotRunning; }, limit);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// Makes a throwaway CA in `caDir` with `devcaScript` and starts the development
// service `program` over TLS on a free port: its base URL, or empty with what
// went wrong in `problem`.
inline QString startDevService(Child& service, const QString& devcaScript, const QString& program,
                               const QString& caDir, QString* problem, const QStringList& extraArgs = {}) {
    QProcess ca;
    ca.start(QStringLiteral("bash"), {devcaScript, caDir});
    if (!ca.waitForFinished(30000) || ca.exitCode() != 0) {
        *problem = QString::fromUtf8(ca.readAllStandardError());
        return {};
    }
    const QStringList args{QStringLiteral("--port"), QStringLiteral("0"),
                           QStringLiteral("--cert"), caDir + QStringLiteral("/server.pem"),
                           QStringLiteral("--key"),  caDir + QStringLiteral("/server-key.pem")};
    service.process.start(program, args + extraArgs);
    const auto line = service.waitFor(QRegularExpression(QStringLiteral("listening on https://")),
                                      std::chrono::seconds(30)); // a loaded machine
    if (!line) {
        *problem = service.transcript();
        return {};
    }
    return QRegularExpression(QStringLiteral("(https://\\S+)")).match(*line).captured(1);
}

} // namespace quelbor::test
