// Every way out of a connection, over seeded random sequences of actions and
// faults: the engine with the simulated Windows host, the preferences, the
// secure store with the tokens and the resolver enrollment, and a stand-in for
// the route helper. After every step and at the end these rules hold:
//
//   1. an adapter points at the loopback forwarder only while a forwarder of
//      ours answers there, unless nothing was kept to answer with (no resolver
//      enrollment, or no resolver addresses) and the state says so;
//   2. the state shown is "off" only when the user's own settings are in place;
//   3. a signed-out account leaves no tokens, resolver address or device id in
//      the secure store;
//   4. the state is never "off" or "failed" without a notice while an adapter
//      points at us;
//   5. a connection whose resolver refuses every query because the service
//      withdrew its address is not shown as a plain connection;
//   6. while an adapter points at us and the resolver has answered nothing
//      for more than 15 s (every exchange timed out, or was refused while
//      nothing watches the device: signed out with the restore declined), the
//      state says so.
//
// A fixed set of seeds runs by default; DNS_WAYS_OUT_SEEDS=N runs seeds 1..N and
// DNS_WAYS_OUT_SEED=S runs only seed S (docs/dns.md). A broken rule prints the
// seed, the rule and every step.
#include "app/features/dns/dns_engine.h"

#include "app/core/async_completion.h"
#include "app/core/detached.h"
#include "app/features/account/sign_out.h"
#include "app/features/dns/dns_test_support.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/net/token_store.h"
#include "app/platform/simulated_windows_host.h"
#include "tests/support/qt_test.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using P = ConnectionPhase;

using Clock = std::chrono::steady_clock;

const QString kOurV4 = QStringLiteral("127.0.0.1");
const QString kOurV6 = QStringLiteral("::1");

// A forwarder of one process: it answers while it is started and its process lives.
class WaysForwarder : public TunnelForwarder {
public:
    explicit WaysForwarder(std::shared_ptr<bool> alive)
        : _alive(std::move(alive)) {}
    bool answering() const { return _listening && *_alive; }
    // Windows' own lookup reaching us (or not) comes when the test says.
    AsyncCompletion<bool> reach;
    // The resolver refuses every exchange from now on: the service withdrew its
    // address (withdrawn) or refuses for a reason of its own.
    bool refusing = false;
    bool withdrawn = false;
    void refuse(int exchanges) {
        refusing = true;
        _refused += exchanges;
        quietSince.reset(); // the resolver speaks, in its way
    }
    // The resolver cannot be reached: `exchanges` time out, from `now` on.
    std::optional<Clock::time_point> quietSince;
    void timeOut(int exchanges, Clock::time_point now) {
        _timedOut += exchanges;
        if (!quietSince)
            quietSince = now;
    }
    void answer() {
        ++_answered;
        quietSince.reset();
    }
    // The service forgot this device: its resolver refuses every exchange, and
    // with nothing of the engine watching the device, no lookup gets an answer.
    void refuseForgotten(int exchanges, Clock::time_point now) {
        refusing = true;
        _refused += exchanges;
        if (!quietSince)
            quietSince = now;
    }

    QCoro::Task<bool> start() override {
        _listening = *_alive;
        co_return _listening;
    }
    void stop() override { _listening = false; }
    QCoro::Task<bool> warmUp() override { co_return true; }
    QCoro::Task<bool> selfTest() override { co_return true; }
    QCoro::Task<bool> systemLookupReachesUs() override {
        AsyncCompletion<bool> r = reach;
        const bool reached = co_await r;
        co_return reached;
    }
    void setOnAnswer(DnsForwarder::AnswerHook) override {}
    qint64 answered() const override { return _answered; }
    qint64 failed() const override { return _refused + _timedOut; }
    qint64 refused() const override { return _refused; }
    QString lastError() const override { return {}; }
    QString bindError() const override { return {}; }
    QString boundAddress() const override { return _listening ? kOurV4 : QString(); }
    bool hasIpv6() const override { return true; }

private:
    std::shared_ptr<bool> _alive;
    bool _listening = false;
    qint64 _refused = 0;
    qint64 _timedOut = 0;
    qint64 _answered = 0;
};

