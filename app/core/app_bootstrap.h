#pragma once
// The start-up's results and the core providers through which every other part
// reaches them.

#include "app/core/provider.h"
#include "app/net/api_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace quelbor {

class SharedPreferences;
class TokenStore;
class ApiClient;
class SecureKeyValueStore;

struct AppBootstrap {
    std::shared_ptr<SharedPreferences> preferences;
    std::shared_ptr<TokenStore> tokenStore;
    std::shared_ptr<ApiClient> apiClient;
    std::shared_ptr<SecureKeyValueStore> secureStore;
    QString appVersion; // version "+" build number

    // Opens the stores, wipes old data once, loads the tokens and builds the
    // service client. `preferences` and `secureStore` may be given (tests);
    // otherwise the installation's own are opened.
    static QCoro::Task<AppBootstrap> run(std::function<void()> onSessionLost,
                                         std::shared_ptr<SharedPreferences> preferences = {},
                                         std::shared_ptr<SecureKeyValueStore> secureStore = {},
                                         ApiClientSettings clientSettings = {});
};

enum class HostPlatform { android, windows };

// The version text of this build: version, "+", build number.
QString appVersionText();

inline const Provider<AppBootstrap> bootstrapProvider{
    "bootstrapProvider", [](ProviderScope&) -> std::shared_ptr<AppBootstrap> {
        throw UnimplementedError("bootstrapProvider was read before it was overridden. main() must run "
                                 "AppBootstrap.run() and pass the "
                                 "result into ProviderScope.");
    }};

inline const Provider<SharedPreferences> sharedPreferencesProvider{
    "sharedPreferencesProvider",
    [](ProviderScope& scope) { return scope.read(bootstrapProvider).preferences; }};

inline const Provider<QString> appVersionProvider{
    "appVersionProvider",
    [](ProviderScope& scope) { return std::make_shared<QString>(scope.read(bootstrapProvider).appVersion); }};

inline const Provider<HostPlatform> hostPlatformProvider{
    "hostPlatformProvider",
    [](ProviderScope&) { return std::make_shared<HostPlatform>(HostPlatform::windows); }};

} // namespace quelbor
