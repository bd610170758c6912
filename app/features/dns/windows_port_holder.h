#pragma once
// Who holds local port 53 when the forwarder could not bind it, and what the
// user can do about it.

#include "app/platform/command_runner.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quelbor {

struct WindowsPortHolder {
    QString name; // process name as Windows reports it, without extension
    qint64 pid = 0;

    // The owner of local port 53 (TCP listener first, then UDP endpoint), or
    // nothing when there is none or it cannot be found. Never throws.
    static QCoro::Task<std::optional<WindowsPortHolder>> forPort(CommandRunner& runner);
    static QCoro::Task<std::optional<WindowsPortHolder>> forPort(CommandRunner& runner, QString powerShell);

    // The script's output: one compact JSON object {"pid": n, "name": "..."};
    // empty output means nobody holds the port. `error` says why not, if set.
    static std::optional<WindowsPortHolder> parse(const QString& output, QString* error = nullptr);

    static const QString& script();

    bool isOurself() const;        // another copy of this application
    bool isWindowsService() const; // svchost: in practice Internet Connection Sharing
    QString advice() const;        // Persian advice for the user

    bool operator==(const WindowsPortHolder&) const = default;
};

} // namespace quelbor