// The route helper: it fails, or holds its start until the test (or a stop) ends it.
class WaysRoute : public WindowsKestrivon {
public:
    bool fails = false;
    bool holds = false;
    std::optional<AsyncCompletion<bool>> gate;

    bool waiting() const { return gate && !gate->isDone(); }
    void release(bool ok) {
        if (gate)
            gate->complete(ok);
    }
    QCoro::Task<bool> start(KestrivonStart) override {
        _lastError.clear();
        if (holds) {
            gate = AsyncCompletion<bool>();
            AsyncCompletion<bool> g = *gate;
            const bool ok = co_await g;
            if (!ok) {
                _lastError = QStringLiteral("start");
                co_return false;
            }
        }
        if (fails) {
            _lastError = QStringLiteral("start");
            co_return false;
        }
        _on = true;
        co_return true;
    }
    QCoro::Task<> stop() override {
        release(false);
        _on = false;
        co_return;
    }
    bool running() const override { return _on; }
    bool up() const override { return _on; }

private:
    bool _on = false;
};

class WaysStarter : public KestrivonStarter {
public:
    QCoro::Task<KestrivonStart> prepare(KestrivonSettings) override {
        co_return KestrivonStart{QStringLiteral("{}"), QStringLiteral("a2V5"), false, {}};
    }
    QCoro::Task<> forget() override { co_return; }
};

const QString kDohUrl = QStringLiteral("https://dns.example.test/dns-query/abc");

// The device endpoints; a registration can be held until the test lets it answer.
class WaysDevices : public test::FakeDevices {
public:
    WaysDevices() { answerAsUsual(); }
    // The service lists this device with its resolver address and answers everything.
    void answerAsUsual() {
        DeviceRoster roster;
        roster.items = {usable(41, kDohUrl)};
        listAnswer = roster;
        registerAnswer = usable(41, kDohUrl);
        rotateAnswer = usable(41, QStringLiteral("https://dns.example.test/dns-query/new"));
    }
    bool holds = false;
    std::optional<AsyncCompletion<bool>> gate;
    bool waiting() const { return gate && !gate->isDone(); }
    void release() {
        if (gate)
            gate->complete(true);
    }
    QCoro::Task<Device> registerDevice(QString appVersion, DeviceRegistration identity) override {
        if (holds) {
            gate = AsyncCompletion<bool>();
            AsyncCompletion<bool> g = *gate;
            co_await g;
        }
        co_return co_await test::FakeDevices::registerDevice(appVersion, identity);
    }
};

struct Expected {
    QStringList ipv4, ipv6;
};

// One running copy of the application.
struct Process {
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::shared_ptr<TokenStore> tokens;
    std::shared_ptr<ResolverEnrollment> enrollment;
    std::shared_ptr<WaysRoute> route = std::make_shared<WaysRoute>();
    // The service as this process reaches it: what a process that has ended
    // still waits for never answers.
    std::shared_ptr<WaysDevices> devices = std::make_shared<WaysDevices>();
    std::vector<std::shared_ptr<WaysForwarder>> forwarders;
    std::shared_ptr<SessionSignal> signal = std::make_shared<SessionSignal>();
    std::unique_ptr<DnsEngine> engine;
    std::unique_ptr<LostSessionEnd> lostSession;
};

ApiException unreachable() {
    return ApiException(QStringLiteral("اتصال به اینترنت برقرار نیست."), std::nullopt, std::nullopt, true);
}

class World {
public:
    explicit World(quint32 seed)
        : _seed(seed)
        , _rng(seed) {
        SimulatedHostTable t = SimulatedHostTable::demo();
        // A resolver of the user's own on the loopback address, beside a public one.
        t.adapters[1].ipv4 = {QStringLiteral("127.0.0.53"), QStringLiteral("1.1.1.1")};
        host->setTable(t);
        for (const auto& a : t.adapters)
            _expected.insert(a.index, Expected{a.ipv4, a.ipv6});
    }

