#include "app/features/dns/windows_tunnel.h"

#include "app/core/detached.h"
#include "app/features/dns/dns_thread.h"
#include "app/features/dns/windows_port_holder.h"
#include "app/platform/command_runner.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QPointer>

namespace quelbor {

namespace tunnel_texts {
QString selfTestNotice() {
    return QStringLiteral(
        "اتصال برقرار شد، اما آزمایش داخلی برنامه بی‌پاسخ ماند. اگر صفحه‌ها باز نمی‌شوند، "
        "اتصال را قطع کنید تا تنظیمات DNS ویندوز به حالت قبل برگردد.");
}
QString windowsNotAskingNotice() {
    return QStringLiteral(
        "اتصال برقرار است، اما ویندوز پرسش‌های DNS خود را به کلبور نمی‌فرستد، پس سرویس‌ها "
        "اعمال نمی‌شوند. معمولاً یک برنامهٔ DNS یا VPN دیگر، یا «DNS رمزنگاری‌شده» در تنظیمات "
        "مرورگر، جلوی آن را گرفته است. آن‌ها را خاموش کنید و دوباره وصل شوید.");
}
QString routeMissingNotice() {
    return QStringLiteral("فایل مسیر ویژه کنار برنامه نیست؛ برنامه را دوباره نصب کنید. DNS وصل است.");
}
QString routeDriverMissingNotice() {
    return QStringLiteral(
        "درایور مسیر ویژه (wintun.dll) کنار برنامه نیست؛ برنامه را دوباره نصب کنید. DNS وصل است.");
}
QString routeFailedNotice() {
    return QStringLiteral("مسیر ویژه روی این ویندوز بالا نیامد؛ DNS وصل است.");
}
QString routeNotice(const QString& why) {
    return why == QStringLiteral("missing")  ? routeMissingNotice()
           : why == QStringLiteral("driver") ? routeDriverMissingNotice()
                                             : routeFailedNotice();
}
QString restoreDeclinedNotice() {
    return QStringLiteral(
        "تنظیمات DNS ویندوز به حالت قبل برنگشت، چون اجازهٔ تغییر داده نشد. تا برگشتن آن، کلبور به "
        "پرسش‌های DNS پاسخ می‌دهد؛ دوباره قطع کنید و اجازه دهید.");
}
QString restoreFailedNotice() {
    return QStringLiteral(
        "ویندوز تنظیمات DNS را به حالت قبل برنگرداند. تا برگشتن آن، کلبور به پرسش‌های DNS پاسخ "
        "می‌دهد؛ دوباره قطع کنید.");
}
QString nothingAnswersDeclinedNotice() {
    return QStringLiteral(
        "تنظیمات DNS ویندوز هنوز به کلبور اشاره می‌کند و به حالت قبل برنگشت، چون اجازهٔ تغییر داده "
        "نشد؛ تا برگشتن آن، صفحه‌ها باز نمی‌شوند. دکمهٔ اتصال را بزنید، یا قطع کنید و اجازه دهید.");
}
QString nothingAnswersFailedNotice() {
    return QStringLiteral(
        "تنظیمات DNS ویندوز هنوز به کلبور اشاره می‌کند و ویندوز آن را به حالت قبل برنگرداند؛ تا "
        "برگشتن آن، صفحه‌ها باز نمی‌شوند. دکمهٔ اتصال را بزنید، یا دوباره قطع کنید.");
}
} // namespace tunnel_texts

namespace {

class RealForwarder : public TunnelForwarder {
public:
    RealForwarder(const QString& url, const QList<QHostAddress>& bootstrap, DnsForwarder::Options options)
        : _thread(DnsThread::acquire())
        , _f(new DnsForwarder(url, bootstrap, std::move(options))) {
        _f->moveToThread(_thread->thread());
    }
    ~RealForwarder() override {
        // Destroyed on its own thread, after everything asked of it before.
        _thread->post([f = _f] { delete f; });
    }

