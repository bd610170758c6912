#pragma once
// How the connection's parts are made from the start-up's results.

#include "app/core/provider.h"
#include "app/features/dns/notices.h"
#include "app/features/dns/resolver_enrollment.h"
#include "app/features/dns/windows_dns_switcher.h"
#include "app/platform/command_runner.h"

#include <memory>

namespace quelbor {

class SharedPreferences;

// The saved copy of Windows' DNS settings lives in the preferences store.
class SharedPreferencesDnsSettings : public DnsSettingsStore {
public:
    explicit SharedPreferencesDnsSettings(std::shared_ptr<SharedPreferences> prefs)
        : _prefs(std::move(prefs)) {}
    std::optional<QString> getString(const QString& key) override;
    QCoro::Task<> setString(const QString& key, const QString& value) override;
    QCoro::Task<> remove(const QString& key) override;

private:
    std::shared_ptr<SharedPreferences> _prefs;
};

extern const Provider<ResolverEnrollment> resolverEnrollmentProvider;
// PowerShell: the real one on Windows; the simulated host (its adapters in the
// application's data folder) elsewhere.
extern const Provider<CommandRunner> powershellRunnerProvider;
// The file of the simulated host's adapters in the data folder; empty on Windows.
QString simulatedHostFile();
// A Notifier over the sink and the preferences current when it is made.
extern const Provider<Notifier> notifierProvider;

} // namespace quelbor
