// The ways out of a connection: disconnect, sign-out and quit, the start-up
// restore of a change a crash left, and the held state while Windows still
// points at a forwarder of ours.
#include "app/features/dns/dns_engine.h"

#include "app/core/async_completion.h"
#include "app/core/deadline.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

namespace quelbor {

QCoro::Task<> DnsEngine::_adopt() {
    QPointer<DnsEngine> self(this);
    WindowsTunnel& tunnel = _tunnelFor();
    try {
        co_await tunnel.recover();
    } catch (const std::exception& e) {
        qDebug().noquote() << "windows dns: recovery failed: " + QString::fromUtf8(e.what());
    }
    if (!self || _disposed)
        co_return;
    if (tunnel.holdingWindows()) {
        // The start-up restore was declined or failed: Windows still points at
        // the last run's address. A forwarder with the stored enrollment answers
        // there until the next press or start puts the settings back.
        const auto stored = co_await _deps.enrollment->readCached();
        if (!self || _disposed)
            co_return;
        _silence.startAt(_deps.clock()); // a forwarder of its own
        if (stored)
            _setState(_state.copyWith({.dohHost = QUrl(stored->dohUrl).host()}));
        std::optional<QString> url;
        if (stored)
            url = stored->dohUrl;
        try {
            co_await tunnel.hold(url);
        } catch (const std::exception& e) {
            qDebug().noquote() << "windows dns: no forwarder after the declined restore: " +
                                      QString::fromUtf8(e.what());
        }
        if (!self || _disposed)
            co_return;
        _adopted = true;
        emit adoptionDone();
        co_return;
    }
    const TunnelEvent snap = tunnel.snapshot();
    if (snap.running) {
        const auto cached = co_await _deps.enrollment->readCached();
        if (!self || _disposed)
            co_return;
        EngineState next = _state.copyWith({.phase = ConnectionPhase::connected,
                                            .connectedAt = QDateTime::currentDateTime(),
                                            .queriesAnswered = snap.answered,
                                            .queriesBlocked = snap.failed,
                                            .kestrivon = snap.kestrivon,
                                            .kestrivonUp = snap.kestrivonUp,
                                            .clearFault = true});
        if (cached)
            next.dohHost = QUrl(cached->dohUrl).host();
        _setState(next);
        if (cached) {
            _startWatching(cached->deviceId);
            const auto addresses = co_await _resolveBootstrap(QUrl(cached->dohUrl).host());
            if (!self || _disposed)
                co_return;
            if (!addresses.isEmpty())
                _startPinging(addresses.first(), dohPort(cached->dohUrl));
        }
    }
    _adopted = true;
    emit adoptionDone();
    if (!snap.running && _deps.connectOnLaunch && _deps.connectOnLaunch())
        co_await connect();
}

void DnsEngine::_showHeld(const std::optional<QString>& notice, std::int64_t answered, std::int64_t failed) {
    EngineState next = _state.copyWith({.phase = ConnectionPhase::connected,
                                        .queriesAnswered = answered,
                                        .queriesBlocked = failed,
                                        .kestrivon = false,
                                        .kestrivonUp = false,
                                        .clearFault = true,
                                        .clearLatency = true});
    next.notice = notice;
    _setConnected(std::move(next));
}

void DnsEngine::_fail(EngineState failure) {
    if (_tunnel && _tunnel->holdingWindows()) {
        const QString why = _tunnel->heldNotice();
        if (_tunnel->answering()) {
            const TunnelEvent now = _tunnel->snapshot();
            const QString also = failure.advice.value_or(QString());
            _showHeld(also.isEmpty() || why.contains(also) ? why : why + QLatin1Char('\n') + also,
                      now.answered, now.failed);
            return;
        }
        failure.notice = why;
    }
    _setState(std::move(failure));
}

QCoro::Task<> DnsEngine::disconnect() {
    const quint64 mine = ++_generation;
    _busy = false;
    _starting = false;
    QPointer<DnsEngine> self(this);
    _stopMonitors();
    std::optional<QString> unsaved;
    if (_tunnel) {
        _setState(_state.copyWith(
            {.phase = ConnectionPhase::stopping, .resolverSilent = false, .clearFault = true}));
        try {
            co_await _tunnel->stop();
        } catch (const std::exception& e) {
            unsaved = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
    }
    if (!_current(mine))
        co_return; // a newer request took over
    if (_tunnel && _tunnel->holdingWindows())
        co_return; // the tunnel's event has said that Windows still points at us, and why
    if (unsaved) {
        qDebug().noquote() << "dns engine: disconnect ended with an error: " + *unsaved;
        _setState(EngineState::failure(EngineFault::unknown, engine_texts::settingsNotSaved()));
        co_return;
    }
    _setState(EngineState::initial());
}

QCoro::Task<> DnsEngine::shutdownForSignOut() {
    QPointer<DnsEngine> self(this);
    co_await disconnect();
    if (!self)
        co_return;
    co_await _deps.enrollment->forget();
    if (!self)
        co_return;
    co_await _deps.starter->forget();
}

QCoro::Task<> DnsEngine::shutdownForQuit(std::chrono::milliseconds limit) {
    QPointer<DnsEngine> self(this);
    const bool done = co_await finishesWithin(disconnect(), limit);
    if (done || !self || !_tunnel)
        co_return;
    if (_tunnel->restoring()) {
        qDebug().noquote() << "windows dns: waiting for the restore to finish before quitting";
        co_await _tunnel->settle();
    }
}

} // namespace quelbor
