#pragma once
// The operating system's requests to end the process: SIGTERM, SIGINT and
// SIGHUP on Linux, the end of the Windows session (WM_QUERYENDSESSION and
// WM_ENDSESSION) on Windows. `onQuit` runs on the UI thread. Windows ends the
// session once the message is answered, so `onQuit` finishes its work before
// it returns.

#include <QObject>

#include <functional>
#include <memory>

namespace quelbor {

// Watches while the returned object lives.
std::unique_ptr<QObject> watchQuitRequests(std::function<void()> onQuit);

} // namespace quelbor
