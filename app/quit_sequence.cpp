#include "app/quit_sequence.h"

#include "app/core/detached.h"
#include "app/features/dns/dns_engine.h"
#include "app/platform/quit_requests.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>

namespace quelbor {

QuitSequence::QuitSequence(ProviderScope& scope, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent)
    , _scope(scope)
    , _limit(limit) {}

QuitSequence::~QuitSequence() = default;

void QuitSequence::install() {
    // aboutToQuit comes after the main loop has ended, whatever ended it (the
    // last window closed, the tray's quit); a nested loop still runs there.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QuitSequence::runBlocking);
    QuitRequestHooks hooks;
    hooks.onQuit = [this] {
        // The session ends: no time is left for a consent prompt.
        _sessionEnding = true;
        emit _recheck();
        runBlocking();
        QCoreApplication::quit();
    };
    hooks.busy = [this] {
        if (_finished || !_scope.contains(dnsEngineProvider))
            return false;
        const auto phase = _scope.read(dnsEngineProvider).state().phase;
        return phase != ConnectionPhase::off && phase != ConnectionPhase::failed;
    };
    _requests = watchQuitRequests(std::move(hooks));
}

bool QuitSequence::_mayEnd(const DnsEngine& engine) const {
    return _sessionEnding || !engine.windowsStillOurs();
}

void QuitSequence::_finish() {
    _running = false;
    _finished = true;
    qDebug().noquote() << "quit: disconnected";
    emit done();
}

void QuitSequence::runBlocking() {
    if (_finished)
        return;
    QEventLoop loop;
    connect(this, &QuitSequence::done, &loop, &QEventLoop::quit);
    if (!_running) {
        _running = true;
        // An engine never made has changed nothing.
        std::shared_ptr<DnsEngine> engine =
            _scope.contains(dnsEngineProvider) ? _scope.get(dnsEngineProvider) : nullptr;
        if (!engine) {
            _finished = true;
            return;
        }
        qDebug().noquote() << "quit: disconnecting before the end";
        // Each new state of the engine (a press in the window or the tray) is a
        // chance to end.
        connect(engine.get(), &DnsEngine::stateChanged, this, &QuitSequence::_recheck);
        runDetached(
            [](std::shared_ptr<DnsEngine> e, std::chrono::milliseconds limit,
               QPointer<QuitSequence> self) -> QCoro::Task<> {
                try {
                    co_await e->shutdownForQuit(limit);
                } catch (...) {
                    if (self)
                        self->_finish();
                    throw;
                }
                bool told = false;
                while (self && !self->_mayEnd(*e)) {
                    if (!told) {
                        qDebug().noquote()
                            << "quit: the DNS settings are still ours; the application stays until they "
                               "are put back";
                        told = true;
                        emit self->staying();
                    }
                    co_await qCoro(self.data(), &QuitSequence::_recheck);
                }
                if (self)
                    self->_finish();
            }(engine, _limit, QPointer<QuitSequence>(this)),
            "quit");
    }
    if (!_finished)
        loop.exec();
}

} // namespace quelbor