    // The sequence; an empty text when every rule held.
    QString run(int steps) {
        start();
        if (!_broken.isEmpty())
            return report();
        for (int i = 0; i < steps && _broken.isEmpty(); ++i) {
            step();
            check();
        }
        if (_broken.isEmpty())
            finish();
        return _broken.isEmpty() ? QString() : report();
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }
    bool chance(int percent) { return pick(100) < percent; }
    void note(const QString& s) { _steps.push_back(s); }

    QString report() const {
        QString out = QStringLiteral("seed %1 broke: %2\nsteps:\n").arg(_seed).arg(_broken);
        for (int i = 0; i < _steps.size(); ++i)
            out += QStringLiteral("  %1. %2\n").arg(i + 1).arg(_steps[i]);
        return out;
    }

    DnsEngine& engine() { return *_proc->engine; }
    P phase() { return _proc->engine->state().phase; }

    DnsEngineDeps deps() {
        DnsEngineDeps d;
        d.enrollment = _proc->enrollment;
        d.devices = _proc->devices;
        d.identity = []() -> QCoro::Task<DeviceRegistration> {
            co_return DeviceRegistration{QStringLiteral("pc"), QStringLiteral("windows"), QStringLiteral("m"),
                                         QStringLiteral("hash")};
        };
        d.tunnel.runner = host;
        d.tunnel.prefs = prefs;
        d.tunnel.kestrivon = _proc->route;
        Process* proc = _proc.get();
        d.tunnel.forwarders = [proc](const QString&, const QList<QHostAddress>&) {
            auto f = std::make_shared<WaysForwarder>(proc->alive);
            proc->forwarders.push_back(f);
            return std::static_pointer_cast<TunnelForwarder>(f);
        };
        d.tunnel.powershell = SimulatedWindowsHost::powershellPath();
        d.tunnel.statusInterval = 1h;
        d.routeSettings = [this] { return KestrivonSettings{_routeOn}; };
        d.starter = std::make_shared<WaysStarter>();
        d.connectOnLaunch = [] { return false; };
        d.lookupHost = [](QString) -> QCoro::Task<QList<QHostAddress>> {
            co_return QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.53"))};
        };
        d.measureLatency = [](QHostAddress, quint16) -> QCoro::Task<std::optional<Latency>> {
            co_return Latency(1500);
        };
        d.pingInterval = 1h;
        d.watchInterval = 1h;
        d.enrollmentDeadline = 60s; // a failure guard: held registrations are let go by the test
        d.refusalSpan = 0ms;        // the run's length in time is the engine's own test
        d.clock = [this] { return _now; };
        return d;
    }

    // A new copy of the application: it reads its tokens and adopts what the last one left.
    void start() {
        _proc = std::make_unique<Process>();
        _proc->tokens = std::make_shared<TokenStore>(secure);
        _proc->enrollment = std::make_shared<ResolverEnrollment>(secure, _proc->devices, "1.0.0+1");
        test::await(_proc->tokens->load());
        auto t = host->table();
        t.elevated = chance(30);
        t.acceptsPrompt = chance(70);
        host->setTable(t);
        const bool recovers = prefs->values.contains(WindowsDnsSwitcher::savedCopyKey);
        note(QStringLiteral("start (%1%2)")
                 .arg(t.elevated ? "elevated" : "not elevated")
                 .arg(!recovers         ? ""
                      : t.acceptsPrompt ? ", the start-up restore's prompt is accepted"
                                        : ", the start-up restore's prompt is declined"));
        _proc->engine = std::make_unique<DnsEngine>(deps());
        DnsEngine* engine = _proc->engine.get();
        _proc->lostSession = std::make_unique<LostSessionEnd>(
            _proc->signal, [engine] { return engine->shutdownForSignOut(); });
        if (!test::spinUntil([&] { return _proc->engine->adopted(); }, 20s))
            _broken = QStringLiteral("the start never finished adopting");
        drain();
        check();
    }

    // The process ends: whatever it had stops answering.
    void end() {
        if (!_proc)
            return;
        *_proc->alive = false;
        _proc->engine->dispose();
        drain();
        _proc->lostSession.reset();
        _proc->engine.reset();
        drain();
        _proc.reset();
    }

