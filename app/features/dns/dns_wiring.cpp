#include "app/features/dns/dns_wiring.h"

#include "app/core/app_bootstrap.h"
#include "app/core/device_identity.h"
#include "app/core/preferences.h"
#include "app/core/shared_preferences.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/dns/system_lookup.h"
#include "app/net/api_client.h"
#include "app/net/build_settings.h"
#include "app/platform/data_folder.h"
#include "app/platform/process_command_runner.h"
#include "app/platform/simulated_windows_host.h"

#include <QDir>
#include <QSslCertificate>
#include <QStandardPaths>

namespace quelbor {

std::optional<QString> SharedPreferencesDnsSettings::getString(const QString& key) {
    return _prefs->getString(key);
}

QCoro::Task<> SharedPreferencesDnsSettings::setString(const QString& key, const QString& value) {
    _prefs->setString(key, value);
    co_return;
}

QCoro::Task<> SharedPreferencesDnsSettings::remove(const QString& key) {
    _prefs->remove(key);
    co_return;
}

const Provider<ResolverEnrollment> resolverEnrollmentProvider{
    "resolverEnrollmentProvider", [](ProviderScope& scope) {
        const AppBootstrap& boot = scope.read(bootstrapProvider);
        return std::make_shared<ResolverEnrollment>(boot.secureStore, scope.get(deviceRepositoryProvider),
                                                    boot.appVersion);
    }};

QString simulatedHostFile() {
#ifdef Q_OS_WIN
    return {};
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/simulated_windows_host.json");
#endif
}

const Provider<CommandRunner> powershellRunnerProvider{
    "powershellRunnerProvider", [](ProviderScope& scope) -> std::shared_ptr<CommandRunner> {
#ifdef Q_OS_WIN
        (void)scope;
        return makeSystemCommandRunner();
#else
        const QString file = QStringLiteral("/simulated_windows_host.json");
        // An elevated run keeps to its held data folder: the simulated machine
        // lives in memory when that folder is not held.
        if (const auto folder = scope.get(sharedPreferencesProvider)->folder())
            return std::make_shared<SimulatedWindowsHost>(SimulatedHostTable::demo(),
                                                          folder->held() ? folder->path() + file : QString());
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        return std::make_shared<SimulatedWindowsHost>(SimulatedHostTable::demo(), simulatedHostFile());
#endif
    }};

const Provider<Notifier> notifierProvider{
    "notifierProvider", [](ProviderScope& scope) {
        return std::make_shared<Notifier>(scope.get(noticeSinkProvider),
                                          [controller = scope.get(preferencesProvider)] {
                                              const Preferences& p = controller->state();
                                              return NoticePreferences{p.notifyConnection, p.notifyAccount};
                                          });
    }};

std::shared_ptr<DnsEngineDeps> dnsEngineDepsFromScope(ProviderScope& scope) {
    auto deps = std::make_shared<DnsEngineDeps>();
    auto prefs = scope.get(sharedPreferencesProvider);
    deps->enrollment = scope.get(resolverEnrollmentProvider);
    deps->devices = scope.get(deviceRepositoryProvider);
    deps->identity = [holder = scope.get(deviceIdentityProvider)]() -> QCoro::Task<DeviceRegistration> {
        const DeviceIdentity id = co_await holder->identity();
        co_return DeviceRegistration{id.label, id.platform, id.model, id.deviceIdHash};
    };
    deps->tunnel.runner = scope.get(powershellRunnerProvider);
    deps->tunnel.prefs = std::make_shared<SharedPreferencesDnsSettings>(prefs);
    // The resolver is the service's: it is trusted as the service client trusts
    // it (in development builds, through the development service's own CA).
    DnsForwarder::Options options;
    options.extraCaCertificates = scope.read(bootstrapProvider).apiClient->extraTrust();
    // The check that Windows asks us looks up through the simulated client here.
    if (const QString file = simulatedHostFile(); !file.isEmpty())
        options.systemDnsServer = [file] { return simulatedDnsServer(file); };
    deps->tunnel.forwarders = dnsForwarderFactory(options);
    deps->tunnel.kestrivon = scope.get(windowsKestrivonProvider);
    deps->routeSettings = [settings = scope.get(kestrivonSettingsProvider)] { return settings->state(); };
    deps->starter = scope.get(kestrivonStarterProvider);
    deps->connectOnLaunch = [controller = scope.get(preferencesProvider)] {
        return controller->state().connectOnLaunch;
    };
    return deps;
}

} // namespace quelbor
