// The mood backdrop's picture, painted small and scaled over the window, against
// a full-size painting of the same lights: the reduction must not show.
#include "app/desktop/widgets/desk_test_support.h"
#include "app/desktop/widgets/mood_backdrop.h"
#include "app/ui_kit/step_clock.h"

#include <QSignalSpy>
#include <QTest>

#include <QPainter>
#include <QRadialGradient>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace quelbor::desk;
using namespace quelbor::desk::test;

namespace {

struct Lights {
    QRgb base, l1, l2, l3;
    // The largest channel difference allowed, of 255: each of the five layers
    // rounds to 8 bits in either painting, so a few steps part them anyway.
    int tolerance;
};

// The backdrop painted at full size, straight from its description.
// A backdrop filling the scene with these lights at this drift.
QString backdropQml(const Lights& m, double drift) {
    return QStringLiteral("MoodBackdrop { objectName: \"mood\"; anchors.fill: parent; "
                          "base: \"#%1\"; light1: \"#%2\"; light2: \"#%3\"; "
                          "light3: \"#%4\"; drift: %5 }")
        .arg(m.base, 8, 16, QLatin1Char('0'))
        .arg(m.l1, 8, 16, QLatin1Char('0'))
        .arg(m.l2, 8, 16, QLatin1Char('0'))
        .arg(m.l3, 8, 16, QLatin1Char('0'))
        .arg(drift);
}

QImage reference(QSize size, const Lights& c, double drift) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    const double w = size.width(), h = size.height(), s = std::max(w, h), b = 2 * std::numbers::pi * drift;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(out.rect(), QColor::fromRgba(c.base));
    const struct {
        double x, y, r;
        QRgb colour;
    } lights[] = {
        {0.8 + 0.12 * std::sin(b / 47), 0.1 + 0.1 * std::cos(b / 53), 0.62, c.l1},
        {0.18 + 0.12 * std::cos(b / 61), 0.85 + 0.08 * std::sin(b / 41), 0.55, c.l2},
        {0.45 + 0.2 * std::sin(b / 73), 0.45 + 0.15 * std::cos(b / 67), 0.45, c.l3},
    };
    p.setPen(Qt::NoPen);
    for (const auto& l : lights) {
        const QPointF centre(l.x * w, l.y * h);
        QColor edge = QColor::fromRgba(l.colour);
        edge.setAlpha(0);
        QRadialGradient g(centre, l.r * s);
        g.setColorAt(0, QColor::fromRgba(l.colour));
        g.setColorAt(1, edge);
        p.setBrush(g);
        p.drawEllipse(centre, l.r * s, l.r * s);
    }
    QColor clear = QColor::fromRgba(c.base), dim = clear;
    clear.setAlpha(0);
    dim.setAlphaF(0.55f);
    QRadialGradient v(QPointF(w / 2, h / 2), 0.95 * std::min(w, h));
    v.setColorAt(0.55, clear);
    v.setColorAt(1, dim);
    p.fillRect(out.rect(), v);
    return out;
}

int distance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

TEST(MoodBackdrop, looksAsTheFullSizePaintingAtEveryDrift) {
    const Lights moods[] = {
        {0xFF0A0C0D, 0x5530870F, 0x55107A8C, 0x33203C70, 4}, // dark, routed
        {0xFFF1F3F0, 0x77C9F5B4, 0x77C4EDF6, 0x55D8E2FA, 4}, // light, routed
        {0xFFF1F3F0, 0x66F7CFCF, 0x44F3E1D6, 0x44E3E3F0, 4}, // light, failed
        // Opaque lights, far stronger than any mood's: where each one stands
        // shows, and their steep slopes bear the scaling's largest error.
        {0xFF0A0C0D, 0xFFFF2020, 0xFF20FF20, 0xFF2020FF, 8},
    };
    for (const Lights& m : moods) {
        for (const double drift : {0.0, 17.35, 431.0}) {
            KitScene scene;
            QQuickItem* root = loadDesk(scene, true, backdropQml(m, drift));
            ASSERT_NE(root, nullptr) << joined(scene);
            const QImage shown = scene.window().grabWindow().convertToFormat(QImage::Format_ARGB32);
            const QImage want = reference(shown.size(), m, drift).convertToFormat(QImage::Format_ARGB32);
            int worst = 0;
            QPoint at;
            for (int y = 4; y < shown.height() - 4; y += 13)
                for (int x = 4; x < shown.width() - 4; x += 13) {
                    const int d = distance(shown.pixel(x, y), want.pixel(x, y));
                    if (d > worst) {
                        worst = d;
                        at = QPoint(x, y);
                    }
                }
            EXPECT_LE(worst, m.tolerance) << "drift " << drift << " lights " << std::hex << m.l1 << " at "
                                          << std::dec << at.x() << "," << at.y();
        }
    }
}

