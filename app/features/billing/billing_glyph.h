#pragma once
// The billing screens' icons, drawn on the kit's 24-unit grid in its rounded
// outline style: "wallet", "receipt", "plus", "gift", "arrow-in", "arrow-out",
// "hourglass", "clock", "copy", "card", "coin", "calendar", "globe",
// "network", "snowflake", "swap", "check-circle", "cross-circle", "add-card",
// "warning", "error", "lock".

#include <QColor>
#include <QQuickPaintedItem>

namespace quelbor::billing {

class BillingGlyph : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY changed)
public:
    explicit BillingGlyph(QQuickItem* parent = nullptr);

    QString name() const { return _name; }
    void setName(const QString& name);
    QColor color() const { return _color; }
    void setColor(const QColor& c);
    qreal size() const { return _size; }
    void setSize(qreal s);

    static bool knows(const QString& name);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QString _name;
    QColor _color = Qt::white;
    qreal _size = 20;
};

} // namespace quelbor::billing
