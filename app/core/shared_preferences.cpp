#include "app/core/shared_preferences.h"

#include "app/platform/data_folder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace quelbor {

std::shared_ptr<SharedPreferences> SharedPreferences::open(const QString& path) {
    std::shared_ptr<SharedPreferences> prefs(new SharedPreferences(path));
    QFile file(path);
    if (!file.exists())
        return prefs;
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "preferences: cannot read" << path << "-" << file.errorString();
        return prefs;
    }
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qDebug().noquote() << "preferences: unreadable file kept as" << path + ".broken";
        QFile::remove(path + ".broken");
        QFile::copy(path, path + ".broken");
        return prefs;
    }
    prefs->_values = doc.object();
    return prefs;
}

std::shared_ptr<SharedPreferences> SharedPreferences::openIn(std::shared_ptr<DataFolder> folder,
                                                             const QString& name) {
    std::shared_ptr<SharedPreferences> prefs(new SharedPreferences(QString()));
    prefs->_folder = std::move(folder);
    prefs->_name = name;
    if (!prefs->_folder->held())
        return prefs;
    prefs->_path = prefs->_folder->path() + QLatin1Char('/') + name;
    QString problem;
    const std::optional<QByteArray> bytes = prefs->_folder->read(name, &problem);
    if (!bytes) {
        if (!problem.isEmpty())
            qDebug().noquote() << "preferences: not read -" << problem;
        return prefs;
    }
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qDebug().noquote() << "preferences: unreadable file kept as" << name + ".broken";
        const QString broken = name + QStringLiteral(".broken");
        if (!prefs->_folder->write(broken, *bytes, &problem))
            qDebug().noquote() << "preferences: not kept aside -" << problem;
        return prefs;
    }
    prefs->_values = doc.object();
    return prefs;
}

std::shared_ptr<SharedPreferences> SharedPreferences::inMemory() {
    return std::shared_ptr<SharedPreferences>(new SharedPreferences(QString()));
}

QString SharedPreferences::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/preferences.json";
}

std::optional<bool> SharedPreferences::getBool(const QString& key) const {
    const auto v = _values.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> SharedPreferences::getInt(const QString& key) const {
    const auto v = _values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Only a whole number that a 64-bit integer holds: casting any other
    // double is undefined. 2^63 itself is just out of range.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(d) || std::trunc(d) != d || d < -limit || d >= limit)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<double> SharedPreferences::getDouble(const QString& key) const {
    const auto v = _values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> SharedPreferences::getString(const QString& key) const {
    const auto v = _values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> SharedPreferences::getStringList(const QString& key) const {
    const auto v = _values.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const auto& item : v.toArray())
        if (item.isString())
            out.push_back(item.toString());
    return out;
}

bool SharedPreferences::containsKey(const QString& key) const {
    return _values.contains(key);
}

QStringList SharedPreferences::keys() const {
    return _values.keys();
}

void SharedPreferences::setBool(const QString& key, bool value) {
    auto next = _values;
    next.insert(key, value);
    commit(std::move(next), key);
}

void SharedPreferences::setInt(const QString& key, qint64 value) {
    auto next = _values;
    next.insert(key, static_cast<double>(value));
    commit(std::move(next), key);
}

void SharedPreferences::setDouble(const QString& key, double value) {
    if (!std::isfinite(value))
        throw PreferencesWriteError("preferences: " + key.toStdString() + " is not a finite number");
    auto next = _values;
    next.insert(key, value);
    commit(std::move(next), key);
}

void SharedPreferences::setString(const QString& key, const QString& value) {
    auto next = _values;
    next.insert(key, value);
    commit(std::move(next), key);
}

void SharedPreferences::setStringList(const QString& key, const QStringList& value) {
    auto next = _values;
    next.insert(key, QJsonArray::fromStringList(value));
    commit(std::move(next), key);
}

void SharedPreferences::remove(const QString& key) {
    if (!_values.contains(key))
        return;
    auto next = _values;
    next.remove(key);
    commit(std::move(next), key);
}

void SharedPreferences::clear() {
    commit(QJsonObject(), QString());
}

void SharedPreferences::commit(QJsonObject next, const QString& key) {
    if (_failWrites)
        throw PreferencesWriteError("preferences: write refused");
    if (_folder) {
        // Only inside the held folder; in memory when it is not held.
        QString problem;
        if (_folder->held() &&
            !_folder->write(_name, QJsonDocument(next).toJson(QJsonDocument::Indented), &problem))
            throw PreferencesWriteError("preferences: cannot store " + problem.toStdString());
    } else if (!_path.isEmpty()) {
        QDir().mkpath(QFileInfo(_path).absolutePath());
        QSaveFile file(_path);
        if (!file.open(QIODevice::WriteOnly))
            throw PreferencesWriteError("preferences: cannot open " + _path.toStdString() + ": " +
                                        file.errorString().toStdString());
        file.write(QJsonDocument(next).toJson(QJsonDocument::Indented));
        if (!file.commit())
            throw PreferencesWriteError("preferences: cannot store " + _path.toStdString() + ": " +
                                        file.errorString().toStdString());
    }
    _values = std::move(next);
    emit changed(key);
}

} // namespace quelbor