    void drain() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // Runs a task of the engine to its end, letting held parts go when they wait
    // (as the route helper's time limit and the service's answer would).
    void finish(const std::shared_ptr<test::TaskProbe<bool>>& probe, const QString& what) {
        settle([&] { return probe->done; }, what);
    }

    template <class F> std::shared_ptr<test::TaskProbe<bool>> begin(F make) {
        return test::startTask([](F m) -> QCoro::Task<bool> {
            try {
                co_await m();
            } catch (const std::exception& e) {
                qDebug().noquote() << "ways out: the step ended with an error:" << e.what();
            }
            co_return true;
        }(std::move(make)));
    }

    // A connect run to its end, unless a step is under way.
    void connectUnlessBusy() {
        if (!isBusy(phase()))
            finish(begin([this] { return engine().connect(); }), "connect");
    }
    // A connect left waiting for the device service's enrollment answer.
    std::shared_ptr<test::TaskProbe<bool>> connectHeldAtEnrollment() {
        _proc->devices->holds = true;
        auto pending = begin([this] { return engine().connect(); });
        test::spinUntil([&] { return _proc->devices->waiting() || pending->done; }, 5s);
        return pending;
    }
    // A connect with the route on, left waiting for the route helper.
    std::shared_ptr<test::TaskProbe<bool>> connectHeldAtTheRoute() {
        _routeOn = true;
        _proc->route->holds = true;
        auto pending = begin([this] { return engine().connect(); });
        test::spinUntil([&] { return _proc->route->waiting() || pending->done; }, 5s);
        return pending;
    }

    void promptFor(const char* what) {
        auto t = host->table();
        t.acceptsPrompt = chance(70);
        host->setTable(t);
        note(QStringLiteral("  the consent prompt for the %1 is %2")
                 .arg(what)
                 .arg(t.acceptsPrompt ? "accepted" : "declined"));
    }

    void faults() {
        if (chance(8)) {
            prefs->failWrites = 1;
            note("  the next preferences write fails");
        }
        if (chance(6)) {
            host->failRestore = true;
            note("  the next restore fails");
        }
    }
    void clearFaults() {
        prefs->failWrites = 0;
        host->failRestore = false;
        host->failChangeAfter.reset();
        host->promptDelay = 0ms;
        _proc->route->fails = false;
        _proc->route->holds = false;
        _proc->devices->holds = false;
        _proc->devices->answerAsUsual();
    }

    // Waits until `done`, letting held parts go when they wait.
    void settle(const std::function<bool()>& done, const QString& what) {
        if (test::spinUntil(done, 3s))
            return;
        // Still waiting: whatever is held answers now.
        if (_proc) {
            _proc->route->release(false);
            for (auto& f : _proc->forwarders)
                f->reach.complete(true);
            _proc->devices->release();
        }
        if (!test::spinUntil(done, 20s))
            _broken = what + QStringLiteral(" never finished");
    }

    std::shared_ptr<WaysForwarder> liveForwarder() {
        for (auto& f : _proc->forwarders)
            if (f->answering())
                return f;
        return nullptr;
    }

    // What the service says when asked: the device gone, listed without its
    // resolver address, or no answer. Returns whether the address is withdrawn.
    bool verdict(int which) {
        static const char* names[] = {"the device is gone", "its resolver address is withdrawn",
                                      "the service is unreachable"};
        auto& d = *_proc->devices;
        QString how = QString::fromLatin1(names[which]);
        if (which == 0) {
            d.listAnswer = DeviceRoster{};
        } else if (which == 1) {
            DeviceRoster roster;
            Device revoked = test::FakeDevices::usable(41, kDohUrl);
            revoked.hasToken = false;
            revoked.dohUrl.reset();
            roster.items = {revoked};
            d.listAnswer = roster;
            if (chance(30)) {
                d.rotateAnswer = unreachable();
                how += QStringLiteral(", then unreachable for a new one");
            }
        } else {
            d.listAnswer = unreachable();
        }
        note(QStringLiteral("  the service: ") + how);
        return which < 2;
    }

