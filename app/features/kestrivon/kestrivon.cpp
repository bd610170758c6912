#include "app/features/kestrivon/kestrivon.h"

#include "app/core/app_bootstrap.h"
#include "app/core/device_identity.h"
#include "app/core/shared_preferences.h"
#include "app/features/kestrivon/discovery/app_discovery.h"
#include "app/features/kestrivon/helper/windows_kestrivon.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/json_answer_fields.h"
#include "app/net/secure_store.h"
#include "app/platform/computer_name.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cmath>

namespace quelbor {

namespace kestrivon_texts {
QString statusUnreachable() {
    return QStringLiteral("وضعیت مسیر ویژه گرفته نشد؛ فعلاً فقط DNS وصل شد.");
}
QString notEligible() {
    return QStringLiteral("مسیر ویژه همراه پلن حرفه‌ای و خانواده است.");
}
QString notOpen() {
    return QStringLiteral("مسیر ویژه هنوز باز نشده است؛ فعلاً فقط DNS وصل شد.");
}
QString noVolume() {
    return QStringLiteral("حجم مسیر ویژه این ماه تمام شده؛ DNS وصل است.");
}
QString keyPairFailed() {
    return QStringLiteral("ساخت کلید دستگاه انجام نشد.");
}
} // namespace kestrivon_texts

// --- settings

KestrivonSettings KestrivonSettings::copyWith(Patch p) const {
    KestrivonSettings s = *this;
    if (p.enabled)
        s.enabled = *p.enabled;
    if (p.killSwitch)
        s.killSwitch = *p.killSwitch;
    if (p.apps)
        s.apps = *p.apps;
    if (p.mtu)
        s.mtu = *p.mtu;
    if (p.exit)
        s.exit = (*p.exit)();
    return s;
}

KestrivonSettings KestrivonSettings::read(const SharedPreferences& prefs) {
    KestrivonSettings s;
    s.enabled = prefs.getBool(kestrivon_keys::enabled).value_or(false);
    s.killSwitch = prefs.getBool(kestrivon_keys::killSwitch).value_or(false);
    s.apps = prefs.getStringList(kestrivon_keys::apps).value_or(QStringList{});
    s.mtu = static_cast<int>(prefs.getInt(kestrivon_keys::mtu).value_or(0));
    s.exit = prefs.getString(kestrivon_keys::exit);
    return s;
}

KestrivonSettingsNotifier::KestrivonSettingsNotifier(PrefsSource prefs)
    : _prefs(std::move(prefs)) {
    if (auto p = _prefs())
        _state = KestrivonSettings::read(*p);
}

void KestrivonSettingsNotifier::_replace(KestrivonSettings next) {
    if (next == _state)
        return;
    _state = std::move(next);
    emit changed(_state);
}

QCoro::Task<> KestrivonSettingsNotifier::setEnabled(bool on) {
    _replace(_state.copyWith({.enabled = on}));
    _prefs()->setBool(kestrivon_keys::enabled, on);
    co_return;
}

QCoro::Task<> KestrivonSettingsNotifier::setKillSwitch(bool on) {
    _replace(_state.copyWith({.killSwitch = on}));
    _prefs()->setBool(kestrivon_keys::killSwitch, on);
    co_return;
}

QCoro::Task<> KestrivonSettingsNotifier::setMtu(int mtu) {
    _replace(_state.copyWith({.mtu = mtu}));
    _prefs()->setInt(kestrivon_keys::mtu, mtu);
    co_return;
}

QCoro::Task<> KestrivonSettingsNotifier::setApps(QStringList apps) {
    _replace(_state.copyWith({.apps = apps}));
    _prefs()->setStringList(kestrivon_keys::apps, apps);
    co_return;
}

QCoro::Task<> KestrivonSettingsNotifier::setExit(std::optional<QString> id) {
    _replace(_state.copyWith({.exit = [id] { return id; }}));
    if (id)
        _prefs()->setString(kestrivon_keys::exit, *id);
    else
        _prefs()->remove(kestrivon_keys::exit);
    co_return;
}

// --- preparation

namespace {

std::optional<std::int64_t> decimal(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong v = text->toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

std::optional<std::int64_t> configDeviceId(const QJsonObject& config) {
    return json::wholeNumber(config.value(QLatin1String("device_id")));
}

const KestrivonDevice* deviceIn(const KestrivonStatus& status, std::int64_t id) {
    for (const auto& d : status.devices)
        if (d.id == id)
            return &d;
    return nullptr;
}

} // namespace

QString kestrivonDeviceName(const QString& label) {
    return label.left(60);
}

QCoro::Task<KestrivonStart> KestrivonStarter::prepare(KestrivonSettings settings) {
    if (!_deps.api)
        throw KestrivonSkipped(kestrivon_texts::notOpen());
    KestrivonStatus status;
    try {
        status = co_await _deps.api->status();
    } catch (const ApiException& e) {
        throw KestrivonSkipped(e.isNetwork() ? kestrivon_texts::statusUnreachable() : e.message());
    }
    if (!status.eligible)
        throw KestrivonSkipped(kestrivon_texts::notEligible());
    if (!status.ready)
        throw KestrivonSkipped(kestrivon_texts::notOpen());
    if (status.quotaBytes > 0 && status.leftBytes < 1)
        throw KestrivonSkipped(kestrivon_texts::noVolume());

    Credentials c = co_await _credentials(status);
    co_await _sendExit(status, c.config, settings.exit);
    if (settings.mtu >= 1280 && settings.mtu <= 1420)
        c.config.insert(QStringLiteral("mtu"), settings.mtu);

    QStringList apps;
    for (const QString& entry : settings.apps)
        apps += entry.split(QLatin1Char('|'));
    co_return KestrivonStart{QString::fromUtf8(QJsonDocument(c.config).toJson(QJsonDocument::Compact)),
                             c.privateKey, settings.killSwitch, apps};
}

QCoro::Task<KestrivonStarter::Credentials> KestrivonStarter::_credentials(const KestrivonStatus& status) {
    const std::optional<QString> storedKey = co_await _deps.store->read(kestrivon_keys::privateKey);
    const std::optional<std::int64_t> storedId =
        decimal(co_await _deps.store->read(kestrivon_keys::deviceId));
    if (storedKey && storedId && deviceIn(status, *storedId)) {
        try {
            QJsonObject config = co_await _deps.api->config(*storedId);
            co_return Credentials{config, *storedKey};
        } catch (const ApiException& e) {
            if (e.statusCode() != 404)
                throw KestrivonSkipped(e.message());
            // The service forgot the device: register anew.
        }
    }

    // Keygen's own failures are of the kind its facade gives them.
    const KestrivonKeyPair pair = co_await _deps.platform->keyPair();
    QString name;
    if (_deps.deviceName)
        name = co_await _deps.deviceName();
    QJsonObject config;
    try {
        config = co_await _deps.api->registerDevice(name, pair.publicKey);
    } catch (const ApiException& e) {
        throw KestrivonSkipped(e.message());
    }
    co_await _deps.store->write(kestrivon_keys::privateKey, pair.privateKey);
    co_await _deps.store->write(kestrivon_keys::publicKey, pair.publicKey);
    const std::optional<std::int64_t> id = configDeviceId(config);
    if (id)
        co_await _deps.store->write(kestrivon_keys::deviceId, QString::number(*id));
    co_return Credentials{config, pair.privateKey};
}

QCoro::Task<> KestrivonStarter::_sendExit(const KestrivonStatus& status, const QJsonObject& config,
                                          std::optional<QString> exit) {
    const std::optional<std::int64_t> id = configDeviceId(config);
    if (!id)
        co_return;
    const KestrivonDevice* device = deviceIn(status, *id);
    const std::optional<QString> held = device ? device->exit : std::nullopt;
    if (held == exit)
        co_return;
    try {
        co_await _deps.api->setExit(*id, exit);
    } catch (const ApiException& e) {
        qDebug().noquote() << "kestrivon: exit not sent (" + e.toString() + ")";
    }
}

QCoro::Task<> KestrivonStarter::forget() {
    if (!_deps.store)
        co_return;
    co_await _deps.store->del(kestrivon_keys::privateKey);
    co_await _deps.store->del(kestrivon_keys::publicKey);
    co_await _deps.store->del(kestrivon_keys::deviceId);
}

QCoro::Task<std::optional<std::int64_t>> KestrivonStarter::deviceId() {
    if (!_deps.store)
        co_return std::nullopt;
    co_return decimal(co_await _deps.store->read(kestrivon_keys::deviceId));
}

// --- facade

QCoro::Task<std::optional<KestrivonUsage>> KestrivonPlatform::usage() {
    co_return _driver ? _driver->usage() : std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> KestrivonPlatform::observations() {
    co_return _driver ? _driver->takeObservations() : std::nullopt;
}

QCoro::Task<KestrivonKeyPair> KestrivonPlatform::keyPair() {
    co_return co_await _driver->keyPair();
}

QCoro::Task<QHash<QString, QByteArray>> KestrivonPlatform::icons(QList<PickableApp> apps) {
    QStringList paths;
    for (const auto& a : apps)
        if (a.path)
            paths.push_back(*a.path);
    const QHash<QString, QByteArray> byPath = co_await appIcons(paths);
    QHash<QString, QByteArray> byKey;
    for (const auto& a : apps)
        if (a.path && byPath.contains(*a.path))
            byKey.insert(a.key, byPath.value(*a.path));
    co_return byKey;
}

QCoro::Task<bool> KestrivonPlatform::applyApps(QStringList entries) {
    if (!_driver)
        co_return false;
    QStringList names;
    for (const QString& e : entries)
        names += e.split(QLatin1Char('|'));
    co_return co_await _driver->setApps(names);
}

QCoro::Task<QList<PickableApp>> KestrivonPlatform::apps() {
    co_return co_await pickableApps();
}

// --- helpers

QString formatBytes(std::int64_t n) {
    constexpr double kib = 1024.0, mib = kib * 1024, gib = mib * 1024;
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" بایت");
    const double v = static_cast<double>(n);
    if (v < mib)
        return QString::number(std::llround(v / kib)) + QStringLiteral(" کیلوبایت");
    if (v < gib)
        return QString::number(std::llround(v / mib)) + QStringLiteral(" مگ");
    // Below ten gigabytes the one decimal always shows ("2.0", and "10.0" for
    // 9.96); from ten on, whole numbers.
    if (v < 10 * gib)
        return QString::number(std::round(v / gib * 10) / 10, 'f', 1) + QStringLiteral(" گیگ");
    return QString::number(std::llround(v / gib)) + QStringLiteral(" گیگ");
}

QString newRequestId() {
    QString id;
    for (int i = 0; i < 4; ++i)
        id += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return id;
}

// --- providers

const Provider<WindowsKestrivon> windowsKestrivonProvider{
    "windowsKestrivonProvider", [](ProviderScope&) { return std::make_shared<WindowsKestrivon>(); }};

const Provider<KestrivonPlatform> kestrivonPlatformProvider{
    "kestrivonPlatformProvider", [](ProviderScope& scope) {
        return std::make_shared<KestrivonPlatform>(scope.get(windowsKestrivonProvider));
    }};

const Provider<KestrivonApi> kestrivonApiProvider{
    "kestrivonApiProvider",
    [](ProviderScope& scope) { return std::make_shared<KestrivonApi>(scope.get(apiClientProvider)); }};

const Provider<KestrivonStarter> kestrivonStarterProvider{
    "kestrivonStarterProvider", [](ProviderScope& scope) {
        KestrivonStarter::Deps deps;
        deps.api = scope.get(kestrivonApiProvider);
        deps.store = scope.read(bootstrapProvider).secureStore;
        deps.platform = scope.get(kestrivonPlatformProvider);
        deps.deviceName = [identity = scope.get(deviceIdentityProvider)]() -> QCoro::Task<QString> {
            try {
                co_return kestrivonDeviceName((co_await identity->identity()).label);
            } catch (const std::exception& e) {
                qDebug().noquote() << "kestrivon: device identity not read (" + QString::fromUtf8(e.what()) +
                                          ")";
            }
            // Named from the computer all the same.
            co_return kestrivonDeviceName(DeviceIdentity::describe(computerName).label);
        };
        return std::make_shared<KestrivonStarter>(std::move(deps));
    }};

const Provider<KestrivonSettingsNotifier> kestrivonSettingsProvider{
    "kestrivonSettingsProvider", [](ProviderScope& scope) {
        return std::make_shared<KestrivonSettingsNotifier>(
            [prefs = scope.get(sharedPreferencesProvider)] { return prefs; });
    }};

} // namespace quelbor
