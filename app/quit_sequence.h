#pragma once
// What every deliberate end of the process runs before it exits: the window's
// close, the application's quit, the system's quit requests. While connected,
// the engine disconnects within its time limit and Windows' DNS settings are
// put back; a restore that has started by then is waited for. A restore that
// could not be done (the consent prompt declined) keeps the process: its
// forwarder answers where Windows points, the window comes back (staying()) in
// the held state with its notice, and the end comes once Windows has its own
// settings back. The end of the session (the system's requests) ends it as
// before: the start-up restore puts the settings back at the next start.

#include "app/core/provider.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace quelbor {

class DnsEngine;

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
    // A quit whose restore could not be done: the process stays for now.
    void staying();
    void _recheck();

private:
    void _finish();
    bool _mayEnd(const DnsEngine& engine) const;

    ProviderScope& _scope;
    std::chrono::milliseconds _limit;
    bool _running = false;
    bool _finished = false;
    bool _sessionEnding = false;
    std::unique_ptr<QObject> _requests;
};

} // namespace quelbor
