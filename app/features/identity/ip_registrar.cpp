#include "app/features/identity/ip_registrar.h"

#include "app/core/app_bootstrap.h"
#include "app/core/deadline.h"
#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/shared_preferences.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/identity/connectivity.h"
#include "app/features/services/account_lifetime.h"
#include "app/features/services/json_shape_fields.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"
#include "app/net/json_answer_fields.h"
#include "app/ui_kit/snack.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>

namespace quelbor {

// Long Persian texts stay whole: the formatter would split them anew on every run.
// clang-format off
const IpRegistrarTexts& ipRegistrarTexts() {
    static const IpRegistrarTexts texts{
        .capReached = QStringLiteral("سقف آدرس‌های ثبت‌شده پر است. برای افزودن این شبکه، یکی از آدرس‌های قبلی را حذف کنید."),
        .notRegistered = QStringLiteral("ثبت خودکار این شبکه ممکن نشد."),
        .probeTimedOut = QStringLiteral("درخواست DNS این دستگاه به سرور کلبور نرسید. اگر «DNS خصوصی» گوشی روشن است، خاموشش کنید."),
        .networkRegistered = QStringLiteral("این شبکه ثبت شده است"),
        .networkBlocked = QStringLiteral("این شبکه قابل ثبت نیست"),
        .networkUnregistered = QStringLiteral("این شبکه ثبت نشده"),
        .networksFull = QStringLiteral("سقف شبکه‌ها پر است"),
        .unverified = QStringLiteral("تأیید نشده"),
        .replaced = QStringLiteral("با آدرس تازه‌تری جایگزین شده"),
        .outsideCap = QStringLiteral("بیرون از سقف پلن"),
        .inactive = QStringLiteral("غیرفعال"),
        .removeWarning = QStringLiteral("دستگاه‌های این شبکه که برنامه ندارند دیگر سرویس نمی‌گیرند. خودِ این گوشی تحت تأثیر قرار نمی‌گیرد."),
    };
    return texts;
}
// clang-format on

IpRegistrarState IpRegistrarState::copyWith(const Patch& p) const {
    IpRegistrarState next = *this;
    if (p.phase)
        next.phase = *p.phase;
    if (p.status)
        next.status = p.status;
    if (p.clearStatus)
        next.status.reset();
    if (p.message)
        next.message = p.message;
    if (p.clearMessage)
        next.message.reset();
    if (p.loadError)
        next.loadError = p.loadError;
    if (p.clearLoadError)
        next.loadError.reset();
    return next;
}

IpRegistrar::IpRegistrar(std::shared_ptr<IdentityRepository> repository, std::function<bool()> autoRegister,
                         std::function<ConnectionPhase()> enginePhase, IpRegistrarOptions options,
                         QObject* parent)
    : QObject(parent)
    , _repository(std::move(repository))
    , _enabled(std::move(autoRegister))
    , _enginePhase(std::move(enginePhase))
    , _options(options) {
    _attemptTimer.setSingleShot(true);
    connect(&_attemptTimer, &QTimer::timeout, this, [this] {
        if (_attemptRefreshes)
            runDetached(refreshStatus(), "ip registrar refresh");
        else
            runDetached(_attempt(false), "ip registrar attempt");
    });
    connect(&_repeatTimer, &QTimer::timeout, this,
            [this] { runDetached(_attempt(false), "ip registrar attempt"); });
}

void IpRegistrar::_setState(IpRegistrarState next) {
    if (next == _state)
        return;
    _state = std::move(next);
    _addressModel.setRows(addressesView());
    emit stateChanged();
}

void IpRegistrar::_remember(const QString& ip, RegistrarPhase phase, std::optional<QString> message) {
    _outcomes.insert(ip, {message, phase});
    _setState(_state.copyWith({.phase = phase, .message = message, .clearMessage = !message.has_value()}));
}

void IpRegistrar::onEngineChanged(std::optional<ConnectionPhase> previous, ConnectionPhase next) {
    const bool was = previous == ConnectionPhase::connected;
    if (next == ConnectionPhase::connected && !was) {
        _schedule();
        _repeatTimer.start(_options.repeatInterval);
    } else if (next != ConnectionPhase::connected && was) {
        _repeatTimer.stop();
    }
}

void IpRegistrar::_schedule() {
    if (!_enabled())
        return;
    _attemptRefreshes = false;
    _attemptTimer.start(_options.attemptDelay);
}

void IpRegistrar::onNetworkChanged() {
    _setState(IpRegistrarState{});
    if (_enginePhase() == ConnectionPhase::connected) {
        _schedule();
    } else {
        _attemptRefreshes = true;
        _attemptTimer.start(_options.attemptDelay);
    }
}

void IpRegistrar::forget() {
    ++_account;
    _attemptTimer.stop();
    _outcomes.clear();
    _tried.clear();
    _busy = false; // a running attempt of the old account ends without touching anything
    _setState(IpRegistrarState{});
}

template <class T> QCoro::Task<T> IpRegistrar::_call(QCoro::Task<T> task) {
    try {
        // Every call is the repository's: a late one resumes into it, so it holds it.
        co_return co_await withDeadline(holding(_repository, std::move(task)), _options.callDeadline,
                                        "identity call");
    } catch (const DeadlineExceeded&) {
        throw ApiException::from(HttpFailure(HttpFailure::Kind::receiveTimeout, std::nullopt,
                                             QStringLiteral("identity call took too long")));
    }
}

QCoro::Task<> IpRegistrar::registerNow() {
    if (_state.status && _state.status->currentIp)
        _tried.remove(*_state.status->currentIp);
    co_await _attempt(true);
}

QCoro::Task<> IpRegistrar::_attempt(bool userAsked) {
    if (_busy)
        co_return;
    if (!userAsked && !_enabled())
        co_return;
    _busy = true;
    const auto account = _account;
    QPointer<IpRegistrar> self(this);
    // Every way out of the attempt, an exception included, clears the flag.
    struct Release {
        QPointer<IpRegistrar> registrar;
        std::uint64_t account;
        ~Release() {
            if (registrar && registrar->_account == account)
                registrar->_busy = false;
        }
    } release{self, account};
    const auto refuse = [&](const QString& message) {
        if (!_state.status)
            _setState(_state.copyWith({.loadError = message}));
        if (_state.status && _state.status->currentIp)
            _remember(*_state.status->currentIp, RegistrarPhase::refused, message);
        else
            _setState(_state.copyWith({.phase = RegistrarPhase::refused, .message = message}));
    };
    try {
        co_await _attemptSteps(userAsked, account);
    } catch (const ApiException& e) {
        if (self && _live(account))
            refuse(e.message());
    } catch (const json::ShapeError&) {
        // A malformed answer is the service's failure like any other.
        if (self && _live(account))
            refuse(json::unreadable().message());
    } catch (...) {
        // Anything else still ends the attempt (the button must not spin), then goes on up.
        if (self && _live(account))
            _setState(_state.copyWith(
                {.phase = RegistrarPhase::refused, .message = ipRegistrarTexts().notRegistered}));
        throw;
    }
}

QCoro::Task<> IpRegistrar::_attemptSteps(bool, std::uint64_t account) {
    QPointer<IpRegistrar> self(this);
    const auto gone = [&] { return !self || !_live(account); };
    const IdentityStatus status = co_await _call(_repository->status());
    if (gone())
        co_return;
    _setState(_state.copyWith({.status = status, .clearMessage = true, .clearLoadError = true}));
    if (!status.currentIp)
        co_return;
    const QString ip = *status.currentIp;
    // The address the service saw, not the network's other family (dual stack).
    if (status.currentIpRegistered) {
        _remember(ip, RegistrarPhase::registered, std::nullopt);
        co_return;
    }
    if (status.currentIpBlocked) {
        _setState(_state.copyWith({.phase = RegistrarPhase::idle,
                                   .message = status.currentIpWarning,
                                   .clearMessage = !status.currentIpWarning.has_value()}));
        co_return;
    }
    if (status.activeCount >= status.maxIps) {
        _setState(_state.copyWith({.phase = RegistrarPhase::idle, .message = ipRegistrarTexts().capReached}));
        co_return;
    }
    if (_tried.contains(ip)) {
        const auto it = _outcomes.constFind(ip);
        if (it == _outcomes.cend() || it->second == RegistrarPhase::registered)
            _setState(_state.copyWith({.phase = RegistrarPhase::idle, .clearMessage = true}));
        else
            _setState(_state.copyWith(
                {.phase = it->second, .message = it->first, .clearMessage = !it->first.has_value()}));
        co_return;
    }
    _tried.insert(ip);
    _setState(_state.copyWith({.phase = RegistrarPhase::proving, .clearMessage = true}));

    const ProbeChallenge challenge = co_await _call(_repository->startProbe(ip));
    if (gone())
        co_return;
    co_await _repository->triggerLookup(challenge.hostname);
    if (gone())
        co_return;
    const ProbeResult result = co_await _awaitProbe(challenge.nonce, account);
    if (gone())
        co_return;
    if (result.status != ProbeOutcome::matched) {
        _remember(ip, RegistrarPhase::refused, result.message.value_or(ipRegistrarTexts().notRegistered));
        co_return;
    }
    co_await _call(_repository->confirm(challenge.nonce));
    if (gone())
        co_return;
    const IdentityStatus after = co_await _call(_repository->status());
    if (gone())
        co_return;
    _setState(_state.copyWith({.status = after}));
    if (after.currentIp == ip && after.currentIpRegistered)
        _remember(ip, RegistrarPhase::registered, std::nullopt);
    else
        _setState(_state.copyWith({.phase = RegistrarPhase::idle, .clearMessage = true}));
}

QCoro::Task<ProbeResult> IpRegistrar::_awaitProbe(QString nonce, std::uint64_t account) {
    QPointer<IpRegistrar> self(this);
    QDeadlineTimer deadline(_options.probeWindow);
    while (!deadline.hasExpired()) {
        co_await QCoro::sleepFor(_options.pollInterval);
        if (!self || !_live(account))
            co_return ProbeResult{};
        ProbeResult r = co_await _call(_repository->pollProbe(nonce));
        if (r.status != ProbeOutcome::pending)
            co_return r;
    }
    ProbeResult timedOut;
    timedOut.status = ProbeOutcome::mismatch;
    timedOut.diagnosis = QStringLiteral("public_resolver");
    timedOut.message = ipRegistrarTexts().probeTimedOut;
    co_return timedOut;
}

QCoro::Task<> IpRegistrar::refreshStatus() {
    QPointer<IpRegistrar> self(this);
    const auto account = _account;
    IdentityStatus s;
    std::optional<QString> failure;
    if (self && !_state.status)
        _setState(_state.copyWith({.clearLoadError = true})); // the placeholders while it is asked again
    try {
        s = co_await _call(_repository->status());
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (const json::ShapeError&) {
        failure = json::unreadable().message(); // a malformed answer is the service's failure
    }
    if (!self || !_live(account))
        co_return;
    if (failure) {
        // Without a status the page shows the error and its retry; with one it keeps it.
        _setState(_state.copyWith({.loadError = *failure}));
        co_return;
    }
    RegistrarPhase phase = RegistrarPhase::idle;
    if (s.currentIpRegistered)
        phase = RegistrarPhase::registered;
    else if (s.currentIp && _outcomes.value(*s.currentIp).second == RegistrarPhase::refused &&
             _outcomes.contains(*s.currentIp))
        phase = RegistrarPhase::refused;
    _setState(_state.copyWith({.phase = phase, .status = s, .clearLoadError = true}));
}

QString IpRegistrar::phaseName() const {
    switch (_state.phase) {
    case RegistrarPhase::idle:
        return QStringLiteral("idle");
    case RegistrarPhase::proving:
        return QStringLiteral("proving");
    case RegistrarPhase::registered:
        return QStringLiteral("registered");
    case RegistrarPhase::refused:
        return QStringLiteral("refused");
    }
    return {};
}

namespace {
QString shownAddress(const QString& ip) {
    return isolateLtr(toPersianDigits(ip));
}
} // namespace

QVariantMap IpRegistrar::currentView() const {
    if (!_state.status || !_state.status->currentIp)
        return {{"shown", false}};
    const IdentityStatus& s = *_state.status;
    QString headline, tone;
    if (s.currentIpRegistered) {
        headline = ipRegistrarTexts().networkRegistered;
        tone = QStringLiteral("success");
    } else if (s.currentIpBlocked) {
        headline = ipRegistrarTexts().networkBlocked;
        tone = QStringLiteral("warning");
    } else if (s.activeCount < s.maxIps) {
        headline = ipRegistrarTexts().networkUnregistered;
        tone = QStringLiteral("info");
    } else {
        headline = ipRegistrarTexts().networksFull;
        tone = QStringLiteral("warning");
    }
    return {{"shown", true},
            {"headline", headline},
            {"tone", tone},
            {"ip", shownAddress(*s.currentIp)},
            {"country", s.currentIpCountry.value_or(QString())},
            {"org", s.currentIpOrg.value_or(QString())},
            {"warning", s.currentIpWarning.value_or(QString())},
            {"registerable", s.currentIpIsRegisterable()},
            {"busy", _state.phase == RegistrarPhase::proving},
            {"highlighted", !s.currentIpRegistered && !s.currentIpBlocked}};
}

QVariantList IpRegistrar::addressesView() const {
    QVariantList out;
    if (!_state.status)
        return out;
    for (const auto& a : _state.status->ips) {
        QString second, tone = QStringLiteral("secondary");
        if (a.isActive) {
            second = a.asnOrg.value_or(QString());
        } else {
            tone = QStringLiteral("warning");
            const QString r = a.inactiveReason.value_or(QString());
            second = r == QLatin1String("unverified") ? ipRegistrarTexts().unverified
                     : r == QLatin1String("replaced") ? ipRegistrarTexts().replaced
                     : r == QLatin1String("cap")      ? ipRegistrarTexts().outsideCap
                                                      : ipRegistrarTexts().inactive;
        }
        out.push_back(QVariantMap{{"id", static_cast<qint64>(a.id)},
                                  {"ip", shownAddress(a.ip)},
                                  {"rawIp", a.ip},
                                  {"active", a.isActive},
                                  {"current", a.isCurrent},
                                  {"second", second},
                                  {"secondTone", tone}});
    }
    return out;
}

QString IpRegistrar::countText() const {
    if (!_state.status)
        return {};
    return toPersianDigits(QString::number(_state.status->activeCount) + QStringLiteral(" از ") +
                           QString::number(_state.status->maxIps));
}

bool IpRegistrar::capReachedFlag() const {
    return _state.status && _state.status->activeCount >= _state.status->maxIps;
}

bool IpRegistrar::behindCgnat() const {
    return _state.status && _state.status->currentIpBlockReason == IpBlockReason::cgnat;
}

QString IpRegistrar::removeQuestion(const QString& ip) const {
    return ipRegistrarTexts().removeWarning + QStringLiteral("\n\n") + shownAddress(ip);
}

namespace {
QCoro::Task<> registerAndReport(QPointer<IpRegistrar> registrar, QPointer<QObject> context) {
    co_await registrar->registerNow();
    if (registrar && context && registrar->state().phase == RegistrarPhase::refused &&
        registrar->state().message)
        kit::QSnack::show(context.data(), *registrar->state().message, kit::QSnackTone::failure);
}

QCoro::Task<> removeThenRefresh(QPointer<IpRegistrar> registrar, std::shared_ptr<IdentityRepository> repo,
                                std::int64_t id) {
    co_await repo->remove(id);
    if (registrar)
        co_await registrar->refreshStatus();
}
} // namespace

void IpRegistrar::registerFromView(QObject* context) {
    runDetached(registerAndReport(QPointer<IpRegistrar>(this), QPointer<QObject>(context)),
                "register network");
}

void IpRegistrar::refreshNow() {
    runDetached(refreshStatus(), "identity refresh");
}

void IpRegistrar::ensureStatus() {
    if (!_state.status && !_busy)
        refreshNow();
}

void IpRegistrar::removeAddress(qint64 id, QObject* context) {
    runViewAction(removeThenRefresh(QPointer<IpRegistrar>(this), _repository, id), context, "remove network");
}

const Provider<IpRegistrar> ipRegistrarProvider{
    "ipRegistrarProvider", [](ProviderScope& scope) {
        auto prefs = scope.get(sharedPreferencesProvider);
        auto engine = scope.get(dnsEngineProvider);
        std::weak_ptr<DnsEngine> weakEngine = engine;
        auto registrar = std::make_shared<IpRegistrar>(
            scope.get(identityRepositoryProvider),
            [prefs] { return prefs->getBool(QStringLiteral("auto_register_ip")).value_or(true); },
            [weakEngine] {
                const auto e = weakEngine.lock();
                return e ? e->state().phase : ConnectionPhase::off;
            });
        auto* raw = registrar.get();
        // Changes only: the state at this moment does not count as one.
        auto previous = std::make_shared<ConnectionPhase>(engine->state().phase);
        QObject::connect(engine.get(), &DnsEngine::stateChanged, raw, [raw, previous](const EngineState& s) {
            const ConnectionPhase before = *previous;
            *previous = s.phase;
            if (before != s.phase)
                raw->onEngineChanged(before, s.phase);
        });
        auto* network = ConnectivityWatch::platform(raw);
        QObject::connect(network, &ConnectivityWatch::changed, raw, [raw] { raw->onNetworkChanged(); });
        followSession(scope, raw, [raw] { raw->forget(); });
        return registrar;
    }};

IpRegistrar* IpRegistrar::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, ipRegistrarProvider);
}

} // namespace quelbor