    // The watchdog's time comes while connected.
    void watchdog() {
        note("the watchdog's check comes");
        verdict(pick(3));
        promptFor("restore");
        faults();
        finish(begin([this] { return engine().checkStillEnrolled(); }), "the watchdog's check");
        clearFaults();
    }

    // The personal resolver starts refusing every query; the counters' next
    // report comes when the window is shown again.
    void refusals() {
        const std::shared_ptr<WaysForwarder> live = liveForwarder();
        if (!live || phase() != P::connected)
            return;
        note("the resolver refuses every query");
        live->withdrawn = verdict(pick(3));
        live->refuse(6);
        promptFor("restore");
        faults();
        bool checked = false;
        const QMetaObject::Connection heard =
            QObject::connect(&engine(), &DnsEngine::enrollmentChecked, &engine(), [&] { checked = true; });
        const int lists = _proc->devices->lists;
        note("  the window is hidden and shown again");
        reportCounters();
        if (_proc->devices->lists > lists)
            settle([&] { return checked; }, "the check after the refusals");
        QObject::disconnect(heard);
        clearFaults();
    }

    // The counters' next report: the window is hidden and shown again.
    void reportCounters() {
        engine().setWindowSeen(false);
        engine().setWindowSeen(true);
        drain();
    }

    // The resolver cannot be reached for 16 s (every exchange times out); then
    // it answers again, or stays silent until the user disconnects.
    void silence() {
        const std::shared_ptr<WaysForwarder> live = liveForwarder();
        if (!live || phase() != P::connected)
            return;
        note("the resolver answers nothing for 16 s");
        live->timeOut(4, _now);
        _now += 16s;
        reportCounters();
        check();
        if (!_broken.isEmpty() || chance(50))
            return; // until the user disconnects (or another step)
        note("  then it answers again");
        live->answer();
        reportCounters();
        if (engine().state().resolverSilent)
            breakRule(
                QStringLiteral("rule 6: the resolver answers again but the state still says it does not"));
    }

    // The service refuses the session's tokens (it forgot them); the service
    // client drops the tokens and raises the signal, as after a refused renewal.
    void loseSession() {
        static const char* whens[] = {"while connected", "while enrolling", "while connecting", "while held"};
        const int when = pick(4);
        note(QStringLiteral("the service refuses the session %1").arg(whens[when]));
        std::shared_ptr<test::TaskProbe<bool>> pending;
        if (when == 0) {
            connectUnlessBusy();
        } else if (when == 1) {
            _proc->devices->registerAnswer = ApiException(apiStatusText(401), std::nullopt, 401);
            pending = connectHeldAtEnrollment();
        } else if (when == 2) {
            pending = connectHeldAtTheRoute();
        } else {
            connectUnlessBusy();
            auto t = host->table();
            t.acceptsPrompt = false;
            host->setTable(t);
            note("  disconnect, the consent prompt for the restore is declined");
            finish(begin([this] { return engine().disconnect(); }), "disconnect");
        }
        if (!_broken.isEmpty())
            return;
        promptFor("restore");
        faults();
        test::await(_proc->tokens->clear());
        _proc->signal->reportSessionRefused();
        settle([&] { return !_proc->lostSession->ending(); }, "the end of the lost session");
        _proc->devices->release();
        if (pending)
            finish(pending, "the step before the lost session");
        _signedIn = false;
        note("  signed out by the service");
        clearFaults();
        const std::shared_ptr<WaysForwarder> live = liveForwarder();
        if (live && engine().windowsStillOurs()) {
            // Held: the forwarder answers on with the address it has, which the
            // service no longer accepts.
            note("  the resolver refuses the forgotten device for 16 s");
            live->refuseForgotten(4, _now);
            _now += 16s;
            reportCounters();
        }
    }

    void connect() {
        _routeOn = chance(40);
        _proc->route->fails = _routeOn && chance(20);
        if (chance(8)) {
            host->failChangeAfter = 1;
            note("  the DNS write fails after one adapter");
        }
        note(QStringLiteral("connect (route %1%2)")
                 .arg(_routeOn ? "on" : "off")
                 .arg(_proc->route->fails ? ", the helper fails" : ""));
        promptFor("change");
        faults();
        finish(begin([this] { return engine().connect(); }), "connect");
        clearFaults();
    }

