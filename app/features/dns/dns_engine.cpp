#include "app/features/dns/dns_engine.h"

#include "app/core/async_completion.h"
#include "app/core/deadline.h"
#include "app/core/detached.h"
#include "app/features/dns/dns_thread.h"
#include "app/features/dns/latency_probe.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"

#include <QDebug>
#include <QHostInfo>
#include <QPointer>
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

namespace {

QCoro::Task<QList<QHostAddress>> hostLookupHere(QString host, std::chrono::milliseconds limit) {
    AsyncCompletion<std::optional<QHostInfo>> done;
    auto context = std::make_unique<QObject>();
    const int id =
        QHostInfo::lookupHost(host, context.get(), [done](const QHostInfo& info) { done.complete(info); });
    QTimer::singleShot(limit, context.get(), [done] { done.complete(std::nullopt); });
    const std::optional<QHostInfo> info = co_await done;
    if (!info) {
        QHostInfo::abortHostLookup(id);
        qDebug().noquote() << "bootstrap lookup for " + host + " failed: no answer within " +
                                  QString::number(limit.count() / 1000) + "s";
        co_return {};
    }
    if (info->error() != QHostInfo::NoError) {
        qDebug().noquote() << "bootstrap lookup for " + host + " failed: " + info->errorString();
        co_return {};
    }
    QList<QHostAddress> v4, v6;
    for (const auto& a : info->addresses())
        (a.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6).push_back(a);
    co_return v4 + v6;
}

} // namespace

QCoro::Task<QList<QHostAddress>> systemHostLookup(QString host, std::chrono::milliseconds limit) {
    // On the DNS thread, like the forwarder that will use the addresses.
    std::shared_ptr<DnsThread> thread = DnsThread::acquire();
    // A named function, not a temporary: g++ 12 mishandles temporaries inside co_await.
    std::function<QCoro::Task<QList<QHostAddress>>()> work = [host, limit] {
        return hostLookupHere(host, limit);
    };
    co_return co_await thread->run<QList<QHostAddress>>(work);
}

// Clears `_busy` on every way out of a connect that is still the current one.
class DnsEngine::BusyGuard {
public:
    BusyGuard(DnsEngine* e, quint64 generation)
        : _e(e)
        , _generation(generation) {}
    ~BusyGuard() {
        if (_e && _e->_generation == _generation)
            _e->_busy = false;
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    QPointer<DnsEngine> _e;
    quint64 _generation;
};

DnsEngine::DnsEngine(DnsEngineDeps deps, QObject* parent)
    : QObject(parent)
    , _deps(std::move(deps)) {
    if (!_deps.lookupHost)
        _deps.lookupHost = [](QString host) { return systemHostLookup(host, 5s); };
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
        _tunnel->setResting(!_windowSeen);
    }
    return *_tunnel;
}

void DnsEngine::setWindowSeen(bool seen) {
    _windowSeen = seen;
    if (_tunnel)
        _tunnel->setResting(!seen);
}

std::optional<QString> DnsEngine::listeningAddress() const {
    return _tunnel ? _tunnel->listeningAddress() : std::nullopt;
}
std::optional<QString> DnsEngine::lastDetail() const {
    return _tunnel ? _tunnel->lastDetail() : std::nullopt;
}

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

QCoro::Task<> DnsEngine::connect() {
    if (_busy || isBusy(_state.phase))
        co_return;
    _retried = false;
    co_await _connect();
}

QCoro::Task<> DnsEngine::toggle() {
    if (isBusy(_state.phase))
        co_await disconnect();
    else
        co_await connect();
}

