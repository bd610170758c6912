#include "app/features/dns/dns_wiring.h"

#include "app/core/app_bootstrap.h"
#include "app/core/shared_preferences.h"
#include "app/features/dns/dns_engine.h"
#include "app/net/api_client.h"
#include "app/net/secure_store.h"
#include "app/net/token_store.h"
#include "app/platform/simulated_windows_host.h"
#include "tests/support/qt_test.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

TEST(DnsWiring, EngineIsBuiltFromTheStartUpResultsAndRecoversThroughThePreferences) {
    auto boot = std::make_shared<AppBootstrap>();
    boot->preferences = SharedPreferences::inMemory();
    boot->secureStore = std::make_shared<InMemorySecureStore>();
    boot->tokenStore = std::make_shared<TokenStore>(boot->secureStore);
    boot->apiClient =
        ApiClient::create("1.0.0+1", "direct", [] {}, boot->tokenStore, {.baseUrl = "https://127.0.0.1:1"});
    boot->appVersion = "1.0.0+1";
    auto host = std::make_shared<SimulatedWindowsHost>();

    // A change left behind by a run that ended without restoring.
    SharedPreferencesDnsSettings settings(boot->preferences);
    {
        WindowsDnsSwitcher crashed(*host, settings, SimulatedWindowsHost::powershellPath());
        ASSERT_EQ(test::await(crashed.pointAt("127.0.0.1", false)), DnsSwitchOutcome::ok);
    }
    ASSERT_TRUE(boot->preferences->getString(WindowsDnsSwitcher::savedCopyKey));

    ProviderScope scope;
    scope.overrideWithValue(bootstrapProvider, boot);
    scope.overrideWithValue(apiClientProvider, boot->apiClient);
    scope.overrideWithValue<CommandRunner>(powershellRunnerProvider, host);
    DnsEngine& engine = scope.read(dnsEngineProvider);
    ASSERT_TRUE(test::spinUntil([&] { return engine.adopted(); }));
    EXPECT_EQ(engine.state().phase, ConnectionPhase::off);
    EXPECT_EQ(host->table(), SimulatedHostTable::demo());
    EXPECT_FALSE(boot->preferences->getString(WindowsDnsSwitcher::savedCopyKey));
}

} // namespace
} // namespace quelbor
