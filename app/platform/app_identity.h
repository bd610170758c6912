#pragma once
// Who the process is to Windows' shell: the application user model id groups
// its taskbar button and attributes its notifications to the application
// rather than to its file name. Set before any window exists.

#include <QString>

namespace quelbor {

inline const QString appUserModelId = QStringLiteral("QuelborDNS.Client");

// Gives the process `id`; false when the system refused. Elsewhere it is only
// remembered.
bool setProcessAppUserModelId(const QString& id);
// The id the process has now; empty when none was set.
QString processAppUserModelId();

} // namespace quelbor
