// The connect button as drawn: the disc in each phase's colour (sampled from
// the rendered window), the blend between phases, the press, the tap only
// outside the busy phases, and which animations run with and without stillness.
#include "app/ui_kit/connect_button.h"
#include "app/ui_kit/kit_test_support.h"

#include "tests/support/qt_test.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace quelbor;
using quelbor::kit::ConnectPainter;
using quelbor::kit::test::KitScene;

namespace connect_button_test {

// The button takes its phase from the root item, so a test changes phase by setting one root
// property, and the root counts the taps that get through.
const char* kButton = R"(
import QtQuick
import Quelbor.Kit
Item {
    width: 480; height: 800
    property string phase: "off"
    property int taps: 0
    ConnectButton {
        objectName: "button"
        x: 136; y: 200
        phase: parent.phase
        tap: () => parent.taps++
    }
}
)";

// Loads the scene and looks up the painter and the button in it. The stillness setting is made
// before loading, so a still rig never sees the button move. The three pointers belong to the
// scene and are null when loading or a lookup fails, which is why the first test asserts on them.
struct Rig {
    explicit Rig(bool still = false) {
        scene.motion.setReduceMotion(still);
        root = scene.load(QString::fromLatin1(kButton));
        painter = qobject_cast<ConnectPainter*>(scene.find("connectPainter"));
        button = qobject_cast<QQuickItem*>(scene.find("button"));
    }
    // The default wait outlasts the 320 ms colour blend, so colours can be compared exactly
    // afterwards. Tests that pass less look at things that don't wait for the blend, or run under
    // stillness.
    void phase(const char* name, int settleMs = 450) {
        root->setProperty("phase", QString::fromLatin1(name));
        scene.settle(settleMs);
    }
    // A point of the disc beside the glyph (0.45 r towards the start side).
    QColor discPixel() {
        const QPointF c = button->mapToScene({104, 104});
        const QImage shot = scene.window().grabWindow();
        // The offset is 0.45 * 0.32 * 208, about 30 to the left of the centre. Scene coordinates
        // serve directly as image pixels, which needs a device pixel ratio of 1.
        return shot.pixelColor((c + QPointF(-0.45 * 0.32 * 208, 0)).toPoint());
    }
    QPoint centre() const { return button->mapToScene({104, 104}).toPoint(); }

    KitScene scene;
    QQuickItem* root = nullptr;
    ConnectPainter* painter = nullptr;
    QQuickItem* button = nullptr;
};

