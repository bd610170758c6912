#pragma once
// A list model of rows (maps) that keep their place by a key field. Setting a
// new list updates in place the rows whose maps changed (dataChanged), and
// moves, inserts and removes rows by key, so a delegate (and a dialog, sheet
// or revealed text it holds) lives as long as its key is in the list. Of the
// rows that repeat a key within one list the first stands and the rest are
// dropped; a map without the key is dropped too.
//
// QML: Repeater { model: Controller.rowModel; delegate: Item { required property var entry } }

#include <QAbstractListModel>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { entryRole = Qt::UserRole + 1, keyRole };

    explicit KeyedListModel(QString keyField, QObject* parent = nullptr);

    // Each item a map holding the key field; anything else is skipped.
    void setRows(const QVariantList& rows);
    const QList<QVariantMap>& rows() const { return _rows; }
    int count() const { return static_cast<int>(_rows.size()); }
    Q_INVOKABLE QVariantMap get(int row) const { return _rows.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QVariant _keyOf(const QVariantMap& row) const { return row.value(_keyField); }
    int _find(const QVariant& key, int from) const;

    QString _keyField;
    QList<QVariantMap> _rows;
};

} // namespace quelbor::kit