TEST(MoodBackdrop, repaintsOnlyWhenALightsMoveChangesAPixelByAStep) {
    // The drift advances in the view's 50 ms ticks. A faint mood's lights
    // change no pixel by a step of 256 in most ticks, so most ticks repaint
    // nothing, and yet every tick shows what a painting at that exact drift
    // shows; lights of far more contrast repaint more often.
    const Lights faint{0xFF0A0C0D, 0x5530870F, 0x55107A8C, 0x33203C70, 4};
    const Lights strong{0xFF0A0C0D, 0xFFFF2020, 0xFF20FF20, 0xFF2020FF, 8};
    int paints[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const Lights& m = k == 0 ? faint : strong;
        KitScene scene;
        QQuickItem* root = loadDesk(scene, true, backdropQml(m, 100));
        ASSERT_NE(root, nullptr) << joined(scene);
        auto* mood = qobject_cast<MoodBackdrop*>(scene.find(QStringLiteral("mood")));
        ASSERT_NE(mood, nullptr);
        scene.window().grabWindow();
        const int first = mood->paintCount();
        const int ticks = 120; // 6 s of drift
        for (int t = 1; t <= ticks; ++t) {
            const double drift = 100 + 0.05 * t;
            mood->setProperty("drift", drift);
            const QImage shown = scene.window().grabWindow().convertToFormat(QImage::Format_ARGB32);
            if (t % 20 != 0)
                continue;
            const QImage want = reference(shown.size(), m, drift).convertToFormat(QImage::Format_ARGB32);
            int worst = 0;
            for (int y = 4; y < shown.height() - 4; y += 13)
                for (int x = 4; x < shown.width() - 4; x += 13)
                    worst = std::max(worst, distance(shown.pixel(x, y), want.pixel(x, y)));
            EXPECT_LE(worst, m.tolerance + 1) << "drift " << drift << " lights " << std::hex << m.l1;
        }
        paints[k] = mood->paintCount() - first;
        EXPECT_GE(paints[k], 1) << std::hex << m.l1; // the lights did move
    }
    EXPECT_LT(paints[0], 120 / 4) << "faint lights repainted in most ticks";
    EXPECT_GT(paints[1], paints[0]);
}

TEST(MoodBackdrop, atRestSleepsUntilALightCanHaveMovedAStep) {
    // While the window's step clock rests the backdrop moves the drift
    // itself: it sleeps for as long as its fastest light needs to change a
    // pixel by a step (about a second for a mood's faint lights here,
    // instead of the view's 50 ms ticks), then takes the drift of that
    // moment. Awake, it leaves the drift to the view and does not sleep.
    const Lights faint{0xFF0A0C0D, 0x5530870F, 0x55107A8C, 0x33203C70, 4};
    KitScene scene;
    QQuickItem* root = loadDesk(
        scene, true,
        backdropQml(faint, 0).replace("drift: 0", "drift: 0; drifting: true; started: Date.now() - 100000"));
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* mood = qobject_cast<MoodBackdrop*>(scene.find(QStringLiteral("mood")));
    ASSERT_NE(mood, nullptr);
    scene.window().grabWindow();
    quelbor::kit::StepClock* clock = quelbor::kit::StepClock::instance();
    clock->wake();
    EXPECT_FALSE(mood->resting());
    EXPECT_EQ(mood->sleepsFor(), -1);

    QSignalSpy rested(clock, &quelbor::kit::StepClock::restingChanged);
    clock->setRestAfter(0);
    ASSERT_TRUE(rested.wait(10000));
    EXPECT_TRUE(mood->resting());
    const int sleep = mood->sleepsFor();
    EXPECT_GT(sleep, 300);
    EXPECT_LT(sleep, 5000);
    const int painted = mood->paintCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mood->drift() > 90; }, 20000));
    scene.window().grabWindow();
    EXPECT_GT(mood->paintCount(), painted); // 100 s of drift moved the lights
    EXPECT_GE(mood->sleepsFor(), 50);       // and it sleeps again

    clock->setRestAfter(quelbor::kit::StepClock::restAfterMs);
    clock->wake();
    EXPECT_FALSE(mood->resting());
    EXPECT_EQ(mood->sleepsFor(), -1);
}
