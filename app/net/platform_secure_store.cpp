#include "app/net/platform_secure_store.h"

#include "app/net/build_settings.h"
#include "app/platform/data_folder.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

#include <chrono>

namespace quelbor {

namespace {

// The keychain entry that lists the keys this store wrote.
const QString indexKey = QStringLiteral("__key_index");

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QString message; // never holds a value
    QString text;    // a read job's value
};

// Runs a keychain job to its end and deletes it. A job that outlives `limit`
// counts as failed and deletes itself whenever it ends.
QCoro::Task<JobResult> finish(QKeychain::Job* job,
                              std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
    job->setAutoDelete(false);
    job->start();
    if (!co_await qCoro(job, &QKeychain::Job::finished, limit)) {
        job->setAutoDelete(true);
        co_return JobResult{
            QKeychain::OtherError, QStringLiteral("secure store: the keychain did not answer"), {}};
    }
    JobResult result{
        job->error(),
        QStringLiteral("secure store: keychain error %1: %2").arg(int(job->error())).arg(job->errorString()),
        {}};
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
        result.text = read->textData();
    job->deleteLater();
    co_return result;
}

void check(const JobResult& result) {
    if (result.error != QKeychain::NoError && result.error != QKeychain::EntryNotFound)
        throw SecureStoreError(result.message.toStdString());
}

QCoro::Task<std::optional<QString>>
readEntry(QString service, QString key, std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    const JobResult result = co_await finish(job, limit);
    check(result);
    if (result.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    co_return result.text;
}

} // namespace

// ---------------------------------------------------------------- file store

FileSecureStore::FileSecureStore(QString path)
    : _path(std::move(path)) {}

FileSecureStore::FileSecureStore(std::shared_ptr<DataFolder> folder, QString name)
    : _path(folder->path() + QLatin1Char('/') + name)
    , _folder(std::move(folder))
    , _name(std::move(name)) {}

QMap<QString, QString> FileSecureStore::load() const {
    QByteArray bytes;
    if (_folder) {
        if (!_folder->held())
            return _memory;
        QString problem;
        const std::optional<QByteArray> read = _folder->read(_name, &problem);
        if (!read && !problem.isEmpty())
            throw SecureStoreError("secure store: cannot read " + problem.toStdString());
        if (!read)
            return {};
        bytes = *read;
    } else {
        QFile file(_path);
        if (!file.exists())
            return {};
        if (!file.open(QIODevice::ReadOnly))
            throw SecureStoreError("secure store: cannot read " + _path.toStdString());
        bytes = file.readAll();
    }
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    QMap<QString, QString> values;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it->isString())
            values.insert(it.key(), it->toString());
    return values;
}

void FileSecureStore::store(const QMap<QString, QString>& values) {
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), *it);
    if (_folder) {
        QString problem;
        if (!_folder->held())
            _memory = values;
        else if (!_folder->write(_name, QJsonDocument(object).toJson(QJsonDocument::Compact), &problem, true))
            throw SecureStoreError("secure store: cannot write " + problem.toStdString());
        return;
    }
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile file(_path);
    // Readable by the user only, from the first byte on.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        throw SecureStoreError("secure store: cannot write " + _path.toStdString());
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key) {
    const auto values = load();
    if (auto it = values.constFind(key); it != values.constEnd())
        co_return *it;
    co_return std::nullopt;
}

QCoro::Task<> FileSecureStore::write(QString key, QString value) {
    auto values = load();
    values.insert(key, value);
    store(values);
    co_return;
}

QCoro::Task<> FileSecureStore::del(QString key) {
    auto values = load();
    if (values.remove(key))
        store(values);
    co_return;
}

QCoro::Task<> FileSecureStore::deleteAll() {
    if (_folder) {
        _memory.clear();
        if (!_folder->remove(_name))
            throw SecureStoreError("secure store: cannot remove " + _path.toStdString());
        co_return;
    }
    if (QFile::exists(_path) && !QFile::remove(_path))
        throw SecureStoreError("secure store: cannot remove " + _path.toStdString());
    co_return;
}

// ------------------------------------------------------------ keychain store

PlatformSecureStore::PlatformSecureStore(QString service)
    : _service(std::move(service)) {}

QCoro::Task<std::shared_ptr<SecureKeyValueStore>>
PlatformSecureStore::open(QString service, QString fallbackPath, std::shared_ptr<DataFolder> fallbackFolder) {
    auto keychain = std::make_shared<PlatformSecureStore>(service);
    QString problem;
    try {
        // A keychain that does not answer at start (a session bus waiting on a
        // service that never comes) must not hold up the start.
        co_await readEntry(service, indexKey, std::chrono::seconds(5));
        co_return keychain;
    } catch (const SecureStoreError& e) {
        problem = QString::fromStdString(e.what());
    }
    if (!build::secureStoreFileFallback)
        throw SecureStoreError(problem.toStdString());
    if (fallbackFolder) {
        qDebug().noquote() << problem << "; using the user-only file of" << fallbackFolder->path();
        co_return std::make_shared<FileSecureStore>(fallbackFolder, QStringLiteral("secure_store.json"));
    }
    if (fallbackPath.isEmpty())
        fallbackPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                       QStringLiteral("/secure_store.json");
    qDebug().noquote() << problem << "; using the user-only file" << fallbackPath;
    co_return std::make_shared<FileSecureStore>(fallbackPath);
}

QCoro::Task<QStringList> PlatformSecureStore::readIndex() {
    const std::optional<QString> index = co_await readEntry(_service, indexKey);
    QStringList keys;
    if (index)
        for (const QJsonValue& v : QJsonDocument::fromJson(index->toUtf8()).array())
            keys << v.toString();
    co_return keys;
}

QCoro::Task<> PlatformSecureStore::writeIndex(QStringList keys) {
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(indexKey);
    job->setTextData(
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact)));
    check(co_await finish(job));
}

QCoro::Task<std::optional<QString>> PlatformSecureStore::read(QString key) {
    co_return co_await readEntry(_service, key);
}

QCoro::Task<> PlatformSecureStore::write(QString key, QString value) {
    // The index first: a key the index misses would survive deleteAll.
    QStringList keys = co_await readIndex();
    if (!keys.contains(key)) {
        keys << key;
        co_await writeIndex(keys);
    }
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    check(co_await finish(job));
}

QCoro::Task<> PlatformSecureStore::del(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    check(co_await finish(job));
    QStringList keys = co_await readIndex();
    if (keys.removeAll(key) > 0)
        co_await writeIndex(keys);
}

QCoro::Task<> PlatformSecureStore::deleteAll() {
    const QStringList keys = co_await readIndex();
    for (const QString& key : keys)
        co_await del(key);
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(indexKey);
    check(co_await finish(job));
}

} // namespace quelbor