    void disconnect(bool toggle) {
        note(toggle ? "toggle" : "disconnect");
        promptFor("restore");
        faults();
        const bool lateConfirmation = chance(30) && !_proc->forwarders.empty();
        if (lateConfirmation)
            host->promptDelay = 1ms;
        const int prompts = host->prompts();
        auto probe = begin([this, toggle] { return toggle ? engine().toggle() : engine().disconnect(); });
        if (lateConfirmation) {
            // Windows' lookup check of the start answers while the restore waits.
            test::spinUntil([&] { return probe->done || host->prompts() > prompts || host->restoring(); },
                            5s);
            note("  the start's check that Windows asks us answers (no) during the stop");
            _proc->forwarders.back()->reach.complete(false);
        }
        finish(probe, toggle ? "toggle" : "disconnect");
        clearFaults();
    }

    void quit(bool sessionEnd) {
        auto t = host->table();
        if (sessionEnd) {
            note(QStringLiteral("the Windows session ends (%1)")
                     .arg(t.elevated ? "elevated" : "not elevated"));
            host->promptCannotShow = true;
        } else {
            note("quit");
            promptFor("restore");
        }
        faults();
        finish(begin([this] { return engine().shutdownForQuit(8s); }), "quit");
        clearFaults();
        host->promptCannotShow = false;
        if (!sessionEnd && !processMayEnd())
            return; // the session's end ends every process
        end();
        if (sessionEnd) {
            note("  Windows starts again");
            test::await(host->boot());
        }
        start();
    }

    // After a quit: the process ends unless Windows still points at it (a restore
    // declined or failed), as the quit sequence decides.
    bool processMayEnd() {
        if (!_proc || !_proc->engine)
            return true;
        const P p = phase();
        if (!engine().windowsStillOurs())
            return true;
        note(QStringLiteral("  the process stays (%1)").arg(phaseName(p)));
        return false;
    }

    void crash() {
        note("crash, then start again");
        end();
        start();
    }

    void signIn() {
        note("sign in");
        test::await(_proc->tokens->save({QStringLiteral("acc"), QStringLiteral("ref")}));
        _signedIn = true;
    }

    QCoro::Task<> signOutTask() {
        Process* proc = _proc.get();
        co_await proc->engine->shutdownForSignOut();
        co_await proc->tokens->clear();
    }

    void signOut() {
        static const char* whens[] = {"now", "while enrolling", "while connecting", "while connected",
                                      "while stopping"};
        const int when = pick(5);
        note(QStringLiteral("sign out %1").arg(whens[when]));
        std::shared_ptr<test::TaskProbe<bool>> pending;
        if (when == 1) {
            pending = connectHeldAtEnrollment();
        } else if (when == 2) {
            pending = connectHeldAtTheRoute();
        } else if (when == 3) {
            connectUnlessBusy();
        } else if (when == 4) {
            host->promptDelay = 1ms;
            const int prompts = host->prompts();
            pending = begin([this] { return engine().disconnect(); });
            test::spinUntil([&] { return pending->done || host->prompts() > prompts; }, 5s);
        }
        promptFor("restore");
        faults();
        auto out = test::startTask([](World* w) -> QCoro::Task<bool> {
            try {
                co_await w->signOutTask();
            } catch (const std::exception& e) {
                qDebug().noquote() << "ways out: sign-out failed:" << e.what();
                co_return false;
            }
            co_return true;
        }(this));
        finish(out, "sign-out");
        // The enrollment answers after the sign-out.
        _proc->devices->release();
        if (pending)
            finish(pending, "the step before the sign-out");
        if (out->value && *out->value) {
            _signedIn = false;
            note("  signed out");
        } else {
            note("  the sign-out failed; the account stays signed in");
        }
        clearFaults();
    }

