#pragma once
// The engine's connection on Windows: binds a forwarder, makes sure the
// resolver answers, points Windows' DNS at the forwarder, tests itself, starts
// the route program when asked, and reports TunnelEvents: one at once, then one
// every 2 s. stop() undoes it in reverse order.
//
// Operations run one at a time; a stop (or a newer start) cancels a start that
// is still under way at its next step, so the last request wins and a late
// start never changes Windows after the user pressed off, and a running report
// of a connection the user has since stopped is dropped. Events are delivered
// synchronously, so a fault reaches the listener before start() returns.
//
// The forwarder stops only once Windows has its own settings back. When the
// restore cannot be done (the consent prompt declined, PowerShell failing),
// the forwarder goes on answering as long as this process lives, an event with
// windowsStillOurs says why, and the next stop or start tries again.

#include "app/core/async_completion.h"
#include "app/features/dns/dns_forwarder.h"
#include "app/features/dns/engine_state.h"
#include "app/features/dns/windows_dns_switcher.h"
#include "app/features/kestrivon/kestrivon_seam.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelbor {

class CommandRunner;

// The forwarder as the tunnel uses it (tests put in a scripted one). Made,
// called and destroyed on the main thread; the real one keeps its DnsForwarder
// on the DNS thread (dns_thread.h) and reaches it by queued calls. stop() only
// asks: the forwarder closes on its thread before anything asked later runs
// there. The counters may be read at any time.
class TunnelForwarder {
public:
    virtual ~TunnelForwarder() = default;
    virtual QCoro::Task<bool> start() = 0;
    virtual void stop() = 0;
    virtual QCoro::Task<bool> warmUp() = 0;
    virtual QCoro::Task<bool> selfTest() = 0;
    virtual QCoro::Task<bool> systemLookupReachesUs() = 0;
    // The hook runs on the forwarder's thread (the DNS thread for the real one).
    virtual void setOnAnswer(DnsForwarder::AnswerHook hook) = 0;
    virtual qint64 answered() const = 0;
    virtual qint64 failed() const = 0;
    virtual qint64 refused() const = 0;
    virtual QString lastError() const = 0;
    virtual QString bindError() const = 0;
    virtual QString boundAddress() const = 0;
    virtual bool hasIpv6() const = 0;
};

using ForwarderFactory = std::function<std::shared_ptr<TunnelForwarder>(
    const QString& dohUrl, const QList<QHostAddress>& bootstrap)>;

// The real forwarder on the DNS thread, with the given options (the product's
// by default). Its answer hook runs on the DNS thread and must not reach the
// main thread's objects: the DNS thread never waits for the main thread.
ForwarderFactory dnsForwarderFactory(DnsForwarder::Options options = {});

struct TunnelDeps {
    std::shared_ptr<CommandRunner> runner; // PowerShell
    std::shared_ptr<DnsSettingsStore> prefs;
    std::shared_ptr<WindowsKestrivon> kestrivon;
    ForwarderFactory forwarders = dnsForwarderFactory();
    QString powershell = WindowsDnsSwitcher::defaultPowershell();
    std::chrono::milliseconds statusInterval = std::chrono::seconds(2);
    // The report while nothing shows the counters (setResting).
    std::chrono::milliseconds restingStatusInterval = std::chrono::seconds(10);
};

namespace tunnel_texts {
QString selfTestNotice();
QString windowsNotAskingNotice();
QString routeMissingNotice();
QString routeDriverMissingNotice();
QString routeFailedNotice();
// The notice of a route that did not start, by the helper's last error.
QString routeNotice(const QString& why);
QString restoreDeclinedNotice();
QString restoreFailedNotice();
QString nothingAnswersDeclinedNotice();
QString nothingAnswersFailedNotice();
} // namespace tunnel_texts

class WindowsTunnel : public QObject {
    Q_OBJECT
public:
    // The resolver's addresses of the connection Windows points at, kept in the
    // preferences until the restore: a forwarder can answer there after a crash
    // whose start-up restore was declined, when no lookup can work.
    static inline const QString bootstrapKey = QStringLiteral("windows_dns_bootstrap");