    QCoro::Task<bool> start() override {
        struct Started {
            bool ok = false;
            QString bindError, boundAddress;
            bool ipv6 = false;
        };
        std::shared_ptr<DnsThread> thread = _thread;
        DnsForwarder* f = _f;
        // Named functions, not temporaries: g++ 12 mishandles temporaries inside co_await.
        const std::function<QCoro::Task<Started>()> work = [f]() -> QCoro::Task<Started> {
            const bool ok = f->start();
            co_return Started{ok, f->bindError(), f->boundAddress(), f->hasIpv6()};
        };
        const Started s = co_await thread->run(work);
        _bindError = s.bindError;
        _boundAddress = s.boundAddress;
        _ipv6 = s.ipv6;
        co_return s.ok;
    }
    void stop() override {
        _thread->post([f = _f] { f->stop(); });
        _boundAddress.clear();
        _ipv6 = false;
    }
    QCoro::Task<bool> warmUp() override { return probe(&DnsForwarder::warmUp); }
    QCoro::Task<bool> selfTest() override { return probe(&DnsForwarder::selfTest); }
    QCoro::Task<bool> systemLookupReachesUs() override { return probe(&DnsForwarder::systemLookupReachesUs); }
    void setOnAnswer(DnsForwarder::AnswerHook hook) override {
        _thread->post([f = _f, hook = std::move(hook)] { f->onAnswer = hook; });
    }
    qint64 answered() const override { return _f->answered(); }
    qint64 failed() const override { return _f->failed(); }
    qint64 refused() const override { return _f->refused(); }
    QString lastError() const override { return _lastError; }
    QString bindError() const override { return _bindError; }
    QString boundAddress() const override { return _boundAddress; }
    bool hasIpv6() const override { return _ipv6; }

private:
    struct Probed {
        bool ok = false;
        QString lastError;
    };
    static QCoro::Task<Probed> probeThere(DnsForwarder* f, QCoro::Task<bool> (DnsForwarder::*what)()) {
        const bool ok = co_await (f->*what)();
        co_return Probed{ok, f->lastError()};
    }
    QCoro::Task<bool> probe(QCoro::Task<bool> (DnsForwarder::*what)()) {
        std::shared_ptr<DnsThread> thread = _thread;
        DnsForwarder* f = _f;
        const std::function<QCoro::Task<Probed>()> work = [f, what] { return probeThere(f, what); };
        const Probed p = co_await thread->run(work);
        _lastError = p.lastError;
        co_return p.ok;
    }

