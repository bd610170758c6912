#pragma once
// The key-value store of typed keys that holds every user setting and marker.
// One JSON file, rewritten whole and atomically on every change, so a bool stays
// a bool and a crash mid-write leaves the previous file intact.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace quelbor {

class DataFolder;

// A change that could not be stored. The store's memory is left as it was.
class PreferencesWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SharedPreferences : public QObject {
    Q_OBJECT
public:
    // Reads `path` when it exists; an unreadable or malformed file counts as empty
    // (and is kept aside as `path`.broken so nothing is silently lost).
    static std::shared_ptr<SharedPreferences> open(const QString& path);
    // The file `name` of a held data folder (an elevated run): read, kept aside
    // and rewritten only inside that folder. A folder that is not held (absent,
    // or refused as a link) gives a store in memory: nothing is read or written.
    static std::shared_ptr<SharedPreferences> openIn(std::shared_ptr<DataFolder> folder, const QString& name);
    // Nothing on disk (tests, or a store that could not be placed).
    static std::shared_ptr<SharedPreferences> inMemory();
    // The file of this installation, under the user's application data folder.
    static QString defaultPath();

    // Typed reads: present only when the stored JSON value has that type.
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const; // an integral number
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const; // a list; non-text items dropped
    bool containsKey(const QString& key) const;
    QStringList keys() const;
    QString path() const { return _path; }
    // The held folder of a store made by openIn, else null.
    std::shared_ptr<DataFolder> folder() const { return _folder; }

    // Each write stores the whole file before it returns; on failure it throws
    // PreferencesWriteError and the value in memory stays as it was.
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);
    void clear();

    // Test hook: every later write fails as a full disk would.
    void failWritesForTest(bool fail) { _failWrites = fail; }

signals:
    // The key that changed; empty after clear().
    void changed(const QString& key);

private:
    explicit SharedPreferences(QString path)
        : _path(std::move(path)) {}
    void commit(QJsonObject next, const QString& key);

    QString _path;
    std::shared_ptr<DataFolder> _folder;
    QString _name; // the file's name in _folder
    QJsonObject _values;
    bool _failWrites = false;
};

} // namespace quelbor
