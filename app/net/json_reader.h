#pragma once
// The one reader of the service's JSON fields, with each reading rule named.
// Absent and null are alike everywhere. What a failed read throws belongs to
// the caller: a policy names the field's key type and makes the error,
//   struct Policy {
//       using Key = ...;
//       [[noreturn]] static void fail(const Key& key, Expected expected, Fault fault);
//   };
// and Reader<Policy> gives the rules that can fail.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <cmath>
#include <optional>
#include <vector>

namespace quelbor::json {

inline bool absent(const QJsonValue& v) {
    return v.isNull() || v.isUndefined();
}

// A JSON number cut toward zero, or none when it is no number or lies outside
// the 64-bit range (casting such a double is undefined).
inline std::optional<qint64> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    // Integers parsed from JSON are held exactly; take them as they are.
    if (const QVariant exact = v.toVariant(); exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    const double d = std::trunc(v.toDouble());
    if (!(d >= -0x1p63 && d < 0x1p63)) // 2^63 is exact as a double; NaN fails both
        return std::nullopt;
    return static_cast<qint64>(d);
}

// An integer only: a JSON number held exactly as a 64-bit integer (Qt holds a
// whole number sent as 17.0 as the integer 17); a fraction or a number beyond
// the range gives none.
inline std::optional<qint64> exactInteger(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const QVariant exact = v.toVariant();
    if (exact.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return exact.toLongLong();
}

// True only for the JSON value true.
inline bool trueOnly(const QJsonValue& v) {
    return v == QJsonValue(true);
}

// True unless the value is exactly the JSON false.
inline bool trueUnlessFalse(const QJsonValue& v) {
    return v != QJsonValue(false);
}

// Trimmed text or none: a text, trimmed, when something is left; never fails.
inline std::optional<QString> trimmedText(const QJsonValue& v) {
    if (!v.isString())
        return std::nullopt;
    QString t = v.toString().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Lenient list: each item of a list, in order, to take(item); anything but a
// list has no items. Never fails.
template <class Take> void eachItem(const QJsonValue& v, Take&& take) {
    if (v.isArray())
        for (const QJsonValue& item : v.toArray())
            take(item);
}

// The objects of a lenient list read by read(object), in order; other items skipped.
template <class Out, class Read> Out lenientObjects(const QJsonValue& v, Read&& read) {
    Out out;
    eachItem(v, [&](const QJsonValue& item) {
        if (item.isObject())
            out.push_back(read(item.toObject()));
    });
    return out;
}

// The texts of a lenient list, in order; other items skipped.
template <class Out> Out lenientTexts(const QJsonValue& v) {
    Out out;
    eachItem(v, [&](const QJsonValue& item) {
        if (item.isString())
            out.push_back(item.toString());
    });
    return out;
}

// What a field should have held, for the caller's error.
enum class Expected { text, number, integer, flag, object, list };
// Why it could not be read: absent where required, another JSON type, or a
// number the 64-bit range does not hold.
enum class Fault { missing, wrongType, outOfRange };

template <class Policy> struct Reader {
    using Key = typename Policy::Key;

    // Strict text: a text, none when absent; another type fails.
    static std::optional<QString> optText(const QJsonValue& v, const Key& key) {
        return present<QString>(v, key, Expected::text, [](const QJsonValue& t) {
            return t.isString() ? std::optional(t.toString()) : std::nullopt;
        });
    }
    static QString text(const QJsonValue& v, const Key& key) {
        require(v, key, Expected::text);
        return *optText(v, key);
    }

    // A whole number cut toward zero: any JSON number in range, none when
    // absent; another type or a number out of range fails.
    static std::optional<qint64> optNumber(const QJsonValue& v, const Key& key) {
        return present<qint64>(v, key, Expected::number, wholeNumber);
    }
    static qint64 number(const QJsonValue& v, const Key& key) {
        require(v, key, Expected::number);
        return *optNumber(v, key);
    }

    // An integer only (see exactInteger), none when absent; anything else fails.
    static std::optional<qint64> optInteger(const QJsonValue& v, const Key& key) {
        return present<qint64>(v, key, Expected::integer, exactInteger);
    }
    static qint64 integer(const QJsonValue& v, const Key& key) {
        require(v, key, Expected::integer);
        return *optInteger(v, key);
    }

    // Strict flag: a boolean, none when absent; another type fails.
    static std::optional<bool> optFlag(const QJsonValue& v, const Key& key) {
        return present<bool>(v, key, Expected::flag, [](const QJsonValue& f) {
            return f.isBool() ? std::optional(f.toBool()) : std::nullopt;
        });
    }

    // An object; absent or another type fails.
    static QJsonObject object(const QJsonValue& v, const Key& key) {
        if (!v.isObject())
            Policy::fail(key, Expected::object, absent(v) ? Fault::missing : Fault::wrongType);
        return v.toObject();
    }
    static std::optional<QJsonObject> optObject(const QJsonValue& v, const Key& key) {
        if (absent(v))
            return std::nullopt;
        return object(v, key);
    }

    // Strict list: a list or absent; another type fails. Its items are then
    // taken as by the lenient rules.
    static void expectList(const QJsonValue& v, const Key& key) {
        if (!absent(v) && !v.isArray())
            Policy::fail(key, Expected::list, Fault::wrongType);
    }
    template <class Out, class Read>
    static Out strictObjects(const QJsonValue& v, const Key& key, Read&& read) {
        expectList(v, key);
        return lenientObjects<Out>(v, read);
    }
    template <class Out> static Out strictTexts(const QJsonValue& v, const Key& key) {
        expectList(v, key);
        return lenientTexts<Out>(v);
    }

private:
    static void require(const QJsonValue& v, const Key& key, Expected expected) {
        if (absent(v))
            Policy::fail(key, expected, Fault::missing);
    }
    // read(v) when v is present, failing when it gives none: a number that is
    // no whole number in range is out of range, anything else of another type.
    template <class T, class Read>
    static std::optional<T> present(const QJsonValue& v, const Key& key, Expected expected, Read&& read) {
        if (absent(v))
            return std::nullopt;
        std::optional<T> r = read(v);
        if (!r)
            Policy::fail(key, expected,
                         expected == Expected::number && v.isDouble() ? Fault::outOfRange : Fault::wrongType);
        return r;
    }
};

} // namespace quelbor::json
