/*
 * Paints three Qt Quick items: an SVG glyph, a turning arc and a gradient tile. The icon's setters
 * skip equal values, then store, signal and ask for a repaint; a new name or source also goes
 * through resolve(), which settles the path that paint() hands to the glyph painter. The spinner
 * keeps no timer here: its arc follows from the phase alone.
 */
#include "app/ui_kit/kit_icon.h"

#include "app/ui_kit/glyph_painter.h"

#include <QPainter>
#include <QQmlInfo>

#include <cmath>

namespace quelbor::kit {

KitIcon::KitIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

void KitIcon::setName(const QString& name) {
    if (name == _name)
        return;
    _name = name;
    emit nameChanged();
    resolve();
}
void KitIcon::setSource(const QString& source) {
    if (source == _source)
        return;
    _source = source;
    emit sourceChanged();
    resolve();
}
void KitIcon::setColor(const QColor& c) {
    if (c == _color)
        return;
    _color = c;
    emit colorChanged();
    // The colour reaches only the tinted drawing; setTinted() repaints by itself, so a colour
    // stored meanwhile shows up then.
    if (_tinted)
        update();
}
void KitIcon::setSize(qreal s) {
    if (qFuzzyCompare(s, _size))
        return;
    _size = s;
    setImplicitSize(s, s);
    emit sizeChanged();
    update();
}
void KitIcon::setMirror(bool m) {
    if (m == _mirror)
        return;
    _mirror = m;
    emit mirrorChanged();
    update();
}
void KitIcon::setTinted(bool t) {
    if (t == _tinted)
        return;
    _tinted = t;
    emit tintedChanged();
    update();
}

void KitIcon::setCover(bool c) {
    if (c == _cover)
        return;
    _cover = c;
    emit coverChanged();
    update();
}
void KitIcon::setRadius(qreal r) {
    if (qFuzzyCompare(r, _radius))
        return;
    _radius = r;
    emit radiusChanged();
    update();
}

// The base call comes first because it makes isComponentComplete() true; only then can resolve()
// warn, once both name and source have had their chance to be set.
void KitIcon::componentComplete() {
    QQuickPaintedItem::componentComplete();
    resolve();
}

// A non-empty source wins over the name. "qrc:/a.svg" loses three characters and becomes
// ":/a.svg", the resource form Qt's file classes open.
void KitIcon::resolve() {
    const QString was = _path;
    if (!_source.isEmpty())
        _path = _source.startsWith(QLatin1String("qrc:")) ? _source.mid(3) : _source;
    else
        _path = glyphKnown(_name) ? glyphPath(_name) : QString();
    // A name the set does not have is a fault of the caller: say it where it is.
    if (isComponentComplete() && _source.isEmpty() && !_name.isEmpty() && _path.isEmpty())
        qmlWarning(this) << "QGlyph: no icon is named \"" << _name << "\"";
    if (was != _path)
        emit knownChanged();
    update();
}

// Cover is tested first, so tint and mirror have no effect on it; mirror counts only for the
// tinted drawing.
void KitIcon::paint(QPainter* painter) {
    if (_path.isEmpty())
        return;
    QPainter& p = *painter;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_cover) {
        paintGlyphCovering(p, QRectF(0, 0, width(), height()), _path, _radius);
        return;
    }
    const QColor tint = _tinted ? _color : QColor();
    if (!_tinted) {
        paintGlyph(p, QRectF(0, 0, width(), height()), _path, tint, true);
        return;
    }
    const qreal side = std::min(width(), height());
    // A 40 by 24 item gives a square of side 24 at x = 8.
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    if (_mirror) {
        // Together these map x to width - x, so the centred square lands on itself and only its
        // content flips.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    paintGlyph(p, square, _path, tint);
}

KitSpinner::KitSpinner(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(20, 20);
}
void KitSpinner::setColor(const QColor& c) {
    if (c == _color)
        return;
    _color = c;
    emit colorChanged();
    update();
}
void KitSpinner::setStrokeWidth(qreal w) {
    if (qFuzzyCompare(w, _stroke))
        return;
    _stroke = w;
    emit strokeWidthChanged();
    update();
}
void KitSpinner::setPhase(qreal ph) {
    if (qFuzzyCompare(ph, _phase))
        return;
    _phase = ph;
    emit phaseChanged();
    update();
}

void KitSpinner::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    // The pen straddles the arc by half its width, so a 20 pixel item with a stroke of 2 gets an
    // 18 pixel ring that stays inside.
    const qreal side = std::min(width(), height()) - _stroke;
    if (side <= 0)
        return;
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    QPen pen(_color, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // The arc breathes between a quarter and three quarters of the ring as it turns.
    const qreal sweep = 90 + 180 * (0.5 - 0.5 * std::cos(_phase * 2 * M_PI));
    // Starts at twelve o'clock and makes two clockwise turns per phase: 0.25 gives -90 degrees,
    // six o'clock, with a sweep of 180. Phase 1 looks like phase 0, so the loop has no jump.
    const qreal start = 90 - _phase * 720;
    // drawArc() takes sixteenths of a degree, and a negative span runs clockwise.
    painter->drawArc(r, int(start * 16), int(-sweep * 16));
}

} // namespace quelbor::kit

namespace quelbor::kit {

DiagonalTile::DiagonalTile(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void DiagonalTile::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps a border one pixel wide wholly inside the item.
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, _from);
    g.setColorAt(1, _to);
    painter->setBrush(g);
    painter->setPen(_border.alpha() ? QPen(_border, 1) : QPen(Qt::NoPen));
    painter->drawRoundedRect(r, _radius, _radius);
}

} // namespace quelbor::kit
