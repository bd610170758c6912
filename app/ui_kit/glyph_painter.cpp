#include "app/ui_kit/glyph_painter.h"

#include <QCache>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace quelbor::kit {
namespace {

QString resourcePath(const QString& path) {
    if (path.startsWith(QLatin1String("qrc:")))
        return path.mid(3);
    return path;
}

struct Cache {
    QMutex mutex;
    // Parsed files, and their renders by size and colour (cost in bytes).
    QCache<QString, QSvgRenderer> renderers{256};
    QCache<QString, QImage> images{24 * 1024 * 1024};
};

Cache& cache() {
    static Cache c;
    return c;
}

// The parsed file, kept in the cache; null when it cannot be read. The
// caller holds the cache's mutex.
QSvgRenderer* rendererLocked(Cache& c, const QString& file) {
    if (QSvgRenderer* renderer = c.renderers.object(file))
        return renderer;
    auto made = std::make_unique<QSvgRenderer>(file);
    if (!made->isValid())
        return nullptr;
    QSvgRenderer* renderer = made.get();
    c.renderers.insert(file, made.release());
    return renderer;
}

} // namespace

QString glyphPath(const QString& name) {
    if (name.isEmpty())
        return {};
    return QStringLiteral(":/quelbor/glyphs/") + name + QStringLiteral(".svg");
}

bool glyphKnown(const QString& name) {
    return !name.isEmpty() && QFile::exists(glyphPath(name));
}

QStringList glyphNames() {
    QStringList out;
    QDirIterator it(QStringLiteral(":/quelbor/glyphs"), {QStringLiteral("*.svg")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        out << it.fileName().chopped(4);
    }
    out.sort();
    return out;
}

QString brandPath(const QString& key) {
    const QString k = key.trimmed().toLower();
    if (k.isEmpty() || k.contains(QLatin1Char('/')))
        return {};
    const QString p = QStringLiteral(":/quelbor/brands/") + k + QStringLiteral(".svg");
    return QFile::exists(p) ? p : QString();
}

QString flagPath(const QString& code) {
    const QString c = code.trimmed().toLower();
    // Two letters, or a region code such as gb-eng: never a path.
    for (const QChar ch : c)
        if (!(ch.isLetter() && ch.unicode() < 128) && ch != QLatin1Char('-'))
            return {};
    if (c.size() < 2)
        return {};
    const QString p = QStringLiteral(":/quelbor/flags/") + c + QStringLiteral(".svg");
    return QFile::exists(p) ? p : QString();
}

QImage glyphImage(const QString& path, QSize pixels, const QColor& tint) {
    if (path.isEmpty() || pixels.isEmpty())
        return {};
    const QString file = resourcePath(path);
    const QString key = file + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x') +
                        QString::number(pixels.height()) + QLatin1Char('|') +
                        (tint.isValid() ? QString::number(tint.rgba(), 16) : QStringLiteral("own"));
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    if (const QImage* hit = c.images.object(key))
        return *hit;
    QSvgRenderer* renderer = rendererLocked(c, file);
    if (!renderer)
        return {};
    auto image = std::make_unique<QImage>(pixels, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    {
        QPainter p(image.get());
        p.setRenderHint(QPainter::Antialiasing);
        renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        if (tint.isValid()) {
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image->rect(), tint);
        }
    }
    const QImage out = *image;
    const qsizetype bytes = image->sizeInBytes();
    c.images.insert(key, image.release(), bytes);
    return out;
}

namespace {

// The file's own size (its view box); empty when it cannot be read.
QSizeF ownSize(const QString& path) {
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    const QString file = resourcePath(path);
    QSvgRenderer* renderer = rendererLocked(c, file);
    if (!renderer)
        return {};
    return renderer->viewBoxF().size();
}

// `own` scaled into `target` by `mode`, centred on it.
QRectF placed(const QRectF& target, const QSizeF& own, Qt::AspectRatioMode mode) {
    if (own.isEmpty())
        return target;
    const QSizeF s = own.scaled(target.size(), mode);
    return QRectF(target.center() - QPointF(s.width() / 2, s.height() / 2), s);
}

} // namespace

void paintGlyphCovering(QPainter& painter, const QRectF& target, const QString& path, qreal radius) {
    if (target.isEmpty() || path.isEmpty())
        return;
    const QSizeF own = ownSize(path);
    if (own.isEmpty())
        return;
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(target, radius, radius);
    painter.setClipPath(clip, Qt::IntersectClip);
    paintGlyph(painter, placed(target, own, Qt::KeepAspectRatioByExpanding), path, QColor());
    painter.restore();
}

void paintGlyph(QPainter& painter, const QRectF& target, const QString& path, const QColor& tint, bool fit) {
    if (target.isEmpty() || path.isEmpty())
        return;
    QRectF r = target;
    if (fit) {
        const QSizeF own = ownSize(path);
        if (own.isEmpty())
            return;
        r = placed(target, own, Qt::KeepAspectRatio);
    }
    // The render is made at the device's pixels so that it stays sharp at any scale.
    const QTransform t = painter.deviceTransform();
    qreal scale = std::hypot(t.m11(), t.m12());
    if (scale <= 0)
        scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(std::max(1, int(std::lround(r.width() * scale))),
                       std::max(1, int(std::lround(r.height() * scale))));
    QImage image = glyphImage(path, pixels, tint);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(scale);
    painter.drawImage(r.topLeft(), image);
}

QString thirdPartyNotices() {
    QFile f(QStringLiteral(":/quelbor/notices/third_party_notices.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace quelbor::kit
