#pragma once
// The operating system's protected store behind SecureKeyValueStore.
//
// Values go to the system keychain through QtKeychain (on Windows: protected
// with the signed-in user's credentials). The keychain cannot list its entries,
// so the store keeps an index of the keys it wrote (itself a keychain entry)
// for deleteAll. Where the keychain has no backend (a Linux machine without a
// secret service, as in CI) and the build allows it (development builds), the
// values live in a JSON file readable by the user only (0600) in the user's
// data folder instead.

#include "app/net/secure_store.h"

#include <QString>

#include <memory>

namespace quelbor {

class DataFolder;

// Values in one JSON object file, written atomically with mode 0600.
class FileSecureStore : public SecureKeyValueStore {
public:
    explicit FileSecureStore(QString path);
    // The file `name` of a held data folder (an elevated run), read and written
    // only inside it; in memory when the folder is not held.
    FileSecureStore(std::shared_ptr<DataFolder> folder, QString name);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> del(QString key) override;
    QCoro::Task<> deleteAll() override;

    const QString& path() const { return _path; }

private:
    QMap<QString, QString> load() const;
    void store(const QMap<QString, QString>& values);

    QString _path;
    std::shared_ptr<DataFolder> _folder;
    QString _name;
    QMap<QString, QString> _memory; // a folder that is not held
};

class PlatformSecureStore : public SecureKeyValueStore {
public:
    // `service` names the application's entries in the keychain.
    explicit PlatformSecureStore(QString service = QStringLiteral("quelbor_dns"));

    // The store to use on this machine: the keychain when it answers, else (when
    // the build allows) the file store at `fallbackPath` (default: the user's
    // data folder, "secure_store.json"; with `fallbackFolder`, that file of
    // the held folder).
    static QCoro::Task<std::shared_ptr<SecureKeyValueStore>>
    open(QString service = QStringLiteral("quelbor_dns"), QString fallbackPath = {},
         std::shared_ptr<DataFolder> fallbackFolder = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> del(QString key) override;
    QCoro::Task<> deleteAll() override;

private:
    QCoro::Task<QStringList> readIndex();
    QCoro::Task<> writeIndex(QStringList keys);

    QString _service;
};

} // namespace quelbor
