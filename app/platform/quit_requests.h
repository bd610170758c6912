#pragma once
// The operating system's requests to end the process: SIGTERM, SIGINT and
// SIGHUP on Linux, the end of the Windows session on Windows (a hidden window
// of its own receives it, also when the application has no window: a start
// with "--minimised"; SessionEndPolicy decides the answers). `onQuit` runs on
// the UI thread. Windows ends the session once the message is answered, so
// `onQuit` finishes its work before it returns.

#include <QObject>

#include <functional>
#include <memory>

namespace quelbor {

struct QuitRequestHooks {
    std::function<void()> onQuit;
    // Whether an end now would leave the system changed (connected): Windows
    // is then told why the application holds up the end while it cleans up.
    std::function<bool()> busy;
};

// Watches while the returned object lives.
std::unique_ptr<QObject> watchQuitRequests(QuitRequestHooks hooks);

} // namespace quelbor
