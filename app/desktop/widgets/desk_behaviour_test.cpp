// The desktop kit's drawn parts and their motion: chart geometry, gauges, the
// power orb per phase, the step clock in a window, the card's keyboard toggle
// and the stillness switch.
#include "app/desktop/widgets/desk_painters.h"
#include "app/desktop/widgets/desk_test_support.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/desktop/widgets/power_orb.h"
#include "app/ui_kit/step_clock.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelbor;
using namespace quelbor::desk;
using namespace quelbor::desk::test;

namespace {

// --- chart geometry -----------------------------------------------------------

TEST(ChartGeometryTest, flatRisingAndEmptySeries) {
    const QSizeF size(590, 100); // step 10 with a 60-slot window
    // Empty and single-sample series are skipped.
    EXPECT_TRUE(ChartGeometry::points({}, size, 60, 1, 1).isEmpty());
    EXPECT_TRUE(ChartGeometry::points({5}, size, 60, 5, 1).isEmpty());

    // Zeros lie flat on the bottom edge (the peak is at least 1), newest at the right.
    const auto flat = ChartGeometry::points({0, 0, 0}, size, 60, ChartGeometry::peakOf({{0, 0, 0}}), 1);
    ASSERT_EQ(flat.size(), 3);
    for (int j = 0; j < 3; ++j) {
        EXPECT_DOUBLE_EQ(flat[j].y(), 100);
        EXPECT_DOUBLE_EQ(flat[j].x(), 590 - 10 * (2 - j));
    }
    const QPainterPath flatPath = ChartGeometry::curve(flat);
    EXPECT_DOUBLE_EQ(flatPath.boundingRect().height(), 0);

    // Rising: the peak sits at 1/1.15 of the height; the curve passes through every point.
    const QList<qreal> rising{1, 2, 3, 4};
    const qreal peak = ChartGeometry::peakOf({rising});
    EXPECT_DOUBLE_EQ(peak, 4);
    const auto pts = ChartGeometry::points(rising, size, 60, peak, 1);
    ASSERT_EQ(pts.size(), 4);
    EXPECT_NEAR(pts[3].y(), 100 - 100 / 1.15, 1e-9);
    EXPECT_DOUBLE_EQ(pts[3].x(), 590);
    for (int j = 1; j < 4; ++j)
        EXPECT_LT(pts[j].y(), pts[j - 1].y());
    const QPainterPath path = ChartGeometry::curve(pts);
    EXPECT_EQ(path.elementCount(), 1 + 3 * 3); // moveTo, then one cubic (3 elements) per segment
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(QPointF(path.elementAt(3 * j)), pts[j]) << j;

    // Mid-reveal every point is one step further right by (1 - t), and the newest
    // value grows from the previous sample's.
    const auto half = ChartGeometry::points(rising, size, 60, peak, 0.5);
    EXPECT_DOUBLE_EQ(half[0].x(), pts[0].x() + 5);
    EXPECT_DOUBLE_EQ(half[3].x(), 595);
    EXPECT_NEAR(half[3].y(), 100 - 3.5 / (4 * 1.15) * 100, 1e-9);

    // A full window: the oldest point sits at the left edge once revealed.
    const auto full = ChartGeometry::points(QList<qreal>(60, 1), size, 60, 1, 1);
    EXPECT_DOUBLE_EQ(full.first().x(), 0);
}

TEST(LiveChartInWindow, replaysTheRevealOnlyWhenTheDataChange) {
    KitScene scene;
    QQuickItem* root = loadDesk(scene, true,
                                "LiveChart { objectName: \"live\"; width: 400; height: 100; "
                                "series: [[\"#53FC18\", [0, 0]]] }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* chart = item<ChartPainter>(scene, "chart");
    auto* live = item(scene, "live");
    ASSERT_TRUE(chart && live);
    scene.settle(800);
    EXPECT_DOUBLE_EQ(chart->reveal(), 1);
    const int before = chart->reveals();
    // Equal values again: no reveal; a changed value: a new one from 0.
    live->setProperty("series", QVariantList{QVariantList{QColor(Qt::green), QVariantList{0, 0}}});
    EXPECT_EQ(chart->reveals(), before);
    live->setProperty("series", QVariantList{QVariantList{QColor(Qt::green), QVariantList{0, 0, 3}}});
    EXPECT_EQ(chart->reveals(), before + 1);
    EXPECT_LT(chart->reveal(), 0.5);
    EXPECT_EQ(chart->pointsOf(0).size(), 3);
    // Under stillness the new state shows at once.
    scene.motion.setReduceMotion(true);
    scene.settle(20);
    live->setProperty("series", QVariantList{QVariantList{QColor(Qt::green), QVariantList{0, 3, 1}}});
    EXPECT_DOUBLE_EQ(chart->reveal(), 1);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

// --- gauges -------------------------------------------------------------------

TEST(GaugesInWindow, ringAndMeterAtEmptyPartialAndFull) {
    struct Step {
        double value;
        double shown;
    };
    const Step steps[] = {{-0.5, 0}, {0, 0}, {0.25, 0.25}, {1, 1}, {1.7, 1}};
    KitScene scene;
    scene.motion.setReduceMotion(true); // gauges jump to their values
    QQuickItem* root = loadDesk(scene, true,
                                "ProgressRing { objectName: \"gauge\"; x: 40; y: 40; size: 100; stroke: 10; "
                                "colors: [\"#FF0000\"] }\n"
                                "MeterBar { objectName: \"meter\"; x: 40; y: 200; width: 200; "
                                "thickness: 6; color: \"#0000FF\" }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* gauge = item(scene, "gauge");
    auto* ring = item<RingPainter>(scene, "ring");
    auto* meter = item(scene, "meter");
    auto* fill = item(scene, "meterFill");
    ASSERT_TRUE(gauge && ring && meter && fill);
    for (const auto& s : steps) {
        gauge->setProperty("value", s.value);
        meter->setProperty("value", s.value);
        scene.settle(30);
        EXPECT_DOUBLE_EQ(ring->value(), s.shown) << s.value;
        EXPECT_DOUBLE_EQ(fill->width(), 200 * s.shown) << s.value;
        // The ring's right point (a quarter turn from the top) is red once the arc reaches it.
        const QColor right = pixel(scene, gauge, QPointF(95, 50));
        EXPECT_EQ(right.red() > 200 && right.green() < 80, s.shown >= 0.25) << s.value;
        // The start edge (the right in RTL) fills first.
        const QColor start = pixel(scene, meter, QPointF(198, 3));
        auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 100; };
        EXPECT_EQ(blue(start), s.shown > 0) << s.value;
        const QColor end = pixel(scene, meter, QPointF(2, 3));
        EXPECT_EQ(blue(end), s.shown >= 1) << s.value;
    }
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(GaugesInWindow, easeFromTheShownValueWhenMotionIsAllowed) {
    KitScene scene;
    QQuickItem* root = loadDesk(scene, true, "MeterBar { objectName: \"meter\"; width: 200; value: 0.5 }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* meter = item(scene, "meter");
    EXPECT_DOUBLE_EQ(meter->property("shown").toDouble(), 0.5); // at once on creation
    meter->setProperty("value", 1.0);
    scene.settle(200);
    const double mid = meter->property("shown").toDouble();
    EXPECT_GT(mid, 0.5);
    EXPECT_LT(mid, 1.0);
    scene.settle(1000);
    EXPECT_DOUBLE_EQ(meter->property("shown").toDouble(), 1.0);
}

// --- power orb ----------------------------------------------------------------

struct OrbCase {
    const char* phase;
    bool routed;
    const char* name;
    bool busy;
    bool pressable;
    // Below the icon on the body: lit green, tinted red, or unlit grey.
    enum { lit, red, unlit } body;
    // The ring at the bottom: the lit ring's colour, the amber arc, or the bare track.
    enum { litRing, arc, track } ring;
};

const OrbCase kOrb[] = {
    {"off", false, "اتصال", false, true, OrbCase::unlit, OrbCase::track},
    {"enrolling", false, "در حال اتصال", true, true, OrbCase::unlit, OrbCase::arc},
    {"awaitingPermission", false, "در حال اتصال", true, true, OrbCase::unlit, OrbCase::arc},
    {"starting", false, "در حال اتصال", true, true, OrbCase::unlit, OrbCase::arc},
    {"connected", false, "قطع اتصال", false, true, OrbCase::lit, OrbCase::litRing},
    {"connected", true, "قطع اتصال", false, true, OrbCase::lit, OrbCase::litRing},
    {"stopping", false, "در حال قطع", true, false, OrbCase::unlit, OrbCase::arc},
    {"failed", false, "اتصال", false, true, OrbCase::red, OrbCase::track},
};

class PowerOrbPhase : public ::testing::TestWithParam<std::tuple<OrbCase, bool>> {};

TEST_P(PowerOrbPhase, looksAndPressesAsItsPhaseSays) {
    const auto& [c, dark] = GetParam();
    KitScene scene;
    scene.motion.setReduceMotion(true); // still: light is exactly 0 or 1, nothing moves
    QQuickItem* root = loadDesk(scene, dark,
                                QStringLiteral("PowerOrb { objectName: \"power\"; x: 40; y: 40; size: 200; "
                                               "property int taps: 0; phase: \"%1\"; routed: %2; "
                                               "tap: () => taps++ }")
                                    .arg(QLatin1String(c.phase), c.routed ? "true" : "false"));
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* orb = item(scene, "power");
    auto* painter = item<OrbPainter>(scene, "orb");
    ASSERT_TRUE(orb && painter);
    EXPECT_EQ(painter->accessibleName(), QString::fromUtf8(c.name));
    EXPECT_EQ(painter->busy(), c.busy);
    EXPECT_DOUBLE_EQ(painter->light(), QString::fromLatin1(c.phase) == "connected" ? 1 : 0);
    EXPECT_FALSE(painter->animating());

    // Body, 0.6 of its radius below the centre (under the icon).
    const QColor body = pixel(scene, orb, QPointF(100, 100 + 0.6 * 62));
    switch (c.body) {
    case OrbCase::lit:
        EXPECT_GT(body.green(), 150) << c.phase;
        EXPECT_GT(body.green(), body.red() + 60) << c.phase;
        if (c.routed) {
            EXPECT_GT(body.blue(), 80) << "routed body leans to teal";
        }
        break;
    case OrbCase::red:
        EXPECT_GT(body.red(), body.green() + 30) << c.phase;
        break;
    case OrbCase::unlit:
        EXPECT_LT(std::abs(body.red() - body.green()), 30) << c.phase;
        break;
    }
    // The ring at six o'clock (radius 0.4 × size).
    const QColor ring = pixel(scene, orb, QPointF(100, 180));
    switch (c.ring) {
    case OrbCase::litRing:
        EXPECT_GT(ring.green(), 150) << c.phase;
        if (c.routed) {
            EXPECT_GT(ring.blue(), 100) << "the route colour shows in the ring";
        } else {
            EXPECT_LT(ring.blue(), 120);
        }
        break;
    case OrbCase::arc:
        EXPECT_GT(ring.red(), 150) << c.phase;
        EXPECT_GT(ring.green(), 150) << c.phase;
        EXPECT_LT(ring.blue(), 120) << c.phase;
        break;
    case OrbCase::track: {
        const QColor beside = pixel(scene, orb, QPointF(100, 172));
        EXPECT_LT(std::abs(ring.green() - beside.green()), 40) << c.phase;
        break;
    }
    }

    // A click toggles unless stopping; so does Enter, but a held key only once.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centreOf(orb));
    scene.settle(30);
    const int expected = c.pressable ? 1 : 0;
    EXPECT_EQ(orb->property("taps").toInt(), expected) << c.phase;
    if (c.pressable) {
        EXPECT_EQ(scene.haptics.played.size(), 1u);
        orb->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTest::keyPress(&scene.window(), Qt::Key_Return);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&scene.window(), &repeat);
        QTest::keyRelease(&scene.window(), Qt::Key_Return);
        EXPECT_EQ(orb->property("taps").toInt(), expected + 2) << c.phase;
    } else {
        EXPECT_FALSE(orb->property("activeFocusOnTab").toBool());
        EXPECT_TRUE(scene.haptics.played.empty());
    }

    // A screen reader hears its name and, while it cannot be pressed, that it is unavailable;
    // its press action then does nothing either.
    QAccessibleInterface* speaker = QAccessible::queryAccessibleInterface(orb);
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->role(), QAccessible::Button);
    EXPECT_EQ(speaker->text(QAccessible::Name), QString::fromUtf8(c.name));
    EXPECT_EQ(speaker->state().disabled, !c.pressable) << c.phase;
    EXPECT_EQ(speaker->state().focusable, c.pressable) << c.phase;
    ASSERT_TRUE(speaker->actionInterface());
    const int before = orb->property("taps").toInt();
    speaker->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(orb->property("taps").toInt(), before + (c.pressable ? 1 : 0)) << c.phase;
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

INSTANTIATE_TEST_SUITE_P(Orb, PowerOrbPhase, ::testing::Combine(::testing::ValuesIn(kOrb), ::testing::Bool()),
                         [](const auto& info) {
                             const auto& c = std::get<0>(info.param);
                             return std::string(c.phase) + (c.routed ? "Routed" : "") +
                                    (std::get<1>(info.param) ? "_dark" : "_light");
                         });

// The same orb read by a screen reader as the connection stops and ends: its
// interface is found under its parent, says unavailable while stopping and
// available again once off.
TEST(PowerOrbAccessible, isUnavailableWhileStoppingAndAvailableAgainWhenOff) {
    KitScene scene;
    scene.motion.setReduceMotion(true);
    QQuickItem* root = loadDesk(scene, true,
                                "PowerOrb { objectName: \"power\"; x: 40; y: 40; size: 200; "
                                "phase: \"connected\"; tap: () => {} }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* orb = item(scene, "power");
    ASSERT_TRUE(orb);
    QAccessibleInterface* speaker = QAccessible::queryAccessibleInterface(orb);
    ASSERT_TRUE(speaker);
    EXPECT_FALSE(speaker->state().disabled);
    QAccessibleInterface* up = speaker->parent();
    ASSERT_TRUE(up);
    EXPECT_GE(up->indexOfChild(speaker), 0);
    EXPECT_TRUE(speaker->rect().contains(orb->window()->mapToGlobal(centreOf(orb))));

    orb->setProperty("phase", "stopping");
    EXPECT_TRUE(speaker->state().disabled);
    EXPECT_FALSE(speaker->state().focusable);
    EXPECT_EQ(speaker->text(QAccessible::Name), QStringLiteral("در حال قطع"));
    orb->setProperty("phase", "off");
    EXPECT_FALSE(speaker->state().disabled);
    EXPECT_EQ(speaker->text(QAccessible::Name), QStringLiteral("اتصال"));
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(PowerOrbMotion, runsOnlyWhatThePhaseNeedsAndStopsUnderStillness) {
    KitScene scene;
    QQuickItem* root =
        loadDesk(scene, true, "PowerOrb { objectName: \"power\"; size: 180; phase: \"off\"; tap: () => {} }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* orb = item(scene, "power");
    auto* painter = item<OrbPainter>(scene, "orb");
    EXPECT_DOUBLE_EQ(painter->light(), 0);
    EXPECT_TRUE(painter->animating()); // breathing
    orb->setProperty("phase", "connected");
    scene.settle(350);
    const double rising = painter->light();
    EXPECT_GT(rising, 0.2);
    EXPECT_LT(rising, 1);
    scene.settle(600);
    EXPECT_DOUBLE_EQ(painter->light(), 1);
    // Route colour changes recolour only.
    orb->setProperty("routed", true);
    EXPECT_DOUBLE_EQ(painter->light(), 1);
    // Stillness: everything stands, fully lit while connected.
    scene.motion.setReduceMotion(true);
    scene.settle(30);
    EXPECT_FALSE(painter->animating());
    EXPECT_DOUBLE_EQ(painter->light(), 1);
    orb->setProperty("phase", "stopping");
    EXPECT_FALSE(painter->animating());
    EXPECT_DOUBLE_EQ(painter->light(), 0);
    scene.motion.setReduceMotion(false);
    scene.settle(30);
    EXPECT_TRUE(painter->animating()); // the busy arc and the breath again
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

// The three ways a view goes out of sight, each with its way back.
struct OutOfSight {
    const char* how;
    std::function<void()> hide, show;
};
std::vector<OutOfSight> waysOutOfSight(KitScene& scene, QQuickItem* page) {
    return {
        {"unstaged page", [page] { page->setVisible(false); }, [page] { page->setVisible(true); }},
        {"minimised window", [&scene] { scene.window().showMinimized(); },
         [&scene] { scene.window().showNormal(); }},
        {"hidden window", [&scene] { scene.window().hide(); }, [&scene] { scene.window().show(); }},
    };
}

TEST(PowerOrbMotion, standsWhileItCannotBeSeen) {
    // Hidden (an unstaged page), in a minimised or hidden window: no animation
    // of the orb, the pulse or a refresh runs, so the window renders no frame
    // for them; seen again, they move on.
    KitScene scene;
    QQuickItem* root =
        loadDesk(scene, true,
                 "Item { objectName: \"page\"; PowerOrb { size: 180; phase: \"connected\"; tap: () => {} }\n"
                 "  PulseDot { objectName: \"dot\"; pulse: true }\n"
                 "  RefreshButton { objectName: \"refresh\"; refresh: () => new Promise(() => {}) } }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* page = item(scene, "page");
    auto* painter = item<OrbPainter>(scene, "orb");
    auto* dot = item(scene, "dot");
    auto* refresh = item(scene, "refresh");
    QMetaObject::invokeMethod(refresh, "run");
    // The refresh button's spin, running and not paused.
    QObject* spin = nullptr;
    for (QObject* o : refresh->findChildren<QObject*>())
        if (o->property("loops").toInt() == -1)
            spin = o;
    ASSERT_NE(spin, nullptr);
    const auto spinning = [&] {
        return spin->property("running").toBool() && !spin->property("paused").toBool();
    };
    scene.settle(800);
    EXPECT_TRUE(painter->animating());
    EXPECT_TRUE(dot->property("pulsing").toBool());
    EXPECT_TRUE(spinning());
    const auto ways = waysOutOfSight(scene, page);
    for (const auto& w : ways) {
        w.hide();
        scene.settle(30);
        EXPECT_FALSE(painter->animating()) << w.how;
        EXPECT_DOUBLE_EQ(painter->light(), 1) << w.how;
        EXPECT_FALSE(dot->property("pulsing").toBool()) << w.how;
        EXPECT_FALSE(spinning()) << w.how;
        w.show();
        scene.settle(30);
        EXPECT_TRUE(painter->animating()) << w.how;
        EXPECT_TRUE(dot->property("pulsing").toBool()) << w.how;
        EXPECT_TRUE(spinning()) << w.how;
    }
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(PowerOrbMotion, withoutActionItIsInactiveButStillAnimates) {
    KitScene scene;
    QQuickItem* root = loadDesk(
        scene, true, "PowerOrb { objectName: \"power\"; size: 170; phase: \"connected\"; routed: true }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* orb = item(scene, "power");
    EXPECT_FALSE(orb->property("active").toBool());
    EXPECT_FALSE(orb->property("activeFocusOnTab").toBool());
    EXPECT_TRUE(item<OrbPainter>(scene, "orb")->animating());
    EXPECT_DOUBLE_EQ(item<OrbPainter>(scene, "orb")->light(), 1);
}

TEST(StepClockInWindow, dotsStepInTheOrbsTicksAndTheClockStopsWhenNothingSeenListens) {
    // The connected orb, a pulse dot and a pill's dot step on the one clock,
    // and a clock's text is set from a StepTimer on it: the dots and the
    // timer change things only in its ticks, in ticks where the orb steps
    // too, and the window draws no frame but theirs. Unstaged, or in a
    // window that cannot be seen, nothing listens and the clock stops; seen
    // again, the timer fires at once (triggeredOnStart).
    KitScene scene;
    QQuickItem* root = loadDesk(scene, true,
                                "Item { objectName: \"page\"; x: 100; y: 100\n"
                                "  PowerOrb { size: 210; phase: \"connected\"; tap: () => {} }\n"
                                "  PulseDot { y: 220; pulse: true }\n"
                                "  DeskPill { y: 260; label: \"۱\"; color: \"#53FC18\"; pulse: true }\n"
                                "  Text { y: 300; text: \"۰\"\n"
                                "    StepTimer { objectName: \"uptime\"; interval: 100; running: true;\n"
                                "      triggeredOnStart: true; onTriggered: parent.text += \"۱\" } } }\n"
                                "PulseDot { y: 300 }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* page = item(scene, "page");
    auto* painter = item<OrbPainter>(scene, "orb");
    const QList<kit::StepMotion*> dots = root->findChildren<kit::StepMotion*>();
    ASSERT_EQ(dots.size(), 3);
    auto* timer = root->findChild<kit::StepTimer*>("uptime");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->active());
    kit::StepClock* clock = kit::StepClock::instance();
    // Awake throughout: the coarse steps at rest are the next test's.
    clock->setRestAfter(3'600'000);
    clock->wake();
    // The page stands off the pointer (a hovered orb swells on an animation
    // of its own); the watch begins once the orb's light has risen (its own
    // animation too).
    ASSERT_TRUE(QTest::qWaitFor([&] { return painter->light() == 1; }));
    scene.settle(50);
    EXPECT_TRUE(clock->running());
    EXPECT_EQ(clock->interval(), kit::StepClock::tickMs);

    QSet<qint64> ticks, orbTicks, dotTicks, timerTicks;
    int outside = 0, frames = 0;
    {
        QObject watch;
        QObject::connect(clock, &kit::StepClock::ticked, &watch, [&](qint64 t) { ticks.insert(t); });
        const auto noted = [&](QSet<qint64>& in) {
            return [&] {
                if (clock->inTick())
                    in.insert(clock->tick());
                else
                    ++outside;
            };
        };
        QObject::connect(painter, &OrbPainter::frame, &watch, noted(orbTicks));
        for (kit::StepMotion* dot : dots)
            QObject::connect(dot, &kit::StepMotion::progressChanged, &watch, noted(dotTicks));
        QObject::connect(timer, &kit::StepTimer::triggered, &watch, noted(timerTicks));
        QObject::connect(&scene.window(), &QQuickWindow::afterRendering, &watch, [&] { ++frames; });
        scene.settle(600);
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GE(dotTicks.size(), 2);
    for (qint64 t : dotTicks)
        EXPECT_TRUE(orbTicks.contains(t)) << "tick " << t;
    // 100 ms is every third tick: four or five of them in the watch.
    EXPECT_GE(timerTicks.size(), 3);
    for (qint64 t : timerTicks) {
        EXPECT_EQ(t % 3, 0) << "tick " << t;
        EXPECT_TRUE(orbTicks.contains(t)) << "tick " << t;
    }
    // Each tick is at most one frame (and one may fall either side of the watch).
    EXPECT_LE(frames, ticks.size() + 1);

    const auto ways = waysOutOfSight(scene, page);
    for (const auto& w : ways) {
        w.hide();
        scene.settle(30);
        EXPECT_FALSE(clock->running()) << w.how;
        EXPECT_FALSE(timer->active()) << w.how;
        for (kit::StepMotion* dot : dots)
            EXPECT_EQ(dot->progress(), 0) << w.how;
        int onStart = 0; // fired as it became active, not in a tick
        QObject watch;
        QObject::connect(timer, &kit::StepTimer::triggered, &watch, [&] { onStart += !clock->inTick(); });
        w.show();
        scene.settle(30);
        EXPECT_EQ(onStart, 1) << w.how;
        EXPECT_TRUE(clock->running()) << w.how;
        EXPECT_TRUE(timer->active()) << w.how;
    }
    clock->setRestAfter(kit::StepClock::restAfterMs);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(StepClockInWindow, atRestTheWindowDrawsOnlyOnTheCoarseStepsAndAPointerMoveWakesIt) {
    // Left without input, the clock rests: the connected orb and a pulse dot
    // move on its coarse steps only, and the window draws no frame but
    // theirs (nothing else, such as an animation left running, asks for
    // one). Moving the pointer over the window wakes the clock at once.
    KitScene scene;
    QQuickItem* root = loadDesk(scene, true,
                                "Item { x: 100; y: 100\n"
                                "  PowerOrb { size: 210; phase: \"connected\"; tap: () => {} }\n"
                                "  PulseDot { y: 220; pulse: true } }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* painter = item<OrbPainter>(scene, "orb");
    kit::StepClock* clock = kit::StepClock::instance();
    clock->setRestAfter(3'600'000);
    clock->wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painter->light() == 1; }));
    scene.settle(50);
    QSignalSpy rested(clock, &kit::StepClock::restingChanged);
    clock->setRestAfter(0);
    ASSERT_TRUE(rested.wait(10000));
    ASSERT_TRUE(clock->resting());
    EXPECT_EQ(clock->interval(), kit::StepClock::restTicks * kit::StepClock::tickMs);
    scene.settle(30); // the frame of the change of pace

    int ticks = 0, frames = 0, orbSteps = 0;
    {
        QObject watch;
        QObject::connect(clock, &kit::StepClock::ticked, &watch, [&] { ++ticks; });
        QObject::connect(painter, &OrbPainter::frame, &watch, [&] { ++orbSteps; });
        QObject::connect(&scene.window(), &QQuickWindow::afterRendering, &watch, [&] { ++frames; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 6; }, 20000));
    }
    EXPECT_GE(orbSteps, ticks - 1); // it still moves, a step a tick
    EXPECT_GE(frames, 1);
    // Each step is at most one frame (and one may fall either side of the watch).
    EXPECT_LE(frames, ticks + 1);

    clock->setRestAfter(3'600'000); // no rest again within the check
    QTest::mouseMove(&scene.window(), QPoint(5, 5));
    EXPECT_FALSE(clock->resting());
    EXPECT_EQ(clock->interval(), kit::StepClock::tickMs);
    clock->setRestAfter(kit::StepClock::restAfterMs);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

// --- cards, segments, refresh -------------------------------------------------

// A held Enter or Space calls the tap on every repeat, as the press does; a
// tappable card speaks as a button with the name it is given.
TEST(DeskCardKeys, aHeldKeyTapsOnEveryRepeatAndTheCardIsANamedButton) {
    KitScene scene;
    QQuickItem* root =
        loadDesk(scene, true,
                 "DeskCard { objectName: \"card\"; width: 300; property int taps: 0; label: \"اتصال\"; "
                 "tap: () => taps++; Text { text: \"اتصال\" } }\n"
                 "DeskCard { objectName: \"plain\"; y: 200; width: 300; Text { text: \"x\" } }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* card = item(scene, "card");
    card->forceActiveFocus(Qt::TabFocusReason);
    for (int key : {Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyPress(&scene.window(), Qt::Key(key));
        for (int i = 0; i < 5; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QCoreApplication::sendEvent(&scene.window(), &repeat);
        }
        QTest::keyRelease(&scene.window(), Qt::Key(key));
    }
    EXPECT_EQ(card->property("taps").toInt(), 12);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centreOf(card));
    scene.settle(30);
    EXPECT_EQ(card->property("taps").toInt(), 13);
    QAccessibleInterface* speaker = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->role(), QAccessible::Button);
    EXPECT_EQ(speaker->text(QAccessible::Name), QStringLiteral("اتصال"));
    // Without a tap the card takes no focus.
    EXPECT_FALSE(item(scene, "plain")->property("activeFocusOnTab").toBool());
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(DeskCardPointer, hoverChangesTheBorderAndLiftsOnlyATappableCard) {
    KitScene scene;
    QQuickItem* root = loadDesk(scene, true,
                                "DeskCard { objectName: \"card\"; x: 20; y: 20; width: 300; height: 120; "
                                "tap: () => {}; Text { text: \"x\" } }\n"
                                "DeskCard { objectName: \"plain\"; x: 20; y: 300; width: 300; height: 120; "
                                "Text { text: \"y\" } }");
    ASSERT_NE(root, nullptr) << joined(scene);
    for (const char* name : {"card", "plain"}) {
        auto* card = item(scene, name);
        QTest::mouseMove(&scene.window(), centreOf(card));
        scene.settle(300);
        EXPECT_TRUE(card->property("hovered").toBool()) << name;
        EXPECT_EQ(card->property("lifted").toBool(), QByteArray(name) == "card") << name;
        QTest::mouseMove(&scene.window(), QPoint(460, 780));
        scene.settle(300);
        EXPECT_FALSE(card->property("hovered").toBool()) << name;
    }
    scene.motion.setReduceMotion(true);
    auto* card = item(scene, "card");
    QTest::mouseMove(&scene.window(), centreOf(card));
    scene.settle(100);
    EXPECT_FALSE(card->property("lifted").toBool());
    EXPECT_FALSE(item(scene, "glow")->isVisible());
}

TEST(DeskSegmentsTaps, reportTheTappedIndexAlsoWhenSelected) {
    KitScene scene;
    QQuickItem* root = loadDesk(scene, true,
                                "DeskSegments { objectName: \"seg\"; x: 40; y: 40; segmentWidth: 100; "
                                "selected: 0; labels: [\"یک\", \"دو\"]; property var got: []; "
                                "onChanged: (i) => got = got.concat([i]) }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* seg = item(scene, "seg");
    // Right to left: segment 0 is the right one.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, seg->mapToScene(QPointF(3 + 150, 18)).toPoint());
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, seg->mapToScene(QPointF(3 + 50, 18)).toPoint());
    scene.settle(30);
    const auto got = seg->property("got").toList();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].toInt(), 0);
    EXPECT_EQ(got[1].toInt(), 1);
    auto* thumb = item(scene, "thumb");
    EXPECT_NEAR(thumb->mapToItem(seg, QPointF(0, 0)).x(), 3 + 100, 0.5);
}

TEST(RefreshButtonRuns, ignoresTapsWhileTheRefreshRunsAndComesToRestUpright) {
    KitScene scene;
    QQuickItem* root =
        loadDesk(scene, true,
                 "RefreshButton { objectName: \"refresh\"; x: 40; y: 40; property int runs: 0; "
                 "property var resolve: null; refresh: () => { runs++; return new Promise((r) => "
                 "resolve = r) } }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* button = item(scene, "refresh");
    auto* icon = item(scene, "refreshIcon");
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centreOf(button));
    scene.settle(200);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centreOf(button));
    scene.settle(30);
    EXPECT_EQ(button->property("runs").toInt(), 1);
    EXPECT_TRUE(button->property("busy").toBool());
    EXPECT_NE(icon->rotation(), 0);
    QJSValue resolve = button->property("resolve").value<QJSValue>();
    resolve.call();
    scene.settle(450);
    EXPECT_FALSE(button->property("busy").toBool());
    EXPECT_DOUBLE_EQ(icon->rotation(), 0);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(RefreshButtonRuns, aFailedRefreshEndsTheSpinAndIsPassedOn) {
    KitScene scene;
    QQuickItem* root =
        loadDesk(scene, true,
                 "RefreshButton { objectName: \"refresh\"; x: 40; y: 40; property int runs: 0; "
                 "refresh: () => { runs++; throw new Error(\"offline\") } }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* button = item(scene, "refresh");
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centreOf(button));
    scene.settle(400);
    EXPECT_EQ(button->property("runs").toInt(), 1);
    EXPECT_FALSE(button->property("busy").toBool());
    EXPECT_DOUBLE_EQ(item(scene, "refreshIcon")->rotation(), 0);
    // The failure reaches the engine's handler of uncaught errors.
    EXPECT_TRUE(scene.warnings().join('\n').contains("offline")) << joined(scene);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centreOf(button));
    scene.settle(30);
    EXPECT_EQ(button->property("runs").toInt(), 2);
}

// --- page and spacing layouts ------------------------------------------------

TEST(DeskPageLayout, sideSpacingFollowsTheWidthAndTheRefreshButtonIsAlwaysThere) {
    struct Width {
        int width;
        double side;
    };
    for (const auto& w : {Width{1100, 36}, Width{1099, 24}, Width{1600, 36}}) {
        KitScene scene;
        scene.window().resize(w.width, 700);
        QQuickItem* root = loadDesk(scene, true,
                                    QStringLiteral("DeskPage { objectName: \"page\"; width: %1; height: 700; "
                                                   "title: \"حساب\"; refresh: () => {} }")
                                        .arg(w.width));
        ASSERT_NE(root, nullptr) << joined(scene);
        auto* page = item(scene, "page");
        auto* column = item(scene, "pageColumn");
        EXPECT_DOUBLE_EQ(page->property("sideSpacing").toDouble(), w.side) << w.width;
        EXPECT_DOUBLE_EQ(column->width(), std::min(1320.0, w.width - 2 * w.side)) << w.width;
        // No actions: the refresh button alone after the title column.
        EXPECT_EQ(item(scene, "pageActions")->childItems().size(), 2); // the repeater and the button
        EXPECT_NE(item(scene, "pageRefresh"), nullptr);
        EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
    }
}

TEST(SpacingLayouts, shareTheWidthByFlexAndAddNoGapForOneChild) {
    KitScene scene;
    QQuickItem* root =
        loadDesk(scene, true,
                 "Cols { objectName: \"two\"; width: 312; gap: 12; flex: [2, 1]\n"
                 "  Rectangle { objectName: \"a\"; implicitHeight: 10 }\n"
                 "  Rectangle { objectName: \"b\"; implicitHeight: 30 } }\n"
                 "Cols { y: 100; width: 300; Rectangle { objectName: \"only\"; implicitHeight: 5 } }\n"
                 "Stacked { objectName: \"stack\"; y: 200; width: 200; gap: 16\n"
                 "  Rectangle { objectName: \"s1\"; implicitHeight: 20 }\n"
                 "  Rectangle { objectName: \"s2\"; implicitHeight: 20 } }\n"
                 "Stacked { objectName: \"single\"; y: 300; width: 200; gap: 16\n"
                 "  Rectangle { implicitHeight: 20 } }");
    ASSERT_NE(root, nullptr) << joined(scene);
    EXPECT_DOUBLE_EQ(item(scene, "a")->width(), 200);
    EXPECT_DOUBLE_EQ(item(scene, "b")->width(), 100);
    EXPECT_DOUBLE_EQ(item(scene, "two")->implicitHeight(), 30);
    // Right to left: the first child at the right.
    EXPECT_GT(item(scene, "a")->x(), item(scene, "b")->x());
    EXPECT_DOUBLE_EQ(item(scene, "only")->width(), 300);
    EXPECT_DOUBLE_EQ(item(scene, "s1")->width(), 200);
    EXPECT_DOUBLE_EQ(item(scene, "s2")->y() - item(scene, "s1")->y(), 36);
    EXPECT_DOUBLE_EQ(item(scene, "stack")->implicitHeight(), 56);
    EXPECT_DOUBLE_EQ(item(scene, "single")->implicitHeight(), 20);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

// --- stillness ----------------------------------------------------------------

TEST(DeskStillness, stopsEveryRepeatingAnimation) {
    KitScene scene;
    QQuickItem* root = loadDesk(scene, true,
                                "PulseDot { objectName: \"dot\"; pulse: true }\n"
                                "PowerOrb { objectName: \"power\"; y: 40; size: 160; phase: \"starting\" }\n"
                                "DeskPill { y: 220; label: \"۱\"; color: \"#53FC18\"; pulse: true }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* dot = item(scene, "dot");
    auto* painter = item<OrbPainter>(scene, "orb");
    EXPECT_TRUE(dot->property("pulsing").toBool());
    EXPECT_TRUE(painter->animating());
    scene.motion.setReduceMotion(true);
    scene.settle(30);
    EXPECT_FALSE(dot->property("pulsing").toBool());
    EXPECT_DOUBLE_EQ(dot->property("progress").toDouble(), 0);
    EXPECT_FALSE(painter->animating());
    for (QObject* o : root->findChildren<QObject*>(QStringLiteral("dot")))
        EXPECT_FALSE(o->property("pulsing").toBool());
    scene.motion.setReduceMotion(false);
    scene.settle(30);
    EXPECT_TRUE(dot->property("pulsing").toBool());
    EXPECT_TRUE(painter->animating());
}

} // namespace