QCoro::Task<> DnsEngine::_connect() {
    if (_busy || isBusy(_state.phase) || _disposed)
        co_return;
    _busy = true;
    const quint64 mine = ++_generation;
    QPointer<DnsEngine> self(this);
    BusyGuard guard(this, mine);
    QString unexpected;
    try {
        co_await _connectSteps(mine);
    } catch (const std::exception& e) {
        unexpected = QString::fromUtf8(e.what());
    } catch (...) {
        unexpected = QStringLiteral("unknown error");
    }
    if (unexpected.isEmpty() || !self || !_current(mine))
        co_return;
    qDebug().noquote() << "dns engine: connect failed unexpectedly: " + unexpected;
    _starting = false;
    _stopMonitors();
    const std::optional<QString> host = _state.dohHost;
    // Whatever the tunnel had done is undone before the failure shows.
    if (_tunnel) {
        try {
            co_await _tunnel->stop();
        } catch (const std::exception& e) {
            qDebug().noquote() << "dns engine: stop after failure failed: " + QString::fromUtf8(e.what());
        }
    }
    if (!self || !_current(mine))
        co_return;
    _fail(EngineState::failure(EngineFault::unknown, engine_texts::startFailedWithoutFault(), host));
}

QCoro::Task<> DnsEngine::_connectSteps(quint64 mine) {
    QPointer<DnsEngine> self(this);
    auto gone = [&] { return !self || !_current(mine); };
    WindowsTunnel& tunnel = _tunnelFor();
    // A new connection: nothing of the last one (its connectedAt, its notices) carries over.
    EngineState enrolling;
    enrolling.phase = ConnectionPhase::enrolling;
    enrolling.dohHost = _state.dohHost;
    _setState(enrolling);

    const DeviceRegistration identity = co_await _deps.identity();
    if (gone())
        co_return;

    std::optional<Enrollment> enrollment;
    std::optional<QString> failure;
    std::optional<std::chrono::steady_clock::time_point> againAt; // the service asked for a wait
    bool late = false;
    try {
        enrollment = co_await withDeadline(holding(_deps.enrollment, _deps.enrollment->obtain(identity)),
                                           _deps.enrollmentDeadline, "enrollment");
    } catch (const EnrollmentFailure& f) {
        failure = f.message();
        againAt = f.againAt();
    } catch (const DeadlineExceeded&) {
        late = true;
    }
    if (gone())
        co_return;
    if (late) {
        // A service that does not answer counts as unreachable.
        qDebug().noquote() << "dns engine: enrollment got no answer in time";
        enrollment = co_await _deps.enrollment->readCached();
        if (gone())
            co_return;
        if (!enrollment)
            failure = defaultAdvice(EngineFault::notEnrolled);
    }
    if (failure && againAt) {
        // Refused for now with a wait: say how long, and connect again by
        // itself once it is over, unless something else happened meanwhile.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(
            std::chrono::steady_clock::duration::zero(), *againAt - std::chrono::steady_clock::now()));
        *failure +=
            QStringLiteral(" سرویس خواسته است ") +
            toPersianDigits(QString::number(std::chrono::ceil<std::chrono::seconds>(wait).count())) +
            QStringLiteral(
                " ثانیه صبر کنیم؛ پس از آن خودکار دوباره وصل می‌شود.");
        _fail(EngineState::failure(EngineFault::notEnrolled, *failure));
        const quint64 failed = _generation;
        QTimer::singleShot(wait + std::chrono::milliseconds(150), this, [this, failed] {
            if (_current(failed) && _state.phase == ConnectionPhase::failed && !_busy)
                runDetached(connect(), "dns engine connect after the wait");
        });
        co_return;
    }
    if (failure) {
        _fail(EngineState::failure(EngineFault::notEnrolled, *failure));
        co_return;
    }

    const QString host = QUrl(enrollment->dohUrl).host();
    EngineState enrolled = _state.copyWith({.dohHost = host});
    if (!enrollment->signedOut.isEmpty())
        enrolled.notice = engine_texts::signedOutNotice(enrollment->signedOut);
    _setState(enrolled);

    std::optional<KestrivonStart> route;
    const KestrivonSettings settings = _deps.routeSettings ? _deps.routeSettings() : KestrivonSettings{};
    _routeSkipped.reset();
    if (settings.enabled) {
        std::optional<QString> skipped;
        try {
            route = co_await withDeadline(holding(_deps.starter, _deps.starter->prepare(settings)),
                                          _deps.routeDeadline, "route preparation");
        } catch (const KestrivonSkipped& s) {
            skipped = s.reason();
        } catch (const std::exception& e) {
            qDebug().noquote() << "kestrivon: not prepared (" + QString::fromUtf8(e.what()) + ")";
            skipped = engine_texts::routeNotPrepared();
        }
        if (gone())
            co_return;
        if (skipped) {
            _routeSkipped = skipped;
            EngineState next = _state;
            next.notice = next.notice ? *next.notice + QLatin1Char('\n') + *skipped : *skipped;
            _setState(next);
        }
    }

    const QList<QHostAddress> addresses = co_await _resolveBootstrap(host);
    if (gone())
        co_return;

    _setState(_state.copyWith({.phase = ConnectionPhase::starting}));
    _starting = true;
    bool started = false;
    try {
        started = co_await tunnel.start(addresses, enrollment->dohUrl, route);
    } catch (...) {
        if (self)
            _starting = false;
        throw;
    }
    if (!self)
        co_return;
    _starting = false;
    if (gone())
        co_return; // the disconnect that overtook us tears the tunnel down
    if (started) {
        if (!addresses.isEmpty())
            _startPinging(addresses.first(), dohPort(enrollment->dohUrl));
        _startWatching(enrollment->deviceId);
        co_return;
    }
    if (tunnel.holdingWindows())
        co_return; // the state says that Windows still points at us, and why
    if (_state.phase == ConnectionPhase::failed && _state.fault)
        co_return;
    _fail(
        EngineState::failure(EngineFault::unknown, engine_texts::startFailedWithoutFault(), _state.dohHost));
}

