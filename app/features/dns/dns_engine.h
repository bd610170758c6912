#pragma once
// The connection state machine behind the power button, the shortcut, the
// palette and the tray: enrolls the device, prepares the route when asked,
// looks up the resolver while Windows still uses its own DNS, starts the
// tunnel and turns its events into EngineState. While connected it measures
// the latency every 12 s and checks every 150 s (and at once after a run of
// refusals by the resolver) that the service still lists this device; a
// resolver that answers nothing for 15 s (resolver_silence.h) is shown as such
// (resolverSilent, with its notice) until its first answer. At start-up it
// restores a Windows change a crash left behind; when that restore cannot be
// done, a forwarder with the stored enrollment answers there.
//
// Every operation ends in a state: service calls have deadlines, an unexpected
// error ends in failed/unknown, and the user's last request wins (a generation
// counter retires a connect that a disconnect overtook).
//
// Threading: the engine, its state, its timers, the tunnel, the DNS switcher
// and the notices are made, used and destroyed on the main thread. The DNS
// answer path is not: the forwarder with its DoH client, the bootstrap lookup
// (systemHostLookup) and the latency probe's timing run on the DNS thread
// (dns_thread.h), which owns them. The engine reaches them only by queued
// calls (DnsThread::run/post, through the tunnel's TunnelForwarder) and gets
// their results back as queued calls to the main thread; the forwarder's
// counters are atomics that the main thread reads. The answer hook to the
// route helper runs on the DNS thread and never waits for the main thread.
// Nothing the engine does on the main thread delays an answer.
//
// Its sources: dns_engine.cpp (the state from the tunnel's reports),
// dns_engine_connect.cpp (the connect road), dns_engine_ways_out.cpp (disconnect,
// sign-out, quit, the start-up restore and the held state) and
// dns_engine_watchdog.cpp (the pinger, the watchdog and the renewal).

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/features/dns/resolver_enrollment.h"
#include "app/features/dns/resolver_silence.h"
#include "app/features/dns/windows_tunnel.h"
#include "app/features/kestrivon/kestrivon_seam.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

struct DnsEngineDeps {
    std::shared_ptr<ResolverEnrollment> enrollment;
    std::shared_ptr<DeviceRepository> devices;
    std::function<QCoro::Task<DeviceRegistration>()> identity;
    TunnelDeps tunnel;
    std::function<KestrivonSettings()> routeSettings; // read once per connect
    std::shared_ptr<KestrivonStarter> starter;
    std::function<bool()> connectOnLaunch;
    // The system's lookup of the resolver host (default: QHostInfo, 5 s).
    std::function<QCoro::Task<QList<QHostAddress>>(QString host)> lookupHost;
    // The latency probe: a TCP connect to the resolver's address and the port
    // its DoH address names (default: LatencyProbe, 4 s).
    std::function<QCoro::Task<std::optional<Latency>>(QHostAddress, quint16 port)> measureLatency;

    std::chrono::milliseconds pingInterval = std::chrono::seconds(12);
    std::chrono::milliseconds watchInterval = std::chrono::seconds(150);
    std::chrono::milliseconds enrollmentDeadline = std::chrono::seconds(40);
    std::chrono::milliseconds routeDeadline = std::chrono::seconds(60);
    // A run of refusals by the resolver (at least refusalRun exchanges refused
    // and none answered, over at least refusalSpan) runs the watchdog's check at once.
    int refusalRun = 5;
    std::chrono::milliseconds refusalSpan = std::chrono::seconds(10);
    // When the resolver counts as silent (resolver_silence.h): the state says so
    // while connected, and the first answer ends it.
    ResolverSilence::Limits silence{};
    // The time the refusals and the silence are measured by (tests move it).
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// The port a DoH address names, 443 when it names none.
quint16 dohPort(const QString& dohUrl);

// The system's resolver, IPv4 addresses first; empty on failure or time-out.
QCoro::Task<QList<QHostAddress>> systemHostLookup(QString host, std::chrono::milliseconds limit);

namespace engine_texts {
QString signedOutNotice(const QStringList& labels);
QString routeNotPrepared();
QString routeDidNotStart();
QString noFreshAddress();
QString settingsNotSaved();
} // namespace engine_texts

class DnsEngine : public QObject {
    Q_OBJECT
public:
    explicit DnsEngine(DnsEngineDeps deps, QObject* parent = nullptr);
    ~DnsEngine() override;

