#pragma once
// QGlyph: a named icon of the application's icon set (glyphs/glyphs.txt), or
// any embedded SVG by `source` (brand marks, flags), drawn in `color` at
// `size` through the one glyph painter. `tinted: false` keeps the file's own
// colours and its aspect (brand marks); `cover` also keeps the file's colours
// and fills the whole item, cut to corners of `radius` (flags). The chevrons follow the layout direction
// when `mirror` is set. An unknown name draws nothing and says so.

#include <QColor>
#include <QQuickPaintedItem>

namespace quelbor::kit {

class KitIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QGlyph)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool mirror READ mirror WRITE setMirror NOTIFY mirrorChanged)
    Q_PROPERTY(bool tinted READ tinted WRITE setTinted NOTIFY tintedChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool known READ known NOTIFY knownChanged)

public:
    explicit KitIcon(QQuickItem* parent = nullptr);

    QString name() const { return _name; }
    void setName(const QString& name);
    QString source() const { return _source; }
    void setSource(const QString& source);
    QColor color() const { return _color; }
    void setColor(const QColor& c);
    qreal size() const { return _size; }
    void setSize(qreal s);
    bool mirror() const { return _mirror; }
    void setMirror(bool m);
    bool tinted() const { return _tinted; }
    void setTinted(bool t);
    bool cover() const { return _cover; }
    void setCover(bool c);
    qreal radius() const { return _radius; }
    void setRadius(qreal r);
    bool known() const { return !_path.isEmpty(); }

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void sourceChanged();
    void colorChanged();
    void sizeChanged();
    void mirrorChanged();
    void tintedChanged();
    void coverChanged();
    void radiusChanged();
    void knownChanged();

protected:
    void componentComplete() override;

private:
    void resolve();

    QString _name;
    QString _source;
    QString _path;
    QColor _color = Qt::white;
    qreal _size = 24;
    bool _mirror = false;
    bool _tinted = true;
    bool _cover = false;
    qreal _radius = 0;
};

// A circular progress spinner: an arc that turns with `phase` (0..1, driven by
// the QML side so that stillness can stop it).
class KitSpinner : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SpinnerArc)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY phaseChanged)

public:
    explicit KitSpinner(QQuickItem* parent = nullptr);
    QColor color() const { return _color; }
    void setColor(const QColor& c);
    qreal strokeWidth() const { return _stroke; }
    void setStrokeWidth(qreal w);
    qreal phase() const { return _phase; }
    void setPhase(qreal p);
    void paint(QPainter* painter) override;

signals:
    void colorChanged();
    void strokeWidthChanged();
    void phaseChanged();

private:
    QColor _color = Qt::white;
    qreal _stroke = 2;
    qreal _phase = 0;
};

} // namespace quelbor::kit

namespace quelbor::kit {

// A rounded rectangle filled with a diagonal gradient, top left to bottom right
// (the software renderer's rectangles only run gradients along an axis).
class DiagonalTile : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor from MEMBER _from WRITE setFrom NOTIFY changed)
    Q_PROPERTY(QColor to MEMBER _to WRITE setTo NOTIFY changed)
    Q_PROPERTY(QColor borderColor MEMBER _border WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(qreal radius MEMBER _radius WRITE setRadius NOTIFY changed)
public:
    explicit DiagonalTile(QQuickItem* parent = nullptr);
    void setFrom(const QColor& c) {
        _from = c;
        emit changed();
        update();
    }
    void setTo(const QColor& c) {
        _to = c;
        emit changed();
        update();
    }
    void setBorderColor(const QColor& c) {
        _border = c;
        emit changed();
        update();
    }
    void setRadius(qreal r) {
        _radius = r;
        emit changed();
        update();
    }
    void paint(QPainter* painter) override;
signals:
    void changed();

private:
    QColor _from, _to, _border = Qt::transparent;
    qreal _radius = 0;
};

} // namespace quelbor::kit
