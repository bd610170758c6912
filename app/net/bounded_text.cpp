#include "app/net/bounded_text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quelbor {

QString boundedText(const QString& text, qsizetype room) {
    if (text.size() <= room)
        return text;
    qsizetype keep = std::max<qsizetype>(0, room - 1);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

namespace {
// Whether anything in `v` is longer than `room`, without copying.
bool needsCut(const QJsonValue& v, qsizetype room) {
    if (v.isString())
        return v.toString().size() > room;
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (const auto& item : a)
            if (needsCut(item, room))
                return true;
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key().size() > room || needsCut(it.value(), room))
                return true;
    }
    return false;
}

QJsonValue cut(const QJsonValue& v, qsizetype room) {
    if (v.isString())
        return boundedText(v.toString(), room);
    if (v.isArray()) {
        QJsonArray out;
        for (const auto& item : v.toArray())
            out.append(cut(item, room));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(boundedText(it.key(), room), cut(it.value(), room));
        return out;
    }
    return v;
}
} // namespace

bool boundTexts(QJsonValue& value, qsizetype room) {
    if (!needsCut(value, room))
        return false;
    value = cut(value, room);
    return true;
}

} // namespace quelbor
