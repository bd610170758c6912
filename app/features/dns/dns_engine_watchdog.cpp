// While connected: the latency probe, the check that the service still lists
// this device (every watchInterval, and at once after a run of refusals by the
// resolver) and the one renewal of a withdrawn resolver address.
#include "app/features/dns/dns_engine.h"

#include "app/core/deadline.h"
#include "app/core/detached.h"
#include "app/net/api_exception.h"

#include <QDebug>
#include <QPointer>

namespace quelbor {

void DnsEngine::_countRefusals(const TunnelEvent& e) {
    const auto now = _deps.clock();
    if (!_refusals || e.answered > _refusals->answered || e.refused < _refusals->refused) {
        _refusals = RefusalRun{e.answered, e.refused, now};
        return;
    }
    const std::int64_t refused = e.refused - _refusals->refused;
    if (refused < _deps.refusalRun || now - _refusals->since < _deps.refusalSpan)
        return;
    _refusals = RefusalRun{e.answered, e.refused, now};
    if (!_watchedDeviceId || _checking)
        return;
    qDebug().noquote() << QStringLiteral("enrollment watchdog: the resolver refused %1 exchanges in a row, "
                                         "checking now")
                              .arg(refused);
    runDetached(checkStillEnrolled(), "enrollment watchdog");
}

void DnsEngine::_startPinging(QHostAddress address, quint16 port) {
    _pingTarget = address;
    _pingPort = port;
    _pingTimer.start();
    runDetached(_ping(), "dns engine ping");
}

QCoro::Task<> DnsEngine::_ping() {
    if (!_pingTarget || _state.phase != ConnectionPhase::connected)
        co_return;
    QPointer<DnsEngine> self(this);
    const QHostAddress target = *_pingTarget;
    const std::optional<Latency> latency = co_await _deps.measureLatency(target, _pingPort);
    if (!self || _disposed || _state.phase != ConnectionPhase::connected)
        co_return;
    _silence.probe(latency.has_value(), _deps.clock());
    EngineState next =
        latency ? _state.copyWith({.latency = *latency}) : _state.copyWith({.clearLatency = true});
    _judgeSilence(next);
    _setState(next);
    _restUnlessSilent();
}

void DnsEngine::_judgeSilence(EngineState& next) {
    const bool held = _tunnel && _tunnel->holdingWindows();
    const QString line =
        held ? engine_texts::resolverSilentHeldNotice() : engine_texts::resolverSilentNotice();
    QStringList lines = next.notice ? next.notice->split(QLatin1Char('\n')) : QStringList();
    lines.removeAll(engine_texts::resolverSilentNotice());
    lines.removeAll(engine_texts::resolverSilentHeldNotice());
    next.resolverSilent = next.phase == ConnectionPhase::connected && _silence.silent();
    if (next.resolverSilent) {
        if (!_state.resolverSilent)
            qDebug().noquote() << "dns engine: the resolver has answered nothing for a while";
        lines.prepend(line);
    } else if (_state.resolverSilent) {
        qDebug().noquote() << "dns engine: the resolver answers again";
    }
    next.notice = lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(QLatin1Char('\n')));
}

void DnsEngine::_startWatching(std::int64_t deviceId) {
    _watchedDeviceId = deviceId;
    _watchTimer.start();
}

QCoro::Task<> DnsEngine::checkStillEnrolled() {
    if (_checking)
        co_return; // the check under way gives the verdict
    QPointer<DnsEngine> self(this);
    _checking = true;
    std::exception_ptr failure;
    try {
        co_await _checkStillEnrolled();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _checking = false;
    emit enrollmentChecked();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DnsEngine::_checkStillEnrolled() {
    if (!_watchedDeviceId || _state.phase != ConnectionPhase::connected)
        co_return;
    QPointer<DnsEngine> self(this);
    const std::int64_t watched = *_watchedDeviceId;
    std::optional<DeviceRoster> roster;
    try {
        roster = co_await withDeadline(holding(_deps.devices, _deps.devices->list()),
                                       _deps.enrollmentDeadline, "device list");
    } catch (const ApiException& e) {
        qDebug().noquote() << "enrollment watchdog: " + e.message();
    } catch (const DeadlineExceeded& e) {
        qDebug().noquote() << "enrollment watchdog: " + QString::fromUtf8(e.what());
    }
    if (!self || _disposed || !roster || _state.phase != ConnectionPhase::connected)
        co_return;
    const Device* mine = nullptr;
    for (const auto& d : roster->items)
        if (d.id == watched)
            mine = &d;
    // A verdict that ends the connection leaves a held one held (its restore was
    // declined): the verdict joins its notice, and no new address is asked for.
    if (!mine) {
        co_await disconnect();
        if (!self || _disposed)
            co_return;
        _fail(EngineState::failure(EngineFault::tokenRejected, engine_texts::signedOutByAnotherDevice()));
        co_return;
    }
    if (mine->hasToken)
        co_return;
    if (!_retried) {
        co_await disconnect();
        if (!self || _disposed || (_tunnel && _tunnel->holdingWindows()))
            co_return;
        co_await _rotateAndRetry();
        co_return;
    }
    // Revoked again after the one renewal: every query would fail, so say so.
    co_await disconnect();
    if (!self || _disposed)
        co_return;
    _fail(EngineState::failure(EngineFault::notEnrolled, engine_texts::noFreshAddress()));
}

QCoro::Task<> DnsEngine::_rotateAndRetry() {
    _retried = true;
    QPointer<DnsEngine> self(this);
    const quint64 mine = _generation;
    std::optional<QString> failure;
    try {
        co_await withDeadline(holding(_deps.enrollment, _deps.enrollment->rotate()), _deps.enrollmentDeadline,
                              "rotation");
    } catch (const EnrollmentFailure& f) {
        failure = f.message();
    } catch (const std::exception& e) {
        qDebug().noquote() << "dns engine: rotation failed: " + QString::fromUtf8(e.what());
        failure = engine_texts::noFreshAddress();
    }
    if (!self || !_current(mine))
        co_return;
    if (failure) {
        _fail(EngineState::failure(EngineFault::notEnrolled, *failure));
        co_return;
    }
    co_await _connect();
}

void DnsEngine::_stopMonitors() {
    _refusals.reset();
    _pingTimer.stop();
    _pingTarget.reset();
    _watchTimer.stop();
    _watchedDeviceId.reset();
}

} // namespace quelbor
