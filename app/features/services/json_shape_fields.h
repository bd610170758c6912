#pragma once
// Typed, lenient reads of the service's account records: a flag is true only
// when it is the JSON true, numbers are truncated to integers, missing values
// take their default, and a value of the wrong JSON type fails the whole read.
// The rules are those of app/net/json_reader.h; the error (ShapeError, naming
// the key) is this file's. The answer rules, where any fault makes the whole
// answer unreadable (ApiException), are app/net/json_answer_fields.h.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace quelbor::json {

class ShapeError : public std::invalid_argument {
public:
    explicit ShapeError(const QString& key);
};

bool flag(const QJsonObject& o, const char* key);
// True unless the value is exactly the JSON false.
bool flagUnlessFalse(const QJsonObject& o, const char* key);
std::optional<std::int64_t> optionalInt(const QJsonObject& o, const char* key);
std::int64_t intOr(const QJsonObject& o, const char* key, std::int64_t fallback = 0);
std::int64_t requiredInt(const QJsonObject& o, const char* key);
std::optional<QString> optionalText(const QJsonObject& o, const char* key);
QString textOr(const QJsonObject& o, const char* key, const QString& fallback = {});
// Trimmed and non-empty, else none; never fails.
std::optional<QString> trimmed(const QJsonObject& o, const char* key);
// The objects of an array, in order; anything but an array gives none.
QList<QJsonObject> objectsOf(const QJsonObject& o, const char* key);
// As objectsOf, but only missing or null give none: another type fails the read.
QList<QJsonObject> strictObjectsOf(const QJsonObject& o, const char* key);
// The texts of an array (missing or null: none; another type fails the read).
QStringList strictTextsOf(const QJsonObject& o, const char* key);
// Fails the read when the value is present, not null and not of the type.
void expectNumber(const QJsonObject& o, const char* key);
void expectText(const QJsonObject& o, const char* key);

template <class T> QList<T> records(const QList<QJsonObject>& objects) {
    QList<T> out;
    out.reserve(objects.size());
    for (const auto& o : objects)
        out.push_back(T::fromJson(o));
    return out;
}

} // namespace quelbor::json
