#include "app/features/home/home_controller.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/router.h"
#include "app/features/account/unread_controller.h"
#include "app/features/auth/account.h"
#include "app/features/dns/dns_engine.h"
#include "app/net/digits.h"

#include <QVariantMap>

namespace quelbor {
namespace home {

StatusText statusFor(ConnectionPhase phase, const std::optional<QString>& dohHost) {
    switch (phase) {
    case ConnectionPhase::off:
        return {
            QStringLiteral("خاموش"),
            QStringLiteral(
                "درخواست‌های DNS این دستگاه از مسیر شبکه‌ای که به آن وصل‌اید می‌رود.")};
    case ConnectionPhase::enrolling:
        return {QStringLiteral("در حال آماده‌سازی"),
                QStringLiteral("گرفتن نشانی اختصاصی این دستگاه…")};
    case ConnectionPhase::awaitingPermission:
        return {QStringLiteral("در انتظار اجازه"),
                QStringLiteral("برای هدایت DNS، اجازهٔ ساخت VPN لازم است.")};
    case ConnectionPhase::starting:
        return {QStringLiteral("در حال اتصال"),
                QStringLiteral("برقراری مسیر رمزنگاری‌شده…")};
    case ConnectionPhase::connected:
        return {QStringLiteral("محافظت فعال است"),
                dohHost && !dohHost->isEmpty()
                    ? QStringLiteral("از طریق ") + isolateLtr(*dohHost)
                    : rightToLeft(QStringLiteral("DNS رمزنگاری‌شده"))};
    case ConnectionPhase::stopping:
        return {QStringLiteral("در حال قطع"), QStringLiteral("بازگرداندن تنظیمات شبکه…")};
    case ConnectionPhase::failed:
        return {QStringLiteral("اتصال برقرار نشد"), QString()};
    }
    return {};
}

QString statusTone(ConnectionPhase phase) {
    if (phase == ConnectionPhase::connected)
        return QStringLiteral("accent");
    if (phase == ConnectionPhase::failed)
        return QStringLiteral("danger");
    return QStringLiteral("default");
}

StatusText statusOf(const EngineState& state) {
    if (state.phase == ConnectionPhase::connected && state.resolverSilent)
        return {
            QStringLiteral("سرور DNS پاسخ نمی‌دهد"),
            QStringLiteral(
                "پرسش‌های DNS بی‌پاسخ می‌ماند؛ قطع کنید تا DNS ویندوز برگردد.")};
    return statusFor(state.phase, state.dohHost);
}

QString statusToneOf(const EngineState& state) {
    if (state.phase == ConnectionPhase::connected && state.resolverSilent)
        return QStringLiteral("warning");
    return statusTone(state.phase);
}

QString pingTone(qint64 ms) {
    if (ms <= 100)
        return QStringLiteral("accent");
    if (ms <= 250)
        return QStringLiteral("warning");
    return QStringLiteral("danger");
}

QString pingText(qint64 ms) {
    return toPersianDigits(QString::number(ms)) + QStringLiteral(" ms");
}

bool pingStepCrossed(qint64 from, qint64 to) {
    const auto step = [](qint64 ms) { return ms >= 0 ? ms / 10 : (ms - 9) / 10; };
    return step(from) != step(to);
}

QString clock(std::chrono::milliseconds elapsed) {
    using namespace std::chrono;
    const auto d = std::max(elapsed, milliseconds::zero());
    const qint64 h = duration_cast<hours>(d).count();
    const qint64 totalMinutes = duration_cast<minutes>(d).count();
    const qint64 m = totalMinutes - 60 * h;
    const qint64 s = duration_cast<seconds>(d).count() - 60 * totalMinutes;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString text = h < 1 ? two(m) + ':' + two(s) : QString::number(h) + ':' + two(m) + ':' + two(s);
    return toPersianDigits(text);
}

QString bellLabel(int unread) {
    if (unread <= 0)
        return QStringLiteral("اعلان‌ها");
    return QStringLiteral("اعلان‌ها، ") + toPersianDigits(QString::number(unread)) +
           QStringLiteral(" مورد خوانده‌نشده");
}

StripLook stripLook(RegistrarPhase phase) {
    switch (phase) {
    case RegistrarPhase::idle:
        return {QStringLiteral("شبکهٔ فعلی"), QStringLiteral("wifi"), QStringLiteral("primary"), false};
    case RegistrarPhase::proving:
        return {QStringLiteral("در حال ثبت این شبکه"), QStringLiteral("refresh"), QStringLiteral("primary"),
                true};
    case RegistrarPhase::registered:
        return {QStringLiteral("این شبکه ثبت شده است"), QStringLiteral("verified"), QStringLiteral("success"),
                false};
    case RegistrarPhase::refused:
        return {QStringLiteral("این شبکه ثبت نشد"), QStringLiteral("info"), QStringLiteral("info"), false};
    }
    return {};
}

QString stripSubtitle(const IpRegistrarState& state) {
    if (state.message && !state.message->isEmpty())
        return *state.message;
    if (!state.status)
        return QStringLiteral("در حال خواندن وضعیت شبکه…");
    const IdentityStatus& s = *state.status;
    const bool byDns = s.dnsIp && !s.dnsIp->isEmpty();
    const std::optional<QString> address = byDns ? s.dnsIp : s.currentIp;
    const std::optional<QString> org = byDns ? s.dnsIpOrg : s.currentIpOrg;
    if (!address || address->isEmpty())
        return QStringLiteral("نشانی این شبکه هنوز مشخص نیست.");
    const QString shown = toPersianDigits(*address);
    if (org && !org->isEmpty())
        return shown + QStringLiteral(" — ") + *org;
    return shown;
}

bool stripCanRetry(const IpRegistrarState& state) {
    return state.phase == RegistrarPhase::refused ||
           (state.status && state.status->currentIpIsRegisterable());
}

bool stripShown(ConnectionPhase engine, const IpRegistrarState& state) {
    return engine == ConnectionPhase::connected || state.status.has_value();
}

} // namespace home

HomeController::HomeController(Deps deps, QObject* parent)
    : QObject(parent)
    , _deps(std::move(deps))
    , _state(_deps.engine->state()) {
    connect(_deps.engine.get(), &DnsEngine::stateChanged, this, &HomeController::onEngineState);
    connect(_deps.unread.get(), &UnreadCount::changed, this, &HomeController::changed);
    connect(_deps.account.get(), &AccountController::changed, this, &HomeController::changed);
    connect(_deps.registrar.get(), &IpRegistrar::stateChanged, this, &HomeController::changed);
    _deps.account->load();
}

void HomeController::onEngineState(const EngineState& state) {
    if (state == _state)
        return;
    _state = state;
    emit changed();
}

const EngineState& HomeController::_engine() const {
    return _state;
}

const IpRegistrarState& HomeController::_registrar() const {
    return _deps.registrar->state();
}

QString HomeController::phase() const {
    return phaseName(_engine().phase);
}

int HomeController::latencyMs() const {
    const auto& latency = _engine().latency;
    return latency ? int(std::chrono::duration_cast<std::chrono::milliseconds>(*latency).count()) : 0;
}

QString HomeController::advice() const {
    return _engine().phase == ConnectionPhase::failed ? _engine().advice.value_or(QString()) : QString();
}

int HomeController::unread() const {
    return _deps.unread->hasValue() ? _deps.unread->count() : 0;
}

QString HomeController::accountInitial() const {
    const auto& account = _deps.account->current();
    if (!_deps.account->hasAccount() || !account || account->displayName.trimmed().isEmpty())
        return {};
    return account->initial();
}

QVariantList HomeController::shortcuts() const {
    auto chip = [](const char* icon, const QString& label, const char* path) {
        return QVariantMap{
            {"icon", QString::fromLatin1(icon)}, {"label", label}, {"path", QString::fromLatin1(path)}};
    };
    return {chip("filter", QStringLiteral("فیلترها"), "/services/filters"),
            chip("devices", QStringLiteral("دستگاه‌ها"), "/account/devices"),
            chip("receipt", QStringLiteral("گزارش"), "/account/logs")};
}

const HomeTexts& HomeController::texts() {
    static const HomeTexts all{
        .brand = QStringLiteral("کلبور"),
        .tagline = rightToLeft(QStringLiteral("DNS خصوصی")),
        .account = QStringLiteral("حساب من"),
        .retry = QStringLiteral("تلاش دوباره"),
        .uptime = QStringLiteral("مدت اتصال"),
        .answered = QStringLiteral("درخواست پاسخ‌داده‌شده"),
    };
    return all;
}

QVariantList HomeController::restingPoints() {
    auto point = [](const char* icon, const QString& title, const QString& text) {
        return QVariantMap{{"icon", QString::fromLatin1(icon)}, {"title", title}, {"text", text}};
    };
    return {
        point("lock", QStringLiteral("رمزنگاری‌شده"),
              QStringLiteral("درخواست‌ها از دید شبکه پنهان می‌ماند")),
        point("bolt", QStringLiteral("سریع"), QStringLiteral("پاسخ از نزدیک‌ترین سرور")),
        point("block", QStringLiteral("بدون تبلیغ"),
              QStringLiteral("دامنه‌های تبلیغاتی پاسخ نمی‌گیرند"))};
}

QString HomeController::uptimeText() const {
    return home::clock(_engine().uptime().value_or(std::chrono::milliseconds::zero()));
}

void HomeController::toggle() {
    runDetached(_deps.engine->toggle(), "home toggle");
}

void HomeController::retryRegistration() {
    runDetached(_deps.registrar->registerNow(), "home register network");
}

void HomeController::open(const QString& path) {
    _deps.router->push(path);
}

const Provider<HomeController> homeProvider{"homeProvider", [](ProviderScope& scope) {
                                                return std::make_shared<HomeController>(HomeController::Deps{
                                                    .engine = scope.get(dnsEngineProvider),
                                                    .unread = scope.get(unreadCountProvider),
                                                    .account = scope.get(accountProvider),
                                                    .registrar = scope.get(ipRegistrarProvider),
                                                    .router = scope.get(routerProvider),
                                                });
                                            }};

HomeController* HomeController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, homeProvider);
}

} // namespace quelbor
