#include "app/features/services/json_shape_fields.h"

#include "app/net/json_reader.h"

namespace quelbor::json {

namespace {
// Every failure names the key; a number out of range is as unreadable as a wrong type.
struct ShapeFailure {
    using Key = const char*;
    [[noreturn]] static void fail(const Key& key, Expected, Fault) { throw ShapeError(QLatin1String(key)); }
};
using ShapeFields = Reader<ShapeFailure>;

QJsonValue at(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key));
}
} // namespace

ShapeError::ShapeError(const QString& key)
    : std::invalid_argument(("unexpected JSON type at \"" + key + "\"").toStdString()) {}

bool flag(const QJsonObject& o, const char* key) {
    return trueOnly(at(o, key));
}

bool flagUnlessFalse(const QJsonObject& o, const char* key) {
    return trueUnlessFalse(at(o, key));
}

std::optional<std::int64_t> optionalInt(const QJsonObject& o, const char* key) {
    return ShapeFields::optNumber(at(o, key), key);
}

std::int64_t intOr(const QJsonObject& o, const char* key, std::int64_t fallback) {
    return optionalInt(o, key).value_or(fallback);
}

std::int64_t requiredInt(const QJsonObject& o, const char* key) {
    return ShapeFields::number(at(o, key), key);
}

std::optional<QString> optionalText(const QJsonObject& o, const char* key) {
    return ShapeFields::optText(at(o, key), key);
}

QString textOr(const QJsonObject& o, const char* key, const QString& fallback) {
    return optionalText(o, key).value_or(fallback);
}

std::optional<QString> trimmed(const QJsonObject& o, const char* key) {
    return trimmedText(at(o, key));
}

QList<QJsonObject> objectsOf(const QJsonObject& o, const char* key) {
    return lenientObjects<QList<QJsonObject>>(at(o, key), [](const QJsonObject& e) { return e; });
}

QList<QJsonObject> strictObjectsOf(const QJsonObject& o, const char* key) {
    return ShapeFields::strictObjects<QList<QJsonObject>>(at(o, key), key,
                                                          [](const QJsonObject& e) { return e; });
}

QStringList strictTextsOf(const QJsonObject& o, const char* key) {
    return ShapeFields::strictTexts<QStringList>(at(o, key), key);
}

void expectNumber(const QJsonObject& o, const char* key) {
    optionalInt(o, key);
}

void expectText(const QJsonObject& o, const char* key) {
    optionalText(o, key);
}

} // namespace quelbor::json
