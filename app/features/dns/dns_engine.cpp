#include "app/features/dns/dns_engine.h"

#include "app/core/detached.h"
#include "app/features/dns/latency_probe.h"

#include <QDebug>
#include <QUrl>

namespace quelbor {

using namespace std::chrono_literals;

namespace engine_texts {
QString signedOutNotice(const QStringList& labels) {
    return QStringLiteral("چون پلن شما محدود است، ") + labels.join(QStringLiteral("، ")) +
           QStringLiteral(" از حساب خارج شد تا این دستگاه بتواند وصل شود.");
}
QString routeNotPrepared() {
    return QStringLiteral("مسیر ویژه آماده نشد؛ فعلاً فقط DNS وصل شد.");
}
QString routeDidNotStart() {
    return QStringLiteral("مسیر ویژه بالا نیامد؛ DNS وصل است.");
}
QString noFreshAddress() {
    return QStringLiteral("صدور نشانی تازه ممکن نشد.");
}
QString settingsNotSaved() {
    return QStringLiteral(
        "تنظیمات DNS ویندوز برگشت، اما تنظیمات برنامه ذخیره نشد. اگر دوباره پیش آمد، جای خالی دیسک را بررسی کنید.");
}
} // namespace engine_texts

quint16 dohPort(const QString& dohUrl) {
    const int port = QUrl(dohUrl).port(443);
    return port > 0 && port <= 65535 ? static_cast<quint16>(port) : quint16(443);
}

DnsEngine::DnsEngine(DnsEngineDeps deps, QObject* parent)
    : QObject(parent)
    , _deps(std::move(deps)) {
    if (!_deps.lookupHost)
        _deps.lookupHost = [](QString host) { return systemHostLookup(host, 5s); };
    if (!_deps.clock)
        _deps.clock = [] { return std::chrono::steady_clock::now(); };
    if (!_deps.measureLatency)
        _deps.measureLatency = [](QHostAddress a, quint16 port) {
            return LatencyProbe{.port = port}.measure(a);
        };
    if (!_deps.starter)
        _deps.starter = std::make_shared<KestrivonStarter>();
    if (!_deps.tunnel.kestrivon)
        _deps.tunnel.kestrivon = std::make_shared<WindowsKestrivon>();
    _pingTimer.setInterval(_deps.pingInterval);
    QObject::connect(&_pingTimer, &QTimer::timeout, this,
                     [this] { runDetached(_ping(), "dns engine ping"); });
    _watchTimer.setInterval(_deps.watchInterval);
    QObject::connect(&_watchTimer, &QTimer::timeout, this,
                     [this] { runDetached(checkStillEnrolled(), "enrollment watchdog"); });
    runDetached(_adopt(), "dns engine adoption");
}

DnsEngine::~DnsEngine() {
    dispose();
}

void DnsEngine::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    ++_generation;
    _stopMonitors();
    if (_tunnel) {
        QObject::disconnect(_tunnel.get(), nullptr, this, nullptr);
        _tunnel->dispose();
    }
}

void DnsEngine::_setState(EngineState next) {
    if (_disposed || next == _state)
        return;
    _state = std::move(next);
    emit stateChanged(_state);
}

WindowsTunnel& DnsEngine::_tunnelFor() {
    if (!_tunnel) {
        _tunnel = std::make_unique<WindowsTunnel>(_deps.tunnel);
        // Direct: a fault reaches the state before start() returns.
        QObject::connect(_tunnel.get(), &WindowsTunnel::event, this, &DnsEngine::_onTunnelEvent,
                         Qt::DirectConnection);
        _restUnlessSilent();
    }
    return *_tunnel;
}

void DnsEngine::_setConnected(EngineState next) {
    if (!next.connectedAt)
        next.connectedAt = QDateTime::currentDateTime();
    _judgeSilence(next);
    _setState(std::move(next));
    _restUnlessSilent();
}

void DnsEngine::setWindowSeen(bool seen) {
    const bool rested = _tunnel && _tunnel->resting();
    _windowSeen = seen;
    _restUnlessSilent();
    // A window that shows the figures gets them at once.
    if (seen && _tunnel && !rested)
        _tunnel->reportNow();
}

void DnsEngine::_restUnlessSilent() {
    if (_tunnel)
        _tunnel->setResting(!_windowSeen && !_state.resolverSilent);
}

std::optional<QString> DnsEngine::listeningAddress() const {
    return _tunnel ? _tunnel->listeningAddress() : std::nullopt;
}
std::optional<QString> DnsEngine::lastDetail() const {
    return _tunnel ? _tunnel->lastDetail() : std::nullopt;
}

void DnsEngine::_onTunnelEvent(const TunnelEvent& e) {
    if (_disposed)
        return;
    if (e.windowsStillOurs) {
        _stopMonitors();
        if (e.running) {
            // Not off: Windows still asks the forwarder, which answers until a restore succeeds.
            // Nothing watches this device now, so a resolver that refuses it fails every lookup too.
            _silence.counters(e.answered, e.failed, 0, _deps.clock());
            _showHeld(e.notice, e.answered, e.failed);
            return;
        }
        // Nothing answers where Windows points: failed, and the notice says why and what to do.
        EngineState next =
            EngineState::failure(EngineFault::unknown, defaultAdvice(EngineFault::unknown), _state.dohHost);
        next.notice = e.notice;
        _setState(next);
        return;
    }
    if (e.isRunning() && _state.phase == ConnectionPhase::stopping)
        return; // a report from before the stop
    if (e.isRunning()) {
        _silence.counters(e.answered, e.failed, e.refused, _deps.clock());
        const quint64 generation = _generation;
        _countRefusals(e);
        if (generation != _generation)
            return; // the check it ran has ended this connection: the report is old news
        if (_state.phase == ConnectionPhase::connected && !_state.fault &&
            _state.queriesAnswered == e.answered && _state.queriesBlocked == e.failed &&
            (!e.notice || e.notice == _state.notice) && _state.kestrivon == e.kestrivon &&
            _state.kestrivonUp == e.kestrivonUp && _state.resolverSilent == _silence.silent())
            return;
        // The route was asked for and its helper did not start or ended: that is why the
        // route is off on this connection, for the views that offer to apply it again.
        if (!e.kestrivon && !e.kestrivonError.isEmpty() && !_routeSkipped)
            _routeSkipped = tunnel_texts::routeNotice(e.kestrivonError);
        std::optional<QString> notice = e.notice;
        if (!notice)
            notice = (e.kestrivonError == QStringLiteral("start") && !e.kestrivon)
                         ? std::optional<QString>(engine_texts::routeDidNotStart())
                         : _state.notice;
        EngineState next = _state.copyWith({.phase = ConnectionPhase::connected,
                                            .queriesAnswered = e.answered,
                                            .queriesBlocked = e.failed,
                                            .kestrivon = e.kestrivon,
                                            .kestrivonUp = e.kestrivonUp,
                                            .clearFault = true});
        next.notice = notice;
        _setConnected(std::move(next));
        return;
    }
    if (e.isFault()) {
        _stopMonitors();
        const QString advice = e.advice ? *e.advice : defaultAdvice(*e.fault);
        _fail(EngineState::failure(*e.fault, advice, _state.dohHost));
        if (*e.fault == EngineFault::tokenRejected && !_retried)
            runDetached(_rotateAndRetry(), "dns engine rotation");
        return;
    }
    if (_starting)
        return;
    _stopMonitors();
    _setState(EngineState::initial());
}

} // namespace quelbor
