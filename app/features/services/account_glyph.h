#pragma once
// The glyphs of the account's screens (its DNS settings, support and
// community), drawn by hand on a 24-unit grid in the kit's rounded outline
// style (QML: AccountGlyph { name: "wifi" }). Names the kit's QGlyph knows are
// drawn by it; these are the rest.

#include <QColor>
#include <QQuickPaintedItem>
#include <QStringList>

namespace quelbor {

class AccountGlyph : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY changed)
public:
    explicit AccountGlyph(QQuickItem* parent = nullptr);
    static const QStringList& names();

    QString name() const { return _name; }
    void setName(const QString& n);
    QColor color() const { return _color; }
    void setColor(const QColor& c);
    qreal size() const { return _size; }
    void setSize(qreal s);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QString _name;
    QColor _color = Qt::white;
    qreal _size = 24;
};

} // namespace quelbor
