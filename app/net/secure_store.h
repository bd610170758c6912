#pragma once
// The one secure store of text values by key. The tokens, the resolver
// enrollment and the route feature keep their secrets here, each under its own
// keys. Failures are thrown as SecureStoreError.

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quelbor {

class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureKeyValueStore {
public:
    virtual ~SecureKeyValueStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // `delete` is a keyword.
    virtual QCoro::Task<> del(QString key) = 0;
    virtual QCoro::Task<> deleteAll() = 0;
};

// For tests and tools: values in memory, with switches to make writes or
// deletes fail the way a locked keychain would.
class InMemorySecureStore : public SecureKeyValueStore {
public:
    InMemorySecureStore() = default;
    explicit InMemorySecureStore(QMap<QString, QString> values)
        : _values(std::move(values)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> del(QString key) override;
    QCoro::Task<> deleteAll() override;

    const QMap<QString, QString>& values() const { return _values; }
    void setFailWrites(bool fail) { _failWrites = fail; }
    void setFailDeletes(bool fail) { _failDeletes = fail; }

private:
    QMap<QString, QString> _values;
    bool _failWrites = false;
    bool _failDeletes = false;
};

} // namespace quelbor
