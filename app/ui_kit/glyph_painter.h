#pragma once
// The one way the application draws an icon, a brand mark or a flag: an SVG
// from the embedded icon sets (see glyphs/glyphs.txt and glyphs/brands.txt),
// rendered by Qt SVG at the device's pixel size, recoloured when a tint is
// given, and cached by file, pixel size and colour.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace quelbor::kit {

// ":/quelbor/glyphs/<name>.svg"; empty for an empty name.
QString glyphPath(const QString& name);
bool glyphKnown(const QString& name);
// Every name of the glyph table.
QStringList glyphNames();

// The brand mark of a service's brand key ("" when the set has none) and the
// flag of a country code, either case ("" for an unknown code).
QString brandPath(const QString& key);
QString flagPath(const QString& code);

// The SVG at `path` (a resource path, with or without "qrc") rendered into
// `pixels`, every painted pixel in `tint` when it is valid, else in the
// file's own colours. A null image when the file cannot be read.
QImage glyphImage(const QString& path, QSize pixels, const QColor& tint);

// Draws the SVG into `target` (logical units) on `painter`, at the painter's
// device pixel ratio; `fit` keeps the file's aspect inside the target.
void paintGlyph(QPainter& painter, const QRectF& target, const QString& path, const QColor& tint,
                bool fit = false);

// Draws the SVG in its own colours scaled to cover `target` (the overflow cut
// off evenly on both sides), clipped to `target` with corners of `radius`.
void paintGlyphCovering(QPainter& painter, const QRectF& target, const QString& path, qreal radius);

// The licences of the icon sets and the typeface, as the about text shows them.
QString thirdPartyNotices();

} // namespace quelbor::kit
