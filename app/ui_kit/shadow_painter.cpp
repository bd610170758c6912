#include "app/ui_kit/shadow_painter.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quelbor::kit {
namespace {

// A blur radius as the box-shadow convention gives it, as a Gaussian sigma.
qreal sigmaOf(qreal blurRadius) {
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// One pass of a running-sum box blur over the alpha channel, along rows or columns.
void boxBlur(std::vector<float>& a, int w, int h, int r, bool rows) {
    if (r <= 0)
        return;
    std::vector<float> line(size_t(rows ? w : h));
    const int n = rows ? w : h, lines = rows ? h : w;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& { return rows ? a[size_t(l) * w + i] : a[size_t(i) * w + l]; };
        for (int i = 0; i < n; ++i)
            line[size_t(i)] = at(i);
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < n) ? line[size_t(i)] : 0.f;
        const float scale = 1.f / float(2 * r + 1);
        for (int i = 0; i < n; ++i) {
            at(i) = sum * scale;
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
    int radius10, blur10;
    QRgb color;
    bool operator==(const Key&) const = default;
};
size_t qHash(const Key& k, size_t seed = 0) {
    return qHashMulti(seed, k.w, k.h, k.margin, k.radius10, k.blur10, k.color);
}

} // namespace

ShadowPainter::ShadowPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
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
    for (const auto& s : _shadows)
        e = std::max(e, std::ceil(3 * sigmaOf(s.blurRadius)) +
                            std::max(std::abs(s.offsetX), std::abs(s.offsetY)));
    return e;
}

QImage ShadowPainter::blurredRect(QSize surface, qreal radius, qreal blur, QColor color, int margin) {
    static QCache<Key, QImage> cache(64);
    const Key key{surface.width(),     surface.height(),  margin,
                  qRound(radius * 10), qRound(blur * 10), color.rgba()};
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
            const float alpha = std::clamp(a[size_t(y) * w + x] * ca, 0.f, 1.f);
            line[x] =
                qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(alpha * 255.f + 0.5f)));
        }
    }
    cache.insert(key, new QImage(out));
    return out;
}

void ShadowPainter::paint(QPainter* painter) {
    // The item covers the surface plus `extent` on each side.
    const int e = int(extent());
    const QSize surface(qRound(width()) - 2 * e, qRound(height()) - 2 * e);
    if (surface.width() <= 0 || surface.height() <= 0)
        return;
    for (const auto& s : _shadows) {
        const int margin = int(std::ceil(3 * sigmaOf(s.blurRadius)));
        const QImage img = blurredRect(surface, _radius, s.blurRadius, s.color, margin);
        if (img.isNull())
            continue;
        painter->drawImage(QPointF(e - margin + s.offsetX, e - margin + s.offsetY), img);
    }
}

} // namespace quelbor::kit