    void adapterChange() {
        auto t = host->table();
        const int what = pick(3);
        if (what == 0) {
            const int index = 30 + pick(20);
            for (const auto& a : t.adapters)
                if (a.index == index)
                    return;
            SimulatedAdapter a{.index = index,
                               .alias = QStringLiteral("VPN %1").arg(index),
                               .up = true,
                               .ipv4 = {QStringLiteral("10.8.0.1")},
                               .ipv6 = {}};
            t.adapters.push_back(a);
            _expected.insert(index, Expected{a.ipv4, a.ipv6});
            note(QStringLiteral("an adapter appears (%1)").arg(index));
        } else if (what == 1) {
            if (t.adapters.size() <= 1)
                return;
            const int i = pick(t.adapters.size());
            note(QStringLiteral("an adapter disappears (%1)").arg(t.adapters[i].index));
            _expected.remove(t.adapters[i].index);
            t.adapters.removeAt(i);
        } else {
            const int i = pick(t.adapters.size());
            auto& a = t.adapters[i];
            a.ipv4 = {QStringLiteral("10.0.%1.1").arg(pick(200))};
            a.ipv6 = {QStringLiteral("fd00::%1").arg(pick(200) + 1)};
            _expected.insert(a.index, Expected{a.ipv4, a.ipv6});
            note(QStringLiteral("someone else sets the DNS of adapter %1").arg(a.index));
        }
        host->setTable(t);
    }

    void lateReach() {
        if (_proc->forwarders.empty())
            return;
        const bool reached = chance(50);
        note(QStringLiteral("Windows' lookup check answers (%1)").arg(reached ? "reached" : "not reached"));
        for (auto& f : _proc->forwarders)
            f->reach.complete(reached);
    }

    void step() {
        if (!_signedIn) {
            signIn();
            return;
        }
        const int r = pick(118);
        const bool connected = phase() == P::connected;
        if (r < 22)
            connect();
        else if (r < 36)
            disconnect(false);
        else if (r < 43)
            disconnect(true);
        else if (r < 49)
            quit(false);
        else if (r < 54)
            quit(true);
        else if (r < 61)
            crash();
        else if (r < 69)
            signOut();
        else if (r < 77)
            loseSession();
        else if (r < 83 && connected)
            watchdog();
        else if (r < 90 && connected)
            refusals();
        else if (r < 100 && connected)
            adapterChange();
        else if (r < 105)
            lateReach();
        else if (r < 113 && connected)
            silence();
        else
            connect();
        drain();
    }

    void breakRule(const QString& rule) {
        if (_broken.isEmpty())
            _broken = rule;
    }

    void check() {
        if (!_broken.isEmpty())
            return;
        const SimulatedHostTable t = host->table();
        bool answering = false;
        if (_proc)
            for (const auto& f : _proc->forwarders)
                answering = answering || f->answering();
        const bool shown = _proc && _proc->engine;
        const EngineState state = shown ? engine().state() : EngineState::initial();
        const bool nothingKept = !secure->values().contains(ResolverEnrollment::urlKey) ||
                                 !prefs->values.contains(WindowsTunnel::bootstrapKey);
        const bool saysNothingAnswers = shown && state.phase == P::failed && state.notice;
        QString pointed;
        for (const auto& a : t.adapters) {
            if (!a.up || !(a.ipv4.contains(kOurV4) || a.ipv6.contains(kOurV6)))
                continue;
            pointed =
                QStringLiteral("adapter %1 (%2 / %3)").arg(a.index).arg(a.ipv4.join(','), a.ipv6.join(','));
            if (!answering && !(nothingKept && saysNothingAnswers))
                breakRule(
                    QStringLiteral("rule 1: ") + pointed +
                    QStringLiteral(" points at the loopback forwarder but nothing of ours answers there"));
        }
        if (shown && state.phase == P::off) {
            for (const QString& why : notTheUsers(t))
                breakRule(QStringLiteral("rule 2: the state is off but ") + why);
        }
        if (shown && !pointed.isEmpty() && (state.phase == P::off || state.phase == P::failed) &&
            !state.notice)
            breakRule(QStringLiteral("rule 4: the state is %1 without a notice while ")
                          .arg(phaseName(state.phase)) +
                      pointed + QStringLiteral(" points at us"));
        if (shown && state.phase == P::connected && !state.notice)
            for (const auto& f : _proc->forwarders)
                if (f->answering() && f->refusing && f->withdrawn)
                    breakRule(
                        QStringLiteral("rule 5: the state is a plain connection while the resolver refuses "
                                       "every query (its address withdrawn)"));
        if (shown && !pointed.isEmpty() && !state.resolverSilent)
            for (const auto& f : _proc->forwarders)
                if (f->answering() && f->quietSince && _now - *f->quietSince > 15s)
                    breakRule(QStringLiteral("rule 6: the resolver has answered nothing for %1 s while ")
                                  .arg(std::chrono::duration_cast<std::chrono::seconds>(_now - *f->quietSince)
                                           .count()) +
                              pointed + QStringLiteral(" points at us, and the state does not say so"));
        if (!_signedIn) {
            for (const QString& key :
                 {QString::fromLatin1(TokenStore::accessKey), QString::fromLatin1(TokenStore::refreshKey),
                  ResolverEnrollment::urlKey, ResolverEnrollment::idKey})
                if (secure->values().contains(key))
                    breakRule(QStringLiteral("rule 3: signed out, but the secure store still holds ") + key);
        }
    }

