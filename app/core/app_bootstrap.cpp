/*
 * Runs the start-up as one coroutine: it opens whichever stores the caller did not pass, awaits
 * the legacy wipe, loads the tokens, and only then builds the API client over that same token
 * store. The result shares ownership of all of these and carries the version text that the client
 * was given.
 */
#include "app/core/app_bootstrap.h"

#include "app/core/app_env.h"
#include "app/core/legacy_wipe.h"
#include "app/core/shared_preferences.h"
#include "app/net/api_client.h"
#include "app/net/build_settings.h"
#include "app/net/platform_secure_store.h"
#include "app/net/token_store.h"

namespace quelbor {

QString appVersionText() {
    return QString::fromUtf8(build::version) + '+' + QString::fromUtf8(build::buildNumber);
}

QCoro::Task<AppBootstrap> AppBootstrap::run(std::function<void()> onSessionLost,
                                            std::shared_ptr<SharedPreferences> preferences,
                                            std::shared_ptr<SecureKeyValueStore> secureStore,
                                            ApiClientSettings clientSettings) {
    // A null pointer stands for "not given". A store that was passed in skips its open call, so a
    // test with both never reaches the installation's own data.
    if (!preferences)
        preferences = SharedPreferences::open(SharedPreferences::defaultPath());
    if (!secureStore)
        secureStore = co_await PlatformSecureStore::open();

    co_await LegacyWipe(preferences, secureStore).run();

    // The wipe ran first, so tokens of the old version are never loaded.
    auto tokens = std::make_shared<TokenStore>(secureStore);
    co_await tokens->load();

    const QString version = appVersionText();
    auto client = ApiClient::create(version, releaseChannelName(AppEnv::channel()), std::move(onSessionLost),
                                    tokens, std::move(clientSettings));
    co_return AppBootstrap{preferences, tokens, client, secureStore, version};
}

} // namespace quelbor