    explicit WindowsTunnel(TunnelDeps deps, QObject* parent = nullptr);
    ~WindowsTunnel() override;

    QCoro::Task<bool> start(QList<QHostAddress> bootstrap, QString dohUrl,
                            std::optional<KestrivonStart> route);
    QCoro::Task<> stop();
    TunnelEvent snapshot() const;
    // The start-up restore; when it cannot be done, Windows is held (below) with
    // nothing answering until hold().
    QCoro::Task<> recover();
    // Answers where Windows points after a start-up restore that could not be
    // done: a forwarder for `dohUrl` (the stored enrollment) with the resolver
    // addresses kept by the connection. True when one answers; otherwise an
    // event with windowsStillOurs and running false says that nothing does.
    QCoro::Task<bool> hold(std::optional<QString> dohUrl);
    void dispose();

    // Completes when no restore of Windows' settings is running.
    QCoro::Task<> settle() { return _switcher.restoreSettled(); }
    bool restoring() const { return _switcher.restoring(); }
    // Windows still points at us: its restore could not be done. A forwarder
    // answers there (answering()) unless the restore failed at start-up and
    // nothing could be started to answer.
    bool holdingWindows() const { return _held.has_value(); }
    bool answering() const { return _forwarder != nullptr; }
    // Why Windows still points at us and what to do (empty when it does not).
    QString heldNotice() const { return _held.value_or(QString()); }

    const std::optional<QString>& lastDetail() const { return _lastDetail; }
    const std::optional<QString>& listeningAddress() const { return _listeningAddress; }
    WindowsDnsSwitcher& switcher() { return _switcher; }

    // While nothing shows the counters (the window minimised or in the tray),
    // the running report comes every restingStatusInterval instead: the tray
    // follows the phase, and the route program's changes are reported as they
    // happen either way. Back from rest, one report comes at once.
    void setResting(bool resting);
    bool resting() const { return _resting; }
    // The running report (a held one while Windows is held) at once, as the
    // status timer gives it; nothing while no connection reports.
    void reportNow();

signals:
    void event(const quelbor::TunnelEvent& event);
    void operationDone();

private:
    class OpGuard;
    QCoro::Task<> _acquire();
    void _release();
    // True when Windows has its own settings back (and the forwarder stopped).
    QCoro::Task<bool> _teardown(bool emitStopped);
    // A restore that cannot be done holds Windows: with a forwarder it answers
    // on (an event says so); without one, `announce` gives the event that nothing does.
    QCoro::Task<bool> _putBack(bool announce = true);
    void _emitNothingAnswers();
    QCoro::Task<> _keepBootstrap(QList<QHostAddress> bootstrap);
    QCoro::Task<> _dropKeptBootstrap();
    void _emit(bool running, std::optional<EngineFault> fault = std::nullopt,
               std::optional<QString> advice = std::nullopt, std::optional<QString> notice = std::nullopt);
    void _emitHeld();
    QCoro::Task<> _confirmWindowsIsAskingUs(std::shared_ptr<TunnelForwarder> forwarder, quint64 generation);

    TunnelDeps _deps;
    WindowsDnsSwitcher _switcher;
    std::shared_ptr<TunnelForwarder> _forwarder;
    QTimer _statusTimer;
    std::optional<QString> _lastDetail;
    std::optional<QString> _listeningAddress;
    quint64 _generation = 0;      // bumped by every start and stop: a start runs while it holds
    quint64 _live = 0;            // the generation of the connection that runs, 0 when none does
    std::optional<QString> _held; // why Windows still points at us
    bool _operating = false;
    std::vector<AsyncCompletion<bool>> _waiters; // for the operation lock, told from the event loop
    bool _routeStarting = false;
    bool _routeAsked = false;
    bool _closed = false;
    bool _resting = false;
};

} // namespace quelbor
