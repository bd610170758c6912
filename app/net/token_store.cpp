#include "app/net/token_store.h"

namespace quelbor {

QCoro::Task<> TokenStore::load() {
    _accessToken = co_await _store->read(QString::fromLatin1(accessKey));
    _refreshToken = co_await _store->read(QString::fromLatin1(refreshKey));
}

QCoro::Task<> TokenStore::save(TokenPair pair) {
    _accessToken = pair.accessToken;
    _refreshToken = pair.refreshToken;
    co_await _store->write(QString::fromLatin1(accessKey), pair.accessToken);
    co_await _store->write(QString::fromLatin1(refreshKey), pair.refreshToken);
}

QCoro::Task<> TokenStore::clear() {
    _accessToken.reset();
    _refreshToken.reset();
    co_await _store->del(QString::fromLatin1(accessKey));
    co_await _store->del(QString::fromLatin1(refreshKey));
}

} // namespace quelbor