// The largest difference in one colour channel, with alpha ignored: (10, 20, 30) against (12, 50,
// 30) gives 30.
int distance(const QColor& a, const QColor& b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(ConnectButton, TheDiscShowsEachPhasesColour) {
    Rig r;
    ASSERT_TRUE(r.painter && r.button) << r.scene.warnings().join('\n').toStdString();
    const auto colors = r.scene.context().theme().colors();
    struct Case {
        const char* phase;
        QColor expected;
    };
    // The rig starts in off, so beginning with connected makes each entry, the last one included,
    // a real change of phase.
    const Case cases[] = {
        {"connected", colors.brand},
        {"failed", colors.danger},
        {"off", kit::blend(colors.surface, colors.textMuted, 0.18)},
    };
    for (const auto& c : cases) {
        r.phase(c.phase);
        const QColor seen = r.discPixel();
        // The tolerance covers the disc's shading. The sampled point lies about 0.39 along the
        // gradient, before the plain colour at 0.55, so it is roughly 4 % whiter than the phase's
        // colour, at most about 10 levels in a channel.
        EXPECT_LE(distance(seen, c.expected), 28) << c.phase << " saw " << seen.name().toStdString()
                                                  << " wanted " << c.expected.name().toStdString();
        // Exact equality holds only because the blend has ended and the settle value stands at 1.
        EXPECT_EQ(r.painter->colour(), r.painter->colourFor(kit::linkPhaseOf(c.phase))) << c.phase;
    }
    // Busy: the primary colour at 65 %, so the page shows through, still green.
    r.phase("connected");
    const QColor lit = r.discPixel();
    r.phase("starting");
    const QColor busy = r.discPixel();
    // What shows through the translucent disc depends on the page behind it, so the pixel is
    // checked only for being mostly green and differing from the connected one; the exact share is
    // checked on the painter's alpha.
    EXPECT_GT(busy.green(), busy.red());
    EXPECT_GT(busy.green(), busy.blue());
    EXPECT_GT(distance(busy, lit), 10);
    EXPECT_NEAR(r.painter->colour().alphaF(), 0.65, 0.01);
    EXPECT_TRUE(r.scene.warnings().isEmpty()) << r.scene.warnings().join('\n').toStdString();
}

TEST(ConnectButton, APhaseChangeBlendsTheOldColourIntoTheNew) {
    Rig r;
    const QColor rest = r.painter->colourFor(kit::LinkPhase::off);
    const QColor busy = r.painter->colourFor(kit::LinkPhase::enrolling);
    r.root->setProperty("phase", "enrolling");
    // 120 ms falls inside the 320 ms blend, so the colour must differ from both ends. The later
    // wait brings the total to 470 ms, past its end.
    r.scene.settle(120);
    const QColor mid = r.painter->colour();
    EXPECT_NE(mid, rest);
    EXPECT_NE(mid, busy);
    EXPECT_TRUE(r.painter->pulsing()) << "the dial turns at once";
    r.scene.settle(350);
    EXPECT_EQ(r.painter->colour(), busy);
}

TEST(ConnectButton, TapsOnlyOutsideTheBusyPhasesButPressesInEvery) {
    Rig r;
    for (const char* phase : {"off", "starting", "connected", "stopping", "failed", "awaitingPermission"}) {
        r.phase(phase, 50);
        // The counters run on through the whole loop, so each phase is measured against the values
        // just before its own press.
        const int before = r.root->property("taps").toInt();
        const auto haptics = r.scene.haptics.played.size();
        QTest::mousePress(&r.scene.window(), Qt::LeftButton, {}, r.centre());
        // The press must reach its exact end before the release, and return to 0 before the next
        // phase, so no round starts from a half-finished press.
        EXPECT_TRUE(quelbor::test::spinUntil([&] { return r.painter->pressValue() == 1.0; })) << phase;
        QTest::mouseRelease(&r.scene.window(), Qt::LeftButton, {}, r.centre());
        EXPECT_TRUE(quelbor::test::spinUntil([&] { return r.painter->pressValue() == 0.0; })) << phase;
        r.scene.settle(20);
        const bool busy = r.painter->busy();
        // A busy phase adds no tap and no haptic, the others exactly one of each, although the
        // disc moves in both cases.
        EXPECT_EQ(r.root->property("taps").toInt(), before + (busy ? 0 : 1)) << phase;
        EXPECT_EQ(r.scene.haptics.played.size(), haptics + (busy ? 0 : 1)) << phase;
    }
}

TEST(ConnectButton, AnnouncesItsPhase) {
    Rig r;
    const struct {
        const char* phase;
        const char* label;
    } cases[] = {{"connected", "اتصال برقرار است. برای قطع، لمس کنید"},
                 {"off", "برای اتصال لمس کنید"},
                 {"failed", "برای اتصال لمس کنید"},
                 {"enrolling", "در حال اتصال"},
                 {"stopping", "در حال اتصال"}};
    for (const auto& c : cases) {
        // The label follows the phase itself and not the blend, so a short wait is enough.
        r.phase(c.phase, 10);
        EXPECT_EQ(r.painter->accessibleName(), QString::fromUtf8(c.label)) << c.phase;
    }
}

TEST(ConnectButton, BreathesAtRestPulsesWhileBusyOrConnectedAndRestsAtZero) {
    Rig r;
    EXPECT_TRUE(r.painter->breathing());
    EXPECT_FALSE(r.painter->pulsing());
    r.phase("connected");
    EXPECT_FALSE(r.painter->breathing());
    EXPECT_TRUE(r.painter->pulsing());
    // Leaving connected runs the pulse on to its end within 200 ms, then it rests.
    r.root->setProperty("phase", "off");
    // Checked without letting events run: the pulse must still be moving right after the change,
    // as a run-out and not a sudden stop.
    EXPECT_TRUE(r.painter->pulsing());
    EXPECT_TRUE(quelbor::test::spinUntil([&] { return !r.painter->pulsing(); }));
    // The run-out ends at 1, so a 0 here shows that the finished handler has put the pulse back to
    // rest.
    EXPECT_EQ(r.painter->pulseValue(), 0.0);
    EXPECT_TRUE(r.painter->breathing());
}

TEST(ConnectButton, StillnessStopsEverythingButTheBusyDial) {
    // Stillness is tried both ways: set before the button loads, and switched on after 100 ms of
    // breathing, which must then halt.
    for (bool fromStart : {true, false}) {
        Rig r(fromStart);
        if (!fromStart) {
            r.scene.settle(100);
            r.scene.motion.setReduceMotion(true);
            r.scene.settle(50);
        }
        EXPECT_FALSE(r.painter->animating()) << "off, still";
        r.phase("connected", 50);
        EXPECT_FALSE(r.painter->animating()) << "connected, still";
        EXPECT_EQ(r.painter->colour(), r.painter->colourFor(kit::LinkPhase::connected))
            << "no blend when still";
        // Nothing moves, so nothing is drawn again.
        const int repaints = r.painter->repaints();
        // 400 ms is longer than a press or a blend, so a leftover animation of either kind would
        // show up as extra repaints.
        r.scene.settle(400);
        EXPECT_EQ(r.painter->repaints(), repaints);
        r.phase("enrolling", 50);
        EXPECT_TRUE(r.painter->pulsing()) << "the dial is the only sign of progress";
        EXPECT_FALSE(r.painter->breathing());
        r.phase("failed", 50);
        // Going from busy to failed under stillness must drop the pulse at once, without the 200
        // ms run-out.
        EXPECT_FALSE(r.painter->animating());
        // The glyph switched at once.
        auto* glyph = qobject_cast<QQuickItem*>(r.scene.find("connectGlyph"));
        EXPECT_EQ(glyph->opacity(), 1.0);
        EXPECT_EQ(glyph->property("name").toString(), "priority");
    }
}

TEST(ConnectButton, RepaintsOnlyWhenAnInputChanges) {
    Rig r;
    r.phase("connected");
    r.scene.settle(100);
    const int moving = r.painter->repaints();
    r.scene.settle(200);
    EXPECT_GT(r.painter->repaints(), moving) << "the pulse moves the ripples";
    r.scene.motion.setReduceMotion(true);
    // Gives the repaint caused by switching to stillness time to happen before the count is taken;
    // otherwise it would be blamed on setting the same phase again.
    r.scene.settle(100);
    const int still = r.painter->repaints();
    r.root->setProperty("phase", "connected"); // the same phase again
    r.scene.settle(300);
    EXPECT_EQ(r.painter->repaints(), still);
}

} // namespace connect_button_test
