#include "app/net/secure_store.h"

namespace quelbor {

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key) {
    if (auto it = _values.constFind(key); it != _values.constEnd())
        co_return *it;
    co_return std::nullopt;
}

QCoro::Task<> InMemorySecureStore::write(QString key, QString value) {
    if (_failWrites)
        throw SecureStoreError("secure store: write refused");
    _values.insert(key, value);
    co_return;
}

QCoro::Task<> InMemorySecureStore::del(QString key) {
    if (_failDeletes)
        throw SecureStoreError("secure store: delete refused");
    _values.remove(key);
    co_return;
}

QCoro::Task<> InMemorySecureStore::deleteAll() {
    if (_failDeletes)
        throw SecureStoreError("secure store: delete refused");
    _values.clear();
    co_return;
}

} // namespace quelbor
