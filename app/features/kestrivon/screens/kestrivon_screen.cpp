#include "app/features/kestrivon/screens/kestrivon_screen.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/router.h"
#include "app/features/billing/billing_hub.h"
#include "app/features/billing/wallet_controller.h"
#include "app/features/kestrivon/route_control.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"

#include <QDebug>

#include <cmath>

namespace quelbor {

namespace kestrivon_screen {

QString toman(std::int64_t n) {
    return formatThousands(n) + QStringLiteral(" تومان");
}

QString masterSubtitle(const KestrivonSettings& settings, const EngineState& state) {
    if (!settings.enabled)
        return QStringLiteral("خاموش؛ فقط DNS کلبور.");
    if (state.kestrivon)
        return state.kestrivonUp ? QStringLiteral("فعال است و به سرور وصل است.")
                                 : QStringLiteral("فعال است؛ در حال وصل شدن به سرور…");
    if (state.phase == ConnectionPhase::connected)
        return QStringLiteral("برای فعال شدن، یک بار قطع و وصل کنید.");
    return QStringLiteral("با اتصال بعدی فعال می‌شود.");
}

QString appsSubtitle(const QStringList& apps) {
    if (apps.isEmpty())
        return QStringLiteral("همهٔ اپ‌ها");
    return toPersianDigits(QString::number(apps.size())) + QStringLiteral(" اپ انتخاب شده");
}

QString buyTitle(const ExtraPack& pack) {
    return toPersianDigits(QString::number(pack.gb) + QStringLiteral(" گیگ حجم اضافه"));
}

QString buyText(const ExtraPack& pack) {
    return toman(pack.toman) +
           QStringLiteral(
               " از کیف پول برداشته می‌شود و تا پایان همین ماه قابل استفاده است.");
}

QString bought(const ExtraPack& pack) {
    return toPersianDigits(QString::number(pack.gb) + QStringLiteral(" گیگ به حجم این ماه اضافه شد."));
}

} // namespace kestrivon_screen

// --- views

KestrivonMonthView KestrivonMonthView::of(const KestrivonStatus& s) {
    KestrivonMonthView v;
    v.eligible = s.eligible;
    if (!s.eligible)
        return v;
    v.warn = s.warn;
    v.volume = toPersianDigits(formatBytes(s.usedBytes) + QStringLiteral(" از ") + formatBytes(s.quotaBytes));
    v.fraction = s.fraction();
    v.usedUp = s.quotaBytes >= 1 && s.leftBytes <= 0;
    v.barTone = v.usedUp ? QStringLiteral("danger")
                : s.warn ? QStringLiteral("warning")
                         : QStringLiteral("brand");
    if (v.usedUp) {
        v.left = QStringLiteral(
            "حجم این ماه تمام شده؛ تا ماه بعد یا با خرید حجم، ترافیک بازی مستقیم می‌رود.");
    } else {
        QString left = QStringLiteral("مانده: ") + formatBytes(s.leftBytes);
        if (s.extraBytes >= 1)
            left += QStringLiteral(" (با ") + formatBytes(s.extraBytes) + QStringLiteral(" حجم اضافه)");
        left += QStringLiteral("، سقف سرعت ") +
                QString::number(std::llround(static_cast<double>(s.rateKbps) / 1000.0)) +
                QStringLiteral(" مگابیت");
        v.left = toPersianDigits(left);
    }
    if (!s.devices.isEmpty() || s.maxDevices > 0)
        v.devices =
            toPersianDigits(QStringLiteral("دستگاه‌ها: ") + QString::number(s.devices.size()) +
                            QStringLiteral(" از ") + QString::number(s.maxDevices));
    if (!s.packs.isEmpty()) {
        v.pack = s.packs.first();
        v.packLabel = toPersianDigits(QString::number(v.pack->gb) + QStringLiteral(" گیگ اضافه، ") +
                                      kestrivon_screen::toman(v.pack->toman));
    }
    return v;
}

QVariantMap KestrivonMonthView::toVariant() const {
    return {{"eligible", eligible},  {"warn", warn},       {"volume", volume},
            {"fraction", fraction},  {"barTone", barTone}, {"left", left},
            {"usedUp", usedUp},      {"devices", devices}, {"hasPack", pack.has_value()},
            {"packLabel", packLabel}};
}

std::optional<KestrivonLiveView> KestrivonLiveView::of(const std::optional<KestrivonUsage>& usage) {
    if (!usage || usage->apps.isEmpty())
        return std::nullopt;
    KestrivonLiveView v;
    v.rates = toPersianDigits(QStringLiteral("الان: ↑ ") + formatBytes(usage->rateUp) +
                              QStringLiteral("/ث  ↓ ") + formatBytes(usage->rateDown) + QStringLiteral("/ث"));
    for (const KestrivonUsageRow& r : usage->apps)
        v.rows.push_back({r.app.isEmpty() ? r.profile : r.app, toPersianDigits(formatBytes(r.up + r.down))});
    return v;
}

QVariantMap KestrivonLiveView::toVariant() const {
    QVariantList list;
    for (const Row& r : rows)
        list.push_back(QVariantMap{{"name", r.name}, {"bytes", r.bytes}});
    return {{"rates", rates}, {"rows", list}};
}

// --- the model

namespace {
// Its own frame holds the client: the screen may go while the purchase runs.
QCoro::Task<> buyExtraPack(std::shared_ptr<KestrivonApi> api, ExtraPack pack, QString requestId) {
    co_await api->buyExtra(pack.id, requestId);
}
} // namespace

KestrivonScreenModel::KestrivonScreenModel(QObject* parent)
    : QObject(parent) {
    connect(&_usageTimer, &QTimer::timeout, this, [this] { runDetached(readUsage(), "route usage"); });
}

KestrivonScreenModel::~KestrivonScreenModel() {
    *_alive = false;
}

void KestrivonScreenModel::start() {
    Deps d;
    auto* scope = RouteViewParts::fill(this, _deps.settings != nullptr, d, _statusWatch);
    if (!scope)
        return;
    d.platform = scope->get(kestrivonPlatformProvider);
    auto api = scope->get(kestrivonApiProvider);
    d.supported = [api] { return api->supported(); };
    d.buy = [api](ExtraPack pack, QString requestId) {
        return buyExtraPack(api, std::move(pack), std::move(requestId));
    };
    d.walletChanged = [scope] { scope->read(billing::walletControllerProvider).invalidate(); };
    auto router = scope->get(routerProvider);
    d.navigate = [router](QString path, bool push) { push ? router->push(path) : router->go(path); };
    d.hasPage = [router](const QString& path) { return router->hasPage(path); };
    attach(std::move(d));
}

void KestrivonScreenModel::attach(Deps deps) {
    _deps = std::move(deps);
    connect(_deps.settings.get(), &KestrivonSettingsNotifier::changed, this, &KestrivonScreenModel::changed);
    connect(_deps.connection.get(), &RouteConnection::changed, this, [this] {
        emit changed();
        // The live section goes as soon as the helper stops.
        if (!_deps.connection->state().kestrivon && _usage) {
            _usage.reset();
            emit changed();
        }
    });
    connect(_deps.routeSwitch.get(), &KestrivonRouteSwitch::busyChanged, this,
            &KestrivonScreenModel::changed);
    connect(_deps.status.get(), &KestrivonStatusSource::changed, this, &KestrivonScreenModel::changed);
    _canTellApps = _deps.platform->canTellApps();
    _usageTimer.setInterval(_deps.usageInterval);
    if (_shown) {
        _usageTimer.start();
        runDetached(readUsage(), "route usage");
    }
    runDetached(
        [](KestrivonScreenModel* self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            QStringList names;
            try {
                names = co_await self->_deps.supported();
            } catch (const std::exception& e) {
                // Left out: the caption and chips are optional.
                qDebug().noquote() << "kestrivon: supported names not loaded (" +
                                          QString::fromUtf8(e.what()) + ")";
            }
            if (!*alive)
                co_return;
            self->_supported = names;
            emit self->changed();
        }(this, _alive),
        "route supported names");
    emit changed();
}

void KestrivonScreenModel::setShown(bool shown) {
    if (shown == _shown)
        return;
    _shown = shown;
    if (_deps.connection && shown) {
        _usageTimer.start();
        runDetached(readUsage(), "route usage");
    } else {
        _usageTimer.stop();
    }
    emit changed();
}

bool KestrivonScreenModel::routeEnabled() const {
    return _deps.settings && _deps.settings->state().enabled;
}
bool KestrivonScreenModel::killSwitch() const {
    return _deps.settings && _deps.settings->state().killSwitch;
}
bool KestrivonScreenModel::smallPackets() const {
    return _deps.settings && _deps.settings->state().mtu == 1280;
}
QString KestrivonScreenModel::masterSubtitle() const {
    if (!_deps.settings)
        return {};
    return kestrivon_screen::masterSubtitle(_deps.settings->state(), _deps.connection->state());
}
bool KestrivonScreenModel::switching() const {
    return _deps.routeSwitch && _deps.routeSwitch->busy();
}

kit::AsyncValue KestrivonScreenModel::status() const {
    if (!_deps.status)
        return kit::AsyncValue::loading();
    return _deps.status->asyncValue(
        [](const KestrivonStatus& s) { return QVariant(KestrivonMonthView::of(s).toVariant()); });
}

QVariantMap KestrivonScreenModel::live() const {
    const auto v = KestrivonLiveView::of(_usage);
    return v ? v->toVariant() : QVariantMap{};
}

QString KestrivonScreenModel::appsSubtitle() const {
    return _deps.settings ? kestrivon_screen::appsSubtitle(_deps.settings->state().apps) : QString();
}

QCoro::Task<> KestrivonScreenModel::readUsage() {
    if (!_deps.connection)
        co_return;
    if (!_deps.connection->state().kestrivon) {
        if (_usage) {
            _usage.reset();
            emit changed();
        }
        co_return;
    }
    auto alive = _alive;
    std::optional<KestrivonUsage> usage;
    try {
        usage = co_await _deps.platform->usage();
    } catch (const std::exception&) {
        co_return; // the next tick tries again
    }
    if (!*alive || usage == _usage)
        co_return;
    _usage = std::move(usage);
    emit changed();
}

void KestrivonScreenModel::refresh() {
    if (_deps.status)
        _deps.status->reload();
}

void KestrivonScreenModel::setRouteEnabled(bool on) {
    if (_deps.routeSwitch)
        runDetached(_deps.routeSwitch->setEnabled(on), "route switch");
}

void KestrivonScreenModel::setKillSwitch(bool on) {
    if (_deps.routeSwitch)
        runDetached(_deps.routeSwitch->setKillSwitch(on, _deps.connection->state().kestrivon), "kill switch");
}

void KestrivonScreenModel::setSmallPackets(bool on) {
    if (_deps.routeSwitch)
        runDetached(_deps.routeSwitch->setSmallPackets(on, _deps.connection->state().kestrivon),
                    "small packets");
}

std::optional<ExtraPack> KestrivonScreenModel::_firstPack() const {
    if (!_deps.status || !_deps.status->value() || !_deps.status->value()->eligible ||
        _deps.status->value()->packs.isEmpty())
        return std::nullopt;
    return _deps.status->value()->packs.first();
}

QVariantMap KestrivonScreenModel::buyQuestion() const {
    const auto pack = _firstPack();
    if (!pack || _buying)
        return {};
    return {{"title", kestrivon_screen::buyTitle(*pack)}, {"text", kestrivon_screen::buyText(*pack)}};
}

void KestrivonScreenModel::buy() {
    runDetached(buyFirstPack(), "extra pack");
}

QCoro::Task<> KestrivonScreenModel::buyFirstPack() {
    const auto pack = _firstPack();
    if (!pack || _buying)
        co_return;
    _buying = true;
    emit changed();
    auto alive = _alive;
    auto status = _deps.status;
    auto connection = _deps.connection;
    auto walletChanged = _deps.walletChanged;
    // The same id until the service gave a definite answer: a retry after a
    // lost answer never buys twice.
    const QString requestId = _ticket.requestIdFor(pack->id);
    std::exception_ptr other;
    try {
        co_await _deps.buy(*pack, requestId);
        if (walletChanged)
            walletChanged();
        status->reload();
        if (*alive) {
            _ticket.settle(nullptr);
            emit snack(QStringLiteral("success"), kestrivon_screen::bought(*pack));
        }
        runDetached(connection->reconnectIfConnected(), "route after purchase");
    } catch (const ApiException& e) {
        // Charged or not, the balance shown elsewhere is read again; a 402
        // opens the wallet on the current balance (the plans without a wallet).
        if (walletChanged)
            walletChanged();
        if (!*alive)
            co_return;
        _ticket.settle(&e);
        if (route_page::PurchaseTicket::unreadableSuccess(e)) {
            status->reload();
            emit snack(QStringLiteral("neutral"), routePageTexts().purchaseUnknown);
        } else if (e.statusCode() == 402) {
            emit snack(QStringLiteral("neutral"), e.message());
            _deps.navigate(billing::shortfallPath(_deps.hasPage), true);
        } else {
            emit snack(QStringLiteral("failure"), e.message());
        }
    } catch (const KestrivonDecodeError&) {
        // Made or not, the purchase keeps its request id for the retry.
        if (walletChanged)
            walletChanged();
        status->reload();
        if (*alive)
            emit snack(QStringLiteral("neutral"), routePageTexts().purchaseUnknown);
    } catch (...) {
        other = std::current_exception();
        if (walletChanged)
            walletChanged();
        if (*alive)
            _ticket.settle(nullptr);
    }
    if (*alive) {
        _buying = false;
        emit changed();
    }
    if (other)
        std::rethrow_exception(other);
}

void KestrivonScreenModel::openApps() {
    if (_deps.navigate)
        _deps.navigate(QStringLiteral("/account/kestrivon/apps"), true);
}

void KestrivonScreenModel::seePlans() {
    if (_deps.navigate)
        _deps.navigate(QStringLiteral("/subscription"), false);
}

} // namespace quelbor
