#pragma once
// The Windows system folder (System32), from the system itself: SystemRoot is
// an environment variable the user may change, so programs run by their
// absolute path are never looked up through it.

#include <QString>

namespace quelbor {

// "C:\Windows\System32" or wherever Windows is installed, without a trailing
// separator. Elsewhere (tests, the simulated host) the usual place.
QString systemFolder();

// `file` inside the system folder.
QString systemFolderFile(const QString& file);

} // namespace quelbor