    // The end: a quit the user allows leaves the user's own settings.
    void finish() {
        note("the end: quit with the prompt accepted");
        auto t = host->table();
        t.acceptsPrompt = true;
        host->setTable(t);
        clearFaults();
        finish(begin([this] { return engine().shutdownForQuit(8s); }), "the last quit");
        if (!_broken.isEmpty())
            return;
        const P p = phase();
        end();
        check();
        if (!_broken.isEmpty())
            return;
        for (const QString& why : notTheUsers(host->table()))
            breakRule(QStringLiteral("the end: after the last quit (%1) ").arg(phaseName(p)) + why);
    }

    // Each adapter whose servers are not the user's own, said as a rule's tail.
    QStringList notTheUsers(const SimulatedHostTable& t) const {
        QStringList found;
        for (const auto& a : t.adapters) {
            const Expected e = _expected.value(a.index);
            if (a.ipv4 != e.ipv4 || a.ipv6 != e.ipv6)
                found << QStringLiteral("adapter %1 has %2 / %3 instead of the user's %4 / %5")
                             .arg(a.index)
                             .arg(a.ipv4.join(','), a.ipv6.join(','), e.ipv4.join(','), e.ipv6.join(','));
        }
        return found;
    }

    quint32 _seed;
    std::mt19937 _rng;
    QStringList _steps;
    QString _broken;
    QMap<int, Expected> _expected;
    bool _signedIn = false;
    bool _routeOn = false;
    Clock::time_point _now = Clock::now(); // the engine's clock: only the silence moves it
    std::unique_ptr<Process> _proc;

public:
    std::shared_ptr<SimulatedWindowsHost> host = std::make_shared<SimulatedWindowsHost>();
    std::shared_ptr<test::MemoryDnsSettings> prefs =
        std::make_shared<test::MemoryDnsSettings>(); // writes can fail
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
};

std::vector<quint32> seeds() {
    if (const char* one = std::getenv("DNS_WAYS_OUT_SEED"))
        return {static_cast<quint32>(std::strtoul(one, nullptr, 10))};
    int count = 24;
    if (const char* n = std::getenv("DNS_WAYS_OUT_SEEDS"))
        count = std::max(1, std::atoi(n));
    std::vector<quint32> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(static_cast<quint32>(i));
    return out;
}

TEST(DnsWaysOut, EveryWayOutLeavesTheComputerWithDns) {
    int broken = 0;
    for (const quint32 seed : seeds()) {
        World world(seed);
        const QString failure = world.run(40);
        if (!failure.isEmpty()) {
            ++broken;
            ADD_FAILURE() << failure.toStdString();
            if (broken >= 5)
                break; // enough to read
        }
    }
    EXPECT_EQ(broken, 0);
}

} // namespace
} // namespace quelbor
