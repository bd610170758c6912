/*
 * Blurs a rounded rectangle on the CPU and lays the result out as scene-graph image nodes. The
 * setters only store values and ask for an update; updatePaintNode() then takes each shadow in
 * turn: patchSurface() picks a small surface, blurredRect() renders it or finds it in a cache
 * shared by all painters, and patchPieces() maps it onto the full size. The item's own size
 * includes extent() on each side, which is taken off again to find the surface. Textures pass from
 * one update to the next as long as their image stays the same.
 */
#include "app/ui_kit/shadow_painter.h"

#include <QCache>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <memory>
#include <vector>

namespace quelbor::kit {
namespace {

// A blur radius as the box-shadow convention gives it, as a Gaussian sigma.
qreal sigmaOf(qreal blurRadius) {
    // A blur of 10 gives a sigma of about 6.27, and so a margin of ceil(3 * 6.27) = 19 pixels.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// One pass of a running-sum box blur over the alpha channel, along rows or columns.
void boxBlur(std::vector<float>& a, int w, int h, int r, bool rows) {
    if (r <= 0)
        return;
    // Sums are taken from a copy of the line, as the results overwrite the values that later
    // positions still need.
    std::vector<float> line(size_t(rows ? w : h));
    const int n = rows ? w : h, lines = rows ? h : w;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& { return rows ? a[size_t(l) * w + i] : a[size_t(i) * w + l]; };
        for (int i = 0; i < n; ++i)
            line[size_t(i)] = at(i);
        float sum = 0;
        // Positions outside the line count as transparent while the divisor stays 2r + 1, so the
        // alpha fades towards the image's border.
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < n) ? line[size_t(i)] : 0.f;
        const float scale = 1.f / float(2 * r + 1);
        for (int i = 0; i < n; ++i) {
            at(i) = sum * scale;
            // With r = 2 at i = 3 the window covers 1 to 5; dropping 1 and adding 6 makes it 2 to
            // 6 for the next position.
            const int out = i - r, in = i + r + 1;
            if (out >= 0)
                sum -= line[size_t(out)];
            if (in < n)
                sum += line[size_t(in)];
        }
    }
}

struct Key {
    int w, h, margin;
    // Held in tenths, so radii of 12.01 and 12.04 share one image.
    int radius10, blur10;
    QRgb color;
    bool operator==(const Key&) const = default;
};
size_t qHash(const Key& k, size_t seed = 0) {
    return qHashMulti(seed, k.w, k.h, k.margin, k.radius10, k.blur10, k.color);
}

} // namespace

ShadowPainter::ShadowPainter(QQuickItem* parent)
    : QQuickItem(parent) {
    // Without this flag updatePaintNode() is not called; PaintedContents clears it to have the
    // node dropped and sets it again to have it rebuilt.
    setFlag(ItemHasContents, true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

QVariantList ShadowPainter::shadows() const {
    QVariantList out;
    for (const auto& s : _shadows)
        out.append(QVariant::fromValue(s));
    return out;
}

void ShadowPainter::setShadows(const QVariantList& shadows) {
    QList<BoxShadow> next;
    for (const auto& v : shadows) {
        // Values of another type are dropped without notice, so the stored list can be shorter
        // than the one given.
        if (v.canConvert<BoxShadow>())
            next.append(v.value<BoxShadow>());
    }
    if (next == _shadows)
        return;
    _shadows = next;
    emit shadowsChanged();
    update();
}

void ShadowPainter::setCornerRadius(qreal r) {
    if (qFuzzyCompare(r, _radius))
        return;
    _radius = r;
    emit cornerRadiusChanged();
    update();
}

qreal ShadowPainter::extent() const {
    qreal e = 0;
    // The larger offset counts for both axes, so the room is equal on all sides: blur 10 with
    // offsets 0 and 4 gives 19 + 4 = 23.
    for (const auto& s : _shadows)
        e = std::max(e, std::ceil(3 * sigmaOf(s.blurRadius)) +
                            std::max(std::abs(s.offsetX), std::abs(s.offsetY)));
    return e;
}

QImage ShadowPainter::blurredRect(QSize surface, qreal radius, qreal blur, QColor color, int margin) {
    // Render threads (one per window) and painted items share it.
    static QMutex lock;
    // Held through the blur as well, so a second thread asking for the same image waits and then
    // finds it in the cache.
    const QMutexLocker held(&lock);
    static QCache<Key, QImage> cache(64);
    const Key key{surface.width(),     surface.height(),  margin,
                  qRound(radius * 10), qRound(blur * 10), color.rgba()};
    // The returned copy shares its pixels and cache key with the stored image, which is how
    // updatePaintNode() recognises it; it also outlives the entry's eviction.
    if (auto* hit = cache.object(key))
        return *hit;

    const int w = surface.width() + 2 * margin, h = surface.height() + 2 * margin;
    if (w <= 0 || h <= 0 || surface.isEmpty())
        return {};
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(margin, margin, surface.width(), surface.height()), radius, radius);
        p.fillPath(path, Qt::black);
    }
    std::vector<float> a(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = line[x] / 255.f;
    }
    // Three box passes approximate a Gaussian of the given sigma.
    const qreal sigma = sigmaOf(blur);
    // Solves for the box whose three passes add up to the variance: a sigma of 6.27 gives r = 6,
    // and three passes reach 18 pixels, within the margin of 19.
    const int r = std::max(0, int(std::round(std::sqrt(4 * sigma * sigma + 1) / 2 - 0.5)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(a, w, h, r, true);
        boxBlur(a, w, h, r, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const float ca = color.alphaF();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The clamp catches rounding drift of the running sum. A mask of 0.5 under a colour
            // alpha of 0.5 gives 0.25, stored as 64.
            const float alpha = std::clamp(a[size_t(y) * w + x] * ca, 0.f, 1.f);
            line[x] =
                qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(alpha * 255.f + 0.5f)));
        }
    }
    cache.insert(key, new QImage(out));
    return out;
}

