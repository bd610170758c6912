#include "app/ui_kit/keyed_list_model.h"

#include <QSet>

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
    QList<QVariantMap> next;
    QVariantList keys;
    for (const QVariant& r : rows)
        if (r.canConvert<QVariantMap>()) {
            next.push_back(r.toMap());
            keys.push_back(_keyOf(next.back()));
        }
    const int before = count();

    bool unique = true;
    QSet<QString> seen;
    for (const QVariant& k : keys) {
        const QString text = k.toString();
        if (!k.isValid() || seen.contains(text)) {
            unique = false;
            break;
        }
        seen.insert(text);
    }
    if (!unique) {
        beginResetModel();
        _rows = next;
        endResetModel();
    } else {
        // Rows whose key went, from the end so the indexes hold.
        for (int i = count() - 1; i >= 0; --i)
            if (!keys.contains(_keyOf(_rows[i]))) {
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
