// The connection backdrop: each phase's look, the blend of a phase change,
// the drift only while connected with motion allowed, and no repaints once
// nothing moves.
#include "app/ui_kit/kit_test_support.h"
#include "app/ui_kit/motion/connection_backdrop.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>

using namespace quelbor;
using quelbor::kit::BackdropPainter;
using quelbor::kit::LinkPhase;
using quelbor::kit::test::KitScene;

namespace {

// The root forwards its own phase string to the backdrop, so a test changes phase by setting one
// property on the root. The child rectangle is there to prove that the backdrop accepts content.
const char* kBackdrop = R"(
import QtQuick
import Quelbor.Kit
Item {
    width: 480; height: 800
    property string phase: "off"
    ConnectionBackdrop {
        anchors.fill: parent
        phase: parent.phase
        Rectangle { objectName: "child"; width: 10; height: 10 }
    }
}
)";

// The animations' time, moved on by the test: a blend is as far along as the
// steps say, however slowly a loaded machine runs the test.
class SteppedClock : public QAnimationDriver {
public:
    // Once installed, this driver supplies the time for the thread's animations, so it must
    // outlive the scene that runs them.
    SteppedClock() { install(); }
    ~SteppedClock() override { uninstall(); }
    qint64 elapsed() const override { return _now; }
    void step(int ms) {
        // Moves in frames of at most 16 ms and handles events after each, so that work posted by
        // one frame is done before the next. step(200) makes twelve frames of 16 ms and one of 8.
        for (int done = 0; done < ms;) {
            const int d = std::min(16, ms - done);
            // The time must be moved before advance(), which reads it through elapsed().
            _now += d;
            done += d;
            advance();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

private:
    qint64 _now = 0;
};

// A loaded backdrop with its clock. The clock is declared before the scene, so it is installed
// before any animation exists and removed after the scene is gone.
struct Rig {
    explicit Rig(bool still = false) {
        // Set before loading, so that the backdrop is built under the wanted motion rule.
        scene.motion.setReduceMotion(still);
        root = scene.load(QString::fromLatin1(kBackdrop));
        glow = qobject_cast<BackdropPainter*>(scene.find("backdropPainter"));
    }
    void phase(const char* name, int settleMs) {
        root->setProperty("phase", QString::fromLatin1(name));
        settle(settleMs);
    }
    void settle(int ms) { clock.step(ms); }
    SteppedClock clock;
    KitScene scene;
    QQuickItem* root = nullptr;
    BackdropPainter* glow = nullptr;
};

TEST(ConnectionBackdrop, EachPhaseHasItsColourAndStrength) {
    Rig r;
    ASSERT_TRUE(r.glow) << r.scene.warnings().join('\n').toStdString();
    ASSERT_TRUE(r.scene.find("child")) << "the child is laid above the glow";
    // The danger and muted colours are expected from the theme, which checks that they reach the
    // painter in place of its built-in defaults.
    const auto colors = r.scene.context().theme().colors();
    const struct {
        LinkPhase phase;
        QColor colour;
        qreal strength;
    } cases[] = {{LinkPhase::connected, QColor::fromRgba(kit::kBrand), 1.0},
                 {LinkPhase::failed, colors.danger, 0.7},
                 {LinkPhase::off, colors.textMuted, 0.28},
                 {LinkPhase::enrolling, QColor::fromRgba(kit::kBrand), 0.6},
                 {LinkPhase::awaitingPermission, QColor::fromRgba(kit::kBrand), 0.6},
                 {LinkPhase::stopping, QColor::fromRgba(kit::kBrand), 0.6}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.glow->colourOf(c.phase), c.colour);
        EXPECT_DOUBLE_EQ(BackdropPainter::strengthOf(c.phase), c.strength);
    }
    EXPECT_DOUBLE_EQ(r.glow->strength(), 0.28) << "the first frame shows the phase fully";
}

TEST(ConnectionBackdrop, BlendsOverItsSettleAndDriftsOnlyWhileConnected) {
    Rig r;
    // 200 of the 520 ms leave the blend under way. Only bounds are tested, as the exact value
    // depends on the easing; 450 ms more take it past its end.
    r.phase("enrolling", 200);
    EXPECT_GT(r.glow->strength(), 0.28);
    EXPECT_LT(r.glow->strength(), 0.6);
    EXPECT_FALSE(r.glow->drifting());
    r.settle(450);
    EXPECT_DOUBLE_EQ(r.glow->strength(), 0.6);

    r.phase("starting", 600);
    r.phase("connected", 600);
    EXPECT_DOUBLE_EQ(r.glow->strength(), 1.0);
    EXPECT_TRUE(r.glow->drifting());
    EXPECT_GT(r.glow->drift(), 0);

    // Failing stops the drift where it is.
    r.phase("failed", 20);
    EXPECT_FALSE(r.glow->drifting());
    const qreal stopped = r.glow->drift();
    r.settle(600);
    // Exact equality holds because a stopped animation no longer writes the drift value.
    EXPECT_EQ(r.glow->drift(), stopped);
    EXPECT_EQ(r.glow->colour(), r.glow->colourOf(LinkPhase::failed));
    // Settled and not connected: nothing is drawn again.
    const int repaints = r.glow->repaints();
    r.settle(300);
    EXPECT_EQ(r.glow->repaints(), repaints);
    // Connected again: the drift goes on from where it stood.
    r.phase("connected", 30);
    EXPECT_TRUE(r.glow->drifting());
    // A restart from 0 would fail here. The drift can't have wrapped, since the test uses only a
    // small part of the 28 s cycle.
    EXPECT_GE(r.glow->drift(), stopped);
}

TEST(ConnectionBackdrop, UnderStillnessConnectedIsFullStrengthWithoutDrift) {
    Rig r(true);
    r.phase("connected", 30);
    // 30 ms is far less than the blend takes, so full strength can only come from skipping it.
    EXPECT_DOUBLE_EQ(r.glow->strength(), 1.0) << "no blend when still";
    EXPECT_FALSE(r.glow->drifting());
    r.scene.motion.setReduceMotion(false);
    // Waits in real time without moving the stepped clock. That is enough here, as drifting()
    // tells whether the animation runs, not how far it got.
    r.scene.settle(30);
    EXPECT_TRUE(r.glow->drifting());
    r.scene.motion.setReduceMotion(true);
    r.scene.settle(30);
    EXPECT_FALSE(r.glow->drifting());
    EXPECT_TRUE(r.scene.warnings().isEmpty()) << r.scene.warnings().join('\n').toStdString();
}

} // namespace
