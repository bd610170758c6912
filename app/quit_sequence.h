#pragma once
// What every deliberate end of the process runs before it exits: the window's
// close, the application's quit, the system's quit requests. While connected,
// the engine disconnects within its time limit and Windows' DNS settings are
// put back; a restore that has started by then is waited for.

#include "app/core/provider.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace quelbor {

class QuitSequence : public QObject {
    Q_OBJECT
public:
    explicit QuitSequence(ProviderScope& scope, std::chrono::milliseconds limit = std::chrono::seconds(8),
                          QObject* parent = nullptr);
    ~QuitSequence() override;

    // Runs the shutdown once and returns when it has ended; the event loop
    // keeps running meanwhile. Later calls return at once (or when the first
    // one ends).
    void runBlocking();
    bool finished() const { return _finished; }

    // Every deliberate end: the application's quit and the system's requests.
    void install();

signals:
    void done();

private:
    void _finish();

    ProviderScope& _scope;
    std::chrono::milliseconds _limit;
    bool _running = false;
    bool _finished = false;
    std::unique_ptr<QObject> _requests;
};

} // namespace quelbor