    std::shared_ptr<DnsThread> _thread;
    DnsForwarder* _f; // lives on _thread; only its counters are read here
    QString _lastError, _bindError, _boundAddress;
    bool _ipv6 = false;
};

} // namespace

ForwarderFactory dnsForwarderFactory(DnsForwarder::Options options) {
    return [options](const QString& url, const QList<QHostAddress>& bootstrap) {
        return std::make_shared<RealForwarder>(url, bootstrap, options);
    };
}

// Holds the one-operation-at-a-time lock for a coroutine, also when it throws.
class WindowsTunnel::OpGuard {
public:
    explicit OpGuard(WindowsTunnel* t)
        : _t(t) {}
    ~OpGuard() {
        if (_t)
            _t->_release();
    }
    OpGuard(const OpGuard&) = delete;
    OpGuard& operator=(const OpGuard&) = delete;

private:
    QPointer<WindowsTunnel> _t;
};

WindowsTunnel::WindowsTunnel(TunnelDeps deps, QObject* parent)
    : QObject(parent)
    , _deps(std::move(deps))
    , _switcher(*_deps.runner, *_deps.prefs, _deps.powershell) {
    _statusTimer.setInterval(_deps.statusInterval);
    connect(&_statusTimer, &QTimer::timeout, this, &WindowsTunnel::reportNow);
}

void WindowsTunnel::reportNow() {
    if (!_statusTimer.isActive())
        return;
    if (_held && _forwarder)
        _emitHeld();
    else
        _emit(true);
}

WindowsTunnel::~WindowsTunnel() {
    _closed = true;
    if (_deps.kestrivon)
        _deps.kestrivon->onChange = nullptr;
}

QCoro::Task<> WindowsTunnel::_acquire() {
    QPointer<WindowsTunnel> self(this);
    while (self && _operating) {
        AsyncCompletion<bool> turn;
        _waiters.push_back(turn);
        co_await turn;
    }
    if (self)
        _operating = true;
}

void WindowsTunnel::_release() {
    _operating = false;
    // Waiters resume from the event loop, each once, not inside the frame that releases.
    QTimer::singleShot(0, this, [this] {
        for (const auto& w : std::exchange(_waiters, {}))
            w.complete(true);
        emit operationDone();
    });
}

void WindowsTunnel::setResting(bool resting) {
    if (resting == _resting)
        return;
    _resting = resting;
    // A running timer starts its new interval from now.
    _statusTimer.setInterval(resting ? _deps.restingStatusInterval : _deps.statusInterval);
    if (!resting)
        reportNow();
}

void WindowsTunnel::_emitHeld() {
    if (_closed)
        return;
    TunnelEvent e;
    e.running = true;
    e.windowsStillOurs = true;
    e.notice = _held;
    e.answered = _forwarder ? _forwarder->answered() : 0;
    e.failed = _forwarder ? _forwarder->failed() : 0;
    e.refused = _forwarder ? _forwarder->refused() : 0;
    emit event(e);
}

void WindowsTunnel::_emitNothingAnswers() {
    if (_closed)
        return;
    TunnelEvent e;
    e.windowsStillOurs = true;
    e.notice = _held;
    emit event(e);
}

QCoro::Task<> WindowsTunnel::_keepBootstrap(QList<QHostAddress> bootstrap) {
    QStringList kept;
    for (const auto& a : bootstrap)
        kept << a.toString();
    // Only a help for a later start: a write that fails costs nothing now.
    try {
        co_await _deps.prefs->setString(bootstrapKey, kept.join(QLatin1Char(',')));
    } catch (const std::exception& e) {
        qDebug().noquote() << "windows dns: the resolver's addresses were not kept: " +
                                  QString::fromUtf8(e.what());
    }
}

QCoro::Task<> WindowsTunnel::_dropKeptBootstrap() {
    if (!_deps.prefs->getString(bootstrapKey))
        co_return;
    try {
        co_await _deps.prefs->remove(bootstrapKey);
    } catch (const std::exception& e) {
        qDebug().noquote() << "windows dns: the resolver's addresses stay kept: " +
                                  QString::fromUtf8(e.what());
    }
}

void WindowsTunnel::_emit(bool running, std::optional<EngineFault> fault, std::optional<QString> advice,
                          std::optional<QString> notice) {
    if (_closed)
        return;
    // A report of a connection that has since been stopped (or replaced) is old news.
    if (running && _live != _generation)
        return;
    TunnelEvent e;
    e.running = running;
    e.fault = fault;
    e.advice = std::move(advice);
    e.notice = std::move(notice);
    e.answered = _forwarder ? _forwarder->answered() : 0;
    e.failed = _forwarder ? _forwarder->failed() : 0;
    e.refused = _forwarder ? _forwarder->refused() : 0;
    e.kestrivon = _deps.kestrivon->running();
    e.kestrivonUp = _deps.kestrivon->up();
    // A route error of an earlier connection is no news when no route was asked for.
    e.kestrivonError = _routeAsked ? _deps.kestrivon->lastError() : QString();
    emit event(e);
}

TunnelEvent WindowsTunnel::snapshot() const {
    TunnelEvent e;
    e.running = _forwarder != nullptr;
    e.answered = _forwarder ? _forwarder->answered() : 0;
    e.failed = _forwarder ? _forwarder->failed() : 0;
    e.refused = _forwarder ? _forwarder->refused() : 0;
    e.kestrivon = _deps.kestrivon->running();
    e.kestrivonUp = _deps.kestrivon->up();
    return e;
}

QCoro::Task<bool> WindowsTunnel::start(QList<QHostAddress> bootstrap, QString dohUrl,
                                       std::optional<KestrivonStart> route) {
    const quint64 mine = ++_generation;
    QPointer<WindowsTunnel> self(this);
    co_await _acquire();
    OpGuard guard(this);
    auto cancelled = [&] { return !self || self->_closed || self->_generation != mine; };
    if (cancelled())
        co_return false;

    const bool clean = co_await _teardown(false);
    if (!self)
        co_return false;
    if (!clean && _held && _forwarder)
        co_return false; // Windows still points at the forwarder, which answers on: the event said why
    // Held with nothing answering (a start-up restore that could not be done):
    // this start answers there, or its fault says that Windows is still ours.
    _lastDetail.reset();
    _routeAsked = route.has_value();
    if (cancelled())
        co_return false;

    if (bootstrap.isEmpty()) {
        _lastDetail = QStringLiteral("no bootstrap address for the resolver host");
        _emit(false, EngineFault::resolverUnreachable, engine_texts::resolverHostNotFound());
        co_return false;
    }

    std::shared_ptr<TunnelForwarder> forwarder = _deps.forwarders(dohUrl, bootstrap);
    const bool bound = co_await forwarder->start();
    if (!self)
        co_return false;
    if (!bound) {
        QString detail = forwarder->bindError();
        const auto holder = co_await WindowsPortHolder::forPort(*_deps.runner, _deps.powershell);
        if (!self)
            co_return false;
        if (holder)
            detail += QStringLiteral(" — held by ") + holder->name + QStringLiteral(" (pid ") +
                      QString::number(holder->pid) + QLatin1Char(')');
        _lastDetail = detail;
        _emit(false, EngineFault::portInUse,
              holder ? std::optional<QString>(holder->advice()) : std::nullopt);
        co_return false;
    }
    _forwarder = forwarder;
    const QString address = forwarder->boundAddress();

    const bool warm = co_await forwarder->warmUp();
    if (!self)
        co_return false;
    if (!warm) {
        QString detail = QStringLiteral("resolver did not answer a probe before switching");
        if (!forwarder->lastError().isEmpty())
            detail += QStringLiteral(" — ") + forwarder->lastError();
        _lastDetail = detail;
        forwarder->stop();
        _forwarder.reset();
        _emit(false, EngineFault::resolverUnreachable);
        co_return false;
    }
    if (cancelled())
        co_return false; // the stop that cancelled tears down

    co_await _keepBootstrap(bootstrap);
    if (!self)
        co_return false;
    if (cancelled())
        co_return false;
    const DnsSwitchOutcome outcome = co_await _switcher.pointAt(address, forwarder->hasIpv6());
    if (!self)
        co_return false;
    if (outcome != DnsSwitchOutcome::ok) {
        // A change that failed halfway left its saved copy: put those adapters back.
        const std::optional<QString> switchError = _switcher.lastError();
        const bool putBack = co_await _putBack();
        if (!self)
            co_return false;
        if (!putBack)
            co_return false; // the forwarder answers on; the event said why
        _lastDetail = switchError;
        const EngineFault fault = outcome == DnsSwitchOutcome::notElevated  ? EngineFault::needsAdministrator
                                  : outcome == DnsSwitchOutcome::noAdapters ? EngineFault::noNetworkInterface
                                                                            : EngineFault::unknown;
        _emit(false, fault);
        co_return false;
    }
    _listeningAddress = address;
    _held.reset(); // Windows points at this forwarder now
    if (cancelled())
        co_return false;

    bool tested = co_await forwarder->selfTest();
    if (!self)
        co_return false;
    if (!tested && !cancelled()) {
        tested = co_await forwarder->selfTest();
        if (!self)
            co_return false;
    }
    if (!tested) {
        QString detail = QStringLiteral("forwarder bound on ") + address +
                         QStringLiteral(" but answered no query of its own");
        if (!forwarder->lastError().isEmpty())
            detail += QStringLiteral(" — ") + forwarder->lastError();
        _lastDetail = detail;
    }
    if (cancelled())
        co_return false;

    std::optional<QString> routeNotice;
    if (route) {
        _deps.kestrivon->onChange = [self] {
            if (self)
                self->_emit(self->_forwarder != nullptr);
        };
        // The helper hears of every answer before the asker does, from the DNS thread.
        forwarder->setOnAnswer(_deps.kestrivon->learner());
        _routeStarting = true;
        auto driver = _deps.kestrivon; // kept alive across the wait
        const bool routed = co_await driver->start(*route);
        if (!self)
            co_return false;
        _routeStarting = false;
        if (!routed) {
            routeNotice = tunnel_texts::routeNotice(_deps.kestrivon->lastError());
        }
        if (cancelled())
            co_return false;
    }

    _live = mine;
    _statusTimer.start();
    _emit(true, std::nullopt, std::nullopt,
          tested ? routeNotice : std::optional<QString>(tunnel_texts::selfTestNotice()));
    runDetached(_confirmWindowsIsAskingUs(forwarder, mine), "windows dns confirmation");
    co_return true;
}

QCoro::Task<> WindowsTunnel::_confirmWindowsIsAskingUs(std::shared_ptr<TunnelForwarder> forwarder,
                                                       quint64 generation) {
    QPointer<WindowsTunnel> self(this);
    auto gone = [&] { return !self || self->_forwarder != forwarder || self->_live != generation; };
    bool reached = co_await forwarder->systemLookupReachesUs();
    if (gone())
        co_return;
    if (!reached)
        reached = co_await forwarder->systemLookupReachesUs();
    if (gone() || reached)
        co_return;
    _lastDetail =
        QStringLiteral("windows is not sending its lookups to ") + _listeningAddress.value_or(QString());
    _emit(true, std::nullopt, std::nullopt, tunnel_texts::windowsNotAskingNotice());
}

QCoro::Task<bool> WindowsTunnel::_teardown(bool emitStopped) {
    QPointer<WindowsTunnel> self(this);
    _statusTimer.stop();
    _live = 0;
    _routeStarting = false;
    auto driver = _deps.kestrivon; // kept alive across the waits
    driver->onChange = nullptr;
    co_await driver->stop();
    if (!self)
        co_return false;
    const bool restored = co_await _putBack(emitStopped);
    if (!self)
        co_return false;
    if (restored && emitStopped)
        _emit(false);
    co_return restored;
}

QCoro::Task<bool> WindowsTunnel::_putBack(bool announce) {
    QPointer<WindowsTunnel> self(this);
    // Windows is put back while the forwarder still answers.
    bool restored = false;
    std::exception_ptr unsaved;
    try {
        restored = co_await _switcher.restore();
    } catch (const std::exception& e) {
        // Only the preferences write after the restore throws: Windows has its
        // settings back, the step ends with the error.
        qDebug().noquote() << "windows dns: " + QString::fromUtf8(e.what());
        unsaved = std::current_exception();
        restored = true;
    }
    if (!self)
        co_return false;
    if (!restored && _forwarder) {
        _held = _switcher.restoreDeclined() ? tunnel_texts::restoreDeclinedNotice()
                                            : tunnel_texts::restoreFailedNotice();
        _lastDetail = QStringLiteral("windows dns settings not put back, the forwarder keeps answering — ") +
                      _switcher.lastError().value_or(QString());
        // Its counters go on being reported: the engine tells a resolver that no longer answers.
        _statusTimer.start();
        _emitHeld();
        co_return false;
    }
    if (!restored) {
        _held = _switcher.restoreDeclined() ? tunnel_texts::nothingAnswersDeclinedNotice()
                                            : tunnel_texts::nothingAnswersFailedNotice();
        _lastDetail =
            QStringLiteral("windows dns settings not put back, and nothing of ours answers there — ") +
            _switcher.lastError().value_or(QString());
        if (announce)
            _emitNothingAnswers();
        co_return false;
    }
    _held.reset();
    if (!_switcher.hasSavedCopy()) {
        co_await _dropKeptBootstrap();
        if (!self)
            co_return false;
    }
    if (_forwarder) {
        _forwarder->stop();
        _forwarder.reset();
    }
    _listeningAddress.reset();
    if (unsaved)
        std::rethrow_exception(unsaved);
    co_return restored;
}

QCoro::Task<> WindowsTunnel::stop() {
    ++_generation; // a start under way gives up at its next step
    QPointer<WindowsTunnel> self(this);
    if (_routeStarting) {
        // The helper's start is cut short rather than waited for.
        _routeStarting = false;
        runDetached(
            [](std::shared_ptr<WindowsKestrivon> d) -> QCoro::Task<> { co_await d->stop(); }(_deps.kestrivon),
            "route stop");
    }
    co_await _acquire();
    OpGuard guard(this);
    if (!self)
        co_return;
    co_await _teardown(true);
}

QCoro::Task<> WindowsTunnel::recover() {
    QPointer<WindowsTunnel> self(this);
    co_await _acquire();
    OpGuard guard(this);
    if (!self)
        co_return;
    co_await _switcher.restoreIfDirty();
    if (!self)
        co_return;
    if (!_switcher.hasSavedCopy()) {
        co_await _dropKeptBootstrap();
        co_return;
    }
    // Declined or failed: Windows still points at the loopback address of the
    // last run, where nothing answers yet.
    _held = _switcher.restoreDeclined() ? tunnel_texts::nothingAnswersDeclinedNotice()
                                        : tunnel_texts::nothingAnswersFailedNotice();
    _lastDetail = QStringLiteral("windows dns settings of the last run not put back — ") +
                  _switcher.lastError().value_or(QString());
}

QCoro::Task<bool> WindowsTunnel::hold(std::optional<QString> dohUrl) {
    QPointer<WindowsTunnel> self(this);
    co_await _acquire();
    OpGuard guard(this);
    if (!self || _closed)
        co_return false;
    if (_forwarder || !_held)
        co_return _forwarder != nullptr;
    QList<QHostAddress> bootstrap;
    for (const QString& a : _deps.prefs->getString(bootstrapKey).value_or(QString()).split(QLatin1Char(',')))
        if (QHostAddress address; address.setAddress(a.trimmed()))
            bootstrap.push_back(address);
    if (dohUrl && !bootstrap.isEmpty()) {
        std::shared_ptr<TunnelForwarder> forwarder = _deps.forwarders(*dohUrl, bootstrap);
        const bool bound = co_await forwarder->start();
        if (!self)
            co_return false;
        // Only the address Windows lists is any use (a copy without that note names none).
        const QStringList written = _deps.prefs->getString(WindowsDnsSwitcher::writtenKey)
                                        .value_or(QString())
                                        .split(QLatin1Char(','));
        const QString address = bound ? forwarder->boundAddress() : QString();
        if (bound && (written.contains(address) || written == QStringList{QString()})) {
            _forwarder = forwarder;
            _listeningAddress = address;
            _held = _switcher.restoreDeclined() ? tunnel_texts::restoreDeclinedNotice()
                                                : tunnel_texts::restoreFailedNotice();
            _lastDetail = QStringLiteral("windows dns settings of the last run not put back, a forwarder "
                                         "answers on ") +
                          address;
            _statusTimer.start();
            _emitHeld();
            co_return true;
        }
        if (bound)
            forwarder->stop();
        _lastDetail = QStringLiteral("windows dns settings of the last run not put back, and no forwarder "
                                     "answers there — ") +
                      (bound ? QStringLiteral("bound ") + address : forwarder->bindError());
    }
    _emitNothingAnswers();
    co_return false;
}

void WindowsTunnel::dispose() {
    _statusTimer.stop();
    _closed = true;
    ++_generation;
}

} // namespace quelbor
