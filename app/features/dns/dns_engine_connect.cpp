// The connect road: enrolment, the route's preparation, the bootstrap lookup
// and the tunnel's start; the user's last request wins.
#include "app/features/dns/dns_engine.h"

#include "app/core/deadline.h"
#include "app/core/detached.h"
#include "app/features/dns/dns_thread.h"
#include "app/net/digits.h"

#include <QDebug>
#include <QHostInfo>
#include <QPointer>
#include <QUrl>

namespace quelbor {

using namespace std::chrono_literals;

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
    _silence.reset();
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
    _silence.startAt(_deps.clock());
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

} // namespace quelbor
