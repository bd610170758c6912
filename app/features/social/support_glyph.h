#pragma once
// The glyphs of the support and community views (channels, chat, checklist),
// drawn on the kit's 24-unit grid in its rounded outline style:
//   SupportGlyph { name: "send"; color: ...; size: 20 }
// Names: see names(); an unknown name draws nothing.

#include <QColor>
#include <QQuickPaintedItem>
#include <QStringList>

namespace quelbor {

class SupportGlyph : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY changed)
public:
    explicit SupportGlyph(QQuickItem* parent = nullptr);
    static QStringList names();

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
    qreal _size = 20;
};

} // namespace quelbor
