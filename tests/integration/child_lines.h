#pragma once
// A child process whose output the integration tests read line by line.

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
    QString transcript() { return lines.join('\n') + '\n' + process.readAllStandardError(); }

private:
    int _seen = 0;
};

} // namespace quelbor::test
