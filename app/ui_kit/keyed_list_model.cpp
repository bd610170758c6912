#include "app/ui_kit/keyed_list_model.h"

#include <QMultiHash>

namespace quelbor::kit {

KeyedListModel::KeyedListModel(QString keyField, QObject* parent)
    : QAbstractListModel(parent)
    , _keyField(std::move(keyField)) {}

int KeyedListModel::_find(const QVariant& key, int from) const {
    for (int i = from; i < _rows.size(); ++i)
        if (_keyOf(_rows[i]) == key)
            return i;
    return -1;
}

void KeyedListModel::setRows(const QVariantList& rows) {
    // The first row of a key stands; later rows with the same key, and maps
    // without the key, are dropped, so every row has a place of its own.
    // Keys are found by their text first (a hash), then compared exactly, so
    // a list of hundreds of rows costs no comparison of every pair.
    QList<QVariantMap> next;
    QVariantList keys;
    QMultiHash<QString, qsizetype> byText; // a key's text → its places in `keys`
    const auto listed = [&](const QVariant& key) {
        const QString text = key.toString();
        for (auto it = byText.constFind(text); it != byText.cend() && it.key() == text; ++it)
            if (keys[it.value()] == key)
                return true;
        return false;
    };
    next.reserve(rows.size());
    keys.reserve(rows.size());
    for (const QVariant& r : rows) {
        if (!r.canConvert<QVariantMap>())
            continue;
        QVariantMap map = r.toMap();
        const QVariant key = _keyOf(map);
        if (!key.isValid() || listed(key))
            continue;
        byText.insert(key.toString(), keys.size());
        next.push_back(std::move(map));
        keys.push_back(key);
    }
    const int before = count();

    // Rows whose key went, from the end so the indexes hold.
    for (int i = count() - 1; i >= 0; --i)
        if (!listed(_keyOf(_rows[i]))) {
            beginRemoveRows({}, i, i);
            _rows.removeAt(i);
            endRemoveRows();
        }
    for (int i = 0; i < next.size(); ++i) {
        const int at = _find(keys[i], i);
        if (at < 0) {
            beginInsertRows({}, i, i);
            _rows.insert(i, next[i]);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            _rows.move(at, i);
            endMoveRows();
        }
        if (_rows[i] != next[i]) {
            _rows[i] = next[i];
            emit dataChanged(index(i), index(i), {entryRole});
        }
    }
    if (count() != before)
        emit countChanged();
}

int KeyedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == entryRole)
        return _rows[index.row()];
    if (role == keyRole)
        return _keyOf(_rows[index.row()]);
    return {};
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    return {{entryRole, "entry"}, {keyRole, "key"}};
}

} // namespace quelbor::kit
