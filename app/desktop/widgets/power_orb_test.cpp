// The connected orb as the window shows it (its picture, repainted in steps,
// and the sparks as items of their own above it) against one painting of the
// whole orb at the same moment: the layering must not show.
#include "app/desktop/widgets/desk_test_support.h"
#include "app/desktop/widgets/power_orb.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace quelbor::desk;
using namespace quelbor::desk::test;

namespace power_orb_test {

int channelDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

struct Look {
    bool dark, routed;
};

} // namespace power_orb_test

TEST(PowerOrbLayers, showTheWholePaintingAtEveryMoment) {
    using namespace power_orb_test;
    for (const Look look : {Look{true, false}, Look{true, true}, Look{false, false}, Look{false, true}}) {
        KitScene scene;
        // Stillness holds the clock, so each moment stands while it is looked at.
        scene.motion.setReduceMotion(true);
        QQuickItem* root =
            loadDesk(scene, look.dark,
                     QStringLiteral("PowerOrb { objectName: \"power\"; x: 40; y: 40; size: 210; "
                                    "phase: \"connected\"; routed: %1 }")
                         .arg(look.routed ? "true" : "false"));
        ASSERT_NE(root, nullptr) << joined(scene);
        auto* orb = item(scene, "power");
        auto* painter = item<OrbPainter>(scene, "orb");
        ASSERT_TRUE(orb && painter);
        scene.settle(30);
        ASSERT_DOUBLE_EQ(painter->light(), 1);
        for (const int ms : {0, 1234, 5077, 9999, 13650}) {
            painter->standAt(ms);
            const QImage shown = scene.window().grabWindow().convertToFormat(QImage::Format_ARGB32);
            const qreal dpr = shown.devicePixelRatio();
            // The same moment painted whole over the page's background.
            QImage want(shown.size(), QImage::Format_ARGB32_Premultiplied);
            want.setDevicePixelRatio(dpr);
            want.fill(shown.pixelColor(2, 2));
            {
                QPainter p(&want);
                p.drawImage(painter->mapToScene(QPointF(0, 0)), painter->wholePicture(dpr));
            }
            want = want.convertToFormat(QImage::Format_ARGB32);
            const QRect square =
                QRectF(orb->mapToScene(QPointF(0, 0)) * dpr, QSizeF(orb->width(), orb->height()) * dpr)
                    .toAlignedRect();
            int worst = 0;
            QPoint at;
            for (int y = square.top(); y <= square.bottom(); ++y)
                for (int x = square.left(); x <= square.right(); ++x) {
                    const int d = channelDistance(shown.pixel(x, y), want.pixel(x, y));
                    if (d > worst) {
                        worst = d;
                        at = QPoint(x, y);
                    }
                }
            // A spark's halo blended over the picture rounds once more than
            // in one painting: a step or two of 255 apart at most.
            EXPECT_LE(worst, 3) << "dark " << look.dark << " routed " << look.routed << " at " << ms
                                << " ms, pixel " << at.x() << "," << at.y();
        }
        EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
    }
}

TEST(PowerOrbLayers, sparksRunRoundTheRingAsItemsOfTheirOwn) {
    // The sparks move without the picture being repainted: each stands on the
    // lit ring, a few pixels square, and is hidden while the orb is unlit.
    KitScene scene;
    scene.motion.setReduceMotion(true);
    QQuickItem* root =
        loadDesk(scene, true,
                 "PowerOrb { objectName: \"power\"; x: 40; y: 40; size: 210; phase: \"connected\"; "
                 "tap: () => {} }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* orb = item(scene, "power");
    auto* painter = item<OrbPainter>(scene, "orb");
    scene.settle(30);
    const auto sparks = painter->findChildren<OrbSpark*>();
    ASSERT_EQ(sparks.size(), 6);
    std::vector<QPointF> before;
    for (const int ms : {0, 700}) {
        painter->standAt(ms);
        for (int i = 0; i < int(sparks.size()); ++i) {
            OrbSpark* s = sparks[i];
            EXPECT_TRUE(s->isVisible());
            EXPECT_LT(s->width(), 0.1 * 210);
            const QPointF centre = s->position() + QPointF(s->width(), s->height()) / 2 - QPointF(105, 105);
            EXPECT_NEAR(std::hypot(centre.x(), centre.y()), 0.4 * 210, 0.012 * 210 + 1) << i;
            if (ms == 0)
                before.push_back(centre);
            else
                EXPECT_GT(std::hypot(centre.x() - before[i].x(), centre.y() - before[i].y()), 5) << i;
        }
    }
    orb->setProperty("phase", "off");
    scene.settle(30);
    for (OrbSpark* s : sparks)
        EXPECT_FALSE(s->isVisible());
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}