QCoro::Task<QList<QHostAddress>> DnsEngine::_resolveBootstrap(QString host) {
    co_return co_await _deps.lookupHost(host);
}

void DnsEngine::_onTunnelEvent(const TunnelEvent& e) {
    if (_disposed)
        return;
    if (e.windowsStillOurs) {
        _stopMonitors();
        if (e.running) {
            // Not off: Windows still asks the forwarder, which answers until a restore succeeds.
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
        _countRefusals(e);
        if (_state.phase == ConnectionPhase::connected && !_state.fault &&
            _state.queriesAnswered == e.answered && _state.queriesBlocked == e.failed &&
            (!e.notice || e.notice == _state.notice) && _state.kestrivon == e.kestrivon &&
            _state.kestrivonUp == e.kestrivonUp)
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
        if (!next.connectedAt)
            next.connectedAt = QDateTime::currentDateTime();
        _setState(next);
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

void DnsEngine::_showHeld(const std::optional<QString>& notice, std::int64_t answered, std::int64_t failed) {
    EngineState next = _state.copyWith({.phase = ConnectionPhase::connected,
                                        .queriesAnswered = answered,
                                        .queriesBlocked = failed,
                                        .kestrivon = false,
                                        .kestrivonUp = false,
                                        .clearFault = true,
                                        .clearLatency = true});
    next.notice = notice;
    if (!next.connectedAt)
        next.connectedAt = QDateTime::currentDateTime();
    _setState(next);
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

void DnsEngine::_countRefusals(const TunnelEvent& e) {
    const auto now = std::chrono::steady_clock::now();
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
    if (latency)
        _setState(_state.copyWith({.latency = *latency}));
    else
        _setState(_state.copyWith({.clearLatency = true}));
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

QCoro::Task<> DnsEngine::disconnect() {
    const quint64 mine = ++_generation;
    _busy = false;
    _starting = false;
    QPointer<DnsEngine> self(this);
    _stopMonitors();
    std::optional<QString> unsaved;
    if (_tunnel) {
        _setState(_state.copyWith({.phase = ConnectionPhase::stopping, .clearFault = true}));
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