    const EngineState& state() const { return _state; }

    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    QCoro::Task<> toggle();
    QCoro::Task<> shutdownForSignOut();
    // Disconnects within `limit`; a restore of Windows' settings that has
    // started by then is waited for, not cut off.
    QCoro::Task<> shutdownForQuit(std::chrono::milliseconds limit = std::chrono::seconds(8));

    std::optional<QString> listeningAddress() const;
    std::optional<QString> lastDetail() const;
    // Why the last connection attempt went without the route it wanted.
    const std::optional<QString>& routeSkipped() const { return _routeSkipped; }
    bool adopted() const { return _adopted; }
    // Windows still points at a forwarder of ours after a restore that could not
    // be done (declined, failed), or a restore is under way: ending the process
    // now would leave the computer without DNS.
    bool windowsStillOurs() const { return _tunnel && (_tunnel->holdingWindows() || _tunnel->restoring()); }
    WindowsTunnel* tunnel() const { return _tunnel.get(); }
    // Whether a window shows the connection's figures; while none does, the
    // tunnel's status report rests (WindowsTunnel::setResting).
    void setWindowSeen(bool seen);
    // The watchdog's check, at once: its timer and a run of refusals by the
    // resolver call it. enrollmentChecked() follows its verdict.
    QCoro::Task<> checkStillEnrolled();

    // The provider's dispose step.
    void dispose();

signals:
    void stateChanged(const quelbor::EngineState& state);
    void adoptionDone();
    void enrollmentChecked();

private:
    class BusyGuard;
    bool _current(quint64 generation) const { return !_disposed && generation == _generation; }
    void _setState(EngineState next);
    // A connected state: its connectedAt kept (or now), the silence's verdict in it.
    void _setConnected(EngineState next);
    WindowsTunnel& _tunnelFor();
    QCoro::Task<> _adopt();
    QCoro::Task<> _connect();
    QCoro::Task<> _connectSteps(quint64 generation);
    QCoro::Task<QList<QHostAddress>> _resolveBootstrap(QString host);
    void _onTunnelEvent(const TunnelEvent& event);
    // Connected while Windows is held with a forwarder answering: `notice` says why.
    void _showHeld(const std::optional<QString>& notice, std::int64_t answered, std::int64_t failed);
    // A failure, unless Windows is held: a forwarder that answers there keeps the
    // held state (the failure joins its notice); with none, the notice says so.
    void _fail(EngineState failure);
    void _countRefusals(const TunnelEvent& event);
    // The silence's verdict into `next` (its flag and its line of the notice);
    // the tunnel does not rest while the resolver is silent, so its end shows at once.
    void _judgeSilence(EngineState& next);
    void _restUnlessSilent();
    void _startPinging(QHostAddress address, quint16 port);
    QCoro::Task<> _ping();
    void _startWatching(std::int64_t deviceId);
    QCoro::Task<> _checkStillEnrolled();
    QCoro::Task<> _rotateAndRetry();
    void _stopMonitors();

    DnsEngineDeps _deps;
    EngineState _state;
    std::unique_ptr<WindowsTunnel> _tunnel;
    bool _windowSeen = true;
    QTimer _pingTimer;
    std::optional<QHostAddress> _pingTarget;
    quint16 _pingPort = 443;
    std::optional<QString> _routeSkipped;
    QTimer _watchTimer;
    std::optional<std::int64_t> _watchedDeviceId;
    // Since the last answer of the resolver: its counters then, and when.
    struct RefusalRun {
        std::int64_t answered = 0;
        std::int64_t refused = 0;
        std::chrono::steady_clock::time_point since;
    };
    std::optional<RefusalRun> _refusals;
    ResolverSilence _silence;
    bool _checking = false;
    quint64 _generation = 0;
    bool _starting = false;
    bool _disposed = false;
    bool _busy = false;
    bool _retried = false;
    bool _adopted = false;
};

// What the engine is built from: by default the start-up's results in the scope
// (dns_wiring.cpp); tests override it.
std::shared_ptr<DnsEngineDeps> dnsEngineDepsFromScope(ProviderScope& scope);
inline const Provider<DnsEngineDeps> dnsEngineDepsProvider{"dnsEngineDepsProvider", dnsEngineDepsFromScope};

// The one engine, for the whole scope; disposing it stops its timers and
// leaves Windows' settings to the quit sequence or the next start's recovery.
inline const Provider<DnsEngine> dnsEngineProvider{
    "dnsEngineProvider",
    [](ProviderScope& scope) { return std::make_shared<DnsEngine>(scope.read(dnsEngineDepsProvider)); }};

} // namespace quelbor