QSize ShadowPainter::patchSurface(QSize surface, qreal radius, int margin) {
    // The blur reaches `margin` pixels at most; past the corner's round and
    // that reach, every line across the edge is the same.
    const int side = 2 * (int(std::ceil(radius)) + margin + 2) + 1;
    return {std::min(surface.width(), side), std::min(surface.height(), side)};
}

namespace {

// The scene-graph side: one texture per shadow, nine image nodes over it.
class ShadowNode : public QSGNode {
public:
    struct Layer {
        QImage image;
        std::unique_ptr<QSGTexture> texture;
    };
    std::vector<Layer> layers;
};

// Splits a length of the patch into start, middle line and end, laid over
// `full` (the shadow's length): the middle line is stretched over what the
// patch lacks.
struct Span {
    int from, length;
    qreal to, toLength;
};
QList<Span> spans(int patch, int full) {
    if (full <= patch)
        return {{0, patch, 0, qreal(patch)}};
    // A patch of 105 over a full 338 keeps 52 pixels at the start, stretches pixel 52 over 234,
    // and puts the last 52 at 286, ending exactly at 338.
    const int mid = patch / 2;
    return {{0, mid, 0, qreal(mid)},
            {mid, 1, qreal(mid), qreal(full - patch + 1)},
            {mid + 1, patch - mid - 1, qreal(full - patch + mid + 1), qreal(patch - mid - 1)}};
}

} // namespace

QList<QPair<QRect, QRectF>> ShadowPainter::patchPieces(QSize patch, QSize full) {
    QList<QPair<QRect, QRectF>> out;
    for (const Span& y : spans(patch.height(), full.height()))
        for (const Span& x : spans(patch.width(), full.width()))
            if (x.length > 0 && y.length > 0)
                out.append(
                    {QRect(x.from, y.from, x.length, y.length), QRectF(x.to, y.to, x.toLength, y.toLength)});
    return out;
}

QSGNode* ShadowPainter::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<ShadowNode*>(old);
    // The item covers the surface plus `extent` on each side.
    const int e = int(extent());
    const QSize surface(qRound(width()) - 2 * e, qRound(height()) - 2 * e);
    if (surface.width() <= 0 || surface.height() <= 0 || _shadows.isEmpty() || !window()) {
        // The old node is ours to delete when null is returned in its place.
        delete node;
        return nullptr;
    }
    if (!node)
        node = new ShadowNode;
    // The pieces are built anew each time, as their number changes with the size and the shadows;
    // the textures stay behind in the node's layers.
    while (QSGNode* piece = node->firstChild()) {
        node->removeChildNode(piece);
        delete piece;
    }
    std::vector<ShadowNode::Layer> layers;
    for (const auto& s : _shadows) {
        const int margin = int(std::ceil(3 * sigmaOf(s.blurRadius)));
        const QSize patch = patchSurface(surface, _radius, margin);
        QImage img = blurredRect(patch, _radius, s.blurRadius, s.color, margin);
        if (img.isNull())
            continue;
        ShadowNode::Layer layer;
        // The same image as before keeps its texture.
        for (auto& had : node->layers)
            if (had.texture && had.image.cacheKey() == img.cacheKey()) {
                // Moved out, so a second, identical shadow in the list finds this one empty and
                // gets a texture of its own.
                layer.texture = std::move(had.texture);
                break;
            }
        if (!layer.texture)
            layer.texture.reset(window()->createTextureFromImage(img));
        layer.image = img;
        // With e = 23, margin 19 and offsetY 4 the image starts at y = 8, so its blurred surface
        // starts at 27, which is 4 below the real one.
        const QPointF origin(e - margin + s.offsetX, e - margin + s.offsetY);
        const QSize full(surface.width() + 2 * margin, surface.height() + 2 * margin);
        for (const auto& [source, target] : patchPieces(img.size(), full)) {
            QSGImageNode* piece = window()->createImageNode();
            piece->setTexture(layer.texture.get());
            // Up to nine pieces share the texture, so it belongs to the layer and must not go with
            // a single piece.
            piece->setOwnsTexture(false);
            piece->setFiltering(QSGTexture::Linear);
            piece->setSourceRect(source);
            piece->setRect(target.translated(origin));
            node->appendChildNode(piece);
        }
        layers.push_back(std::move(layer));
    }
    node->layers = std::move(layers); // textures no piece uses any more go here
    return node;
}

} // namespace quelbor::kit
