#pragma once
// The current token pair: held in memory (what requests read) and kept in the
// secure store across runs. Never log its values.

#include "app/core/provider.h"
#include "app/net/secure_store.h"
#include "app/net/token_pair.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace quelbor {

class TokenStore {
public:
    static constexpr auto accessKey = "auth_access_token";
    static constexpr auto refreshKey = "auth_refresh_token";

    explicit TokenStore(std::shared_ptr<SecureKeyValueStore> store)
        : _store(std::move(store)) {}

    // Reads both keys into memory (absent keys give no value). Once, at start.
    QCoro::Task<> load();
    // Memory first, then the access and the refresh key, each write awaited.
    QCoro::Task<> save(TokenPair pair);
    // Memory first, then both keys deleted.
    QCoro::Task<> clear();

    const std::optional<QString>& accessToken() const { return _accessToken; }
    const std::optional<QString>& refreshToken() const { return _refreshToken; }

private:
    std::shared_ptr<SecureKeyValueStore> _store;
    std::optional<QString> _accessToken;
    std::optional<QString> _refreshToken;
};

// Overridden by main with the bootstrap's loaded store.
inline const Provider<TokenStore> tokenStoreProvider{
    "tokenStoreProvider", Provider<TokenStore>::mustOverride("tokenStoreProvider")};

} // namespace quelbor
