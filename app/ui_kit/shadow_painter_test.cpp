// The shadow's nine-patch: one small blur, its corners kept and its middle
// lines stretched, draws what the blur of the whole surface would, at a cost
// that no longer grows with the card's size.
#include "app/ui_kit/shadow_painter.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace quelbor::kit {
namespace {

struct Case {
    QSize surface;
    qreal radius, blur;
};

class NinePatch : public ::testing::TestWithParam<Case> {};

TEST_P(NinePatch, MatchesTheWholeBlur) {
    const auto [surface, radius, blur] = GetParam();
    // The margin grows with the blur: for 20 it is 3 * (11.547 + 0.5) = 36.14, rounded up to 37,
    // the margin the last test passes by hand.
    const int margin = int(std::ceil(3 * (blur * 0.57735 + 0.5)));
    const QColor color = QColor::fromRgbF(0, 0, 0, 0.34f);
    const QImage whole = ShadowPainter::blurredRect(surface, radius, blur, color, margin);
    const QSize patchSurface = ShadowPainter::patchSurface(surface, radius, margin);
    const QImage patch = ShadowPainter::blurredRect(patchSurface, radius, blur, color, margin);
    // Stops the case here if the patch is large: a patch as big as the surface would match below
    // while saving nothing.
    ASSERT_LE(patch.width(), 400);
    ASSERT_LE(patch.height(), 400);

    QImage laid(whole.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so a gap between the pieces must read as transparent to
    // be caught.
    laid.fill(Qt::transparent);
    {
        // The painter's scope ends before the pixels are read.
        QPainter p(&laid);
        for (const auto& [source, target] : ShadowPainter::patchPieces(patch.size(), whole.size()))
            p.drawImage(target, patch, source);
    }
    // The colour is black, so alpha alone carries the shadow; one level of 255 is allowed for
    // rounding.
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(whole.pixel(x, y)) - qAlpha(laid.pixel(x, y))));
    EXPECT_LE(worst, 1) << surface.width() << "x" << surface.height();
}

INSTANTIATE_TEST_SUITE_P(Surfaces, NinePatch,
                         ::testing::Values(Case{{300, 2400}, 14, 20}, Case{{900, 140}, 20, 28},
                                           Case{{1200, 1600}, 6, 40}, Case{{60, 40}, 14, 20},
                                           Case{{320, 90}, 10, 16}));

TEST(NinePatch, TheBlurredPatchDoesNotGrowWithTheCard) {
    // Only sizes are computed here, so a height of 300000 needs no image.
    const QSize small = ShadowPainter::patchSurface({400, 300}, 14, 37);
    EXPECT_EQ(ShadowPainter::patchSurface({400, 300000}, 14, 37), small);
    EXPECT_LT(small.height(), 300);
}

} // namespace
} // namespace quelbor::kit
