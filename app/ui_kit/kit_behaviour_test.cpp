// Kit components in a window: stillness, busy buttons, snack replacement, the
// refresh guard, the fields' wiring, presses, count-ups, list page widths and
// the page transition's direction.
#include "app/ui_kit/kit_test_support.h"
#include "app/ui_kit/snack.h"

#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace quelbor;
using quelbor::kit::test::KitScene;

namespace {

std::string s(const QString& t) { return t.toStdString(); }
std::string joined(const KitScene& scene) { return s(scene.warnings().join('\n')); }

void typeText(QWindow* window, const QString& text) {
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

const char* kHeader = "import QtQuick\nimport QtQuick.Templates as T\nimport Quelbor.Kit\n";

QQuickItem* load(KitScene& scene, const char* body) {
    return scene.load(QString::fromLatin1(kHeader) + QString::fromUtf8(body));
}

// Every animation under `root` that repeats forever.
QList<QObject*> repeatingAnimations(QObject* root) {
    QList<QObject*> out;
    std::function<void(QObject*)> walk = [&](QObject* o) {
        if (o->metaObject()->inherits(QMetaType::fromName("QQuickAbstractAnimation*").metaObject()) ||
            QByteArray(o->metaObject()->className()).contains("Animation")) {
            if (o->property("loops").toInt() == -1) out.append(o);
        }
        for (QObject* c : o->children()) walk(c);
        if (auto* item = qobject_cast<QQuickItem*>(o))
            for (QQuickItem* c : item->childItems())
                if (c->parent() != o) walk(c);
    };
    walk(root);
    return out;
}

const char* kEverythingThatRepeats = R"(
Column {
    width: 480
    Skeleton { width: 400; height: 40 }
    SkeletonList { width: 400; count: 2; blockHeight: 30 }
    QSpinner {}
    QButton { label: "x"; busy: true; run: () => {} }
    QRefreshAction { busy: true; run: () => {} }
    QSwitchTile { width: 400; title: "t"; subtitle: "s"; busy: true }
    AsyncView { width: 400; value: Async.loading() }
}
)";

TEST(KitStillness, StopsEveryRepeatingAnimation) {
    KitScene scene;
    QQuickItem* root = load(scene, kEverythingThatRepeats);
    ASSERT_NE(root, nullptr) << joined(scene);
    const auto animations = repeatingAnimations(root);
    ASSERT_GE(animations.size(), 8);
    // Those on screen run (hidden ones rest).
    int shown = 0;
    for (QObject* a : animations) {
        auto* owner = qobject_cast<QQuickItem*>(a->parent());
        if (!owner || !owner->isVisible()) continue;
        ++shown;
        EXPECT_TRUE(a->property("running").toBool()) << owner->metaObject()->className();
    }
    EXPECT_GE(shown, 7);

    scene.motion.setReduceMotion(true);
    scene.settle(30);
    for (QObject* a : animations) EXPECT_FALSE(a->property("running").toBool()) << a->metaObject()->className();
    // A still skeleton is drawn in the surface colour.
    auto* skeleton = root->childItems().value(0);
    EXPECT_EQ(skeleton->property("color").value<QColor>(), scene.context().theme().colors().surface);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(KitStillness, HoldsFromTheStart) {
    KitScene scene;
    scene.motion.setReduceMotion(true);
    QQuickItem* root = load(scene, kEverythingThatRepeats);
    ASSERT_NE(root, nullptr) << joined(scene);
    for (QObject* a : repeatingAnimations(root)) EXPECT_FALSE(a->property("running").toBool());
}

TEST(KitStillness, EntrancesShowAtOnceAndCountUpsJump) {
    KitScene scene;
    scene.motion.setReduceMotion(true);
    QQuickItem* root = load(scene, R"(
Column {
    width: 400
    QEntranceColumn { objectName: "col"; width: 400; Rectangle { height: 10 } Rectangle { height: 10 } Rectangle { height: 10 } }
    QCountUp { objectName: "count"; value: 1200 }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* col = qobject_cast<QQuickItem*>(scene.find("col"));
    int entrances = 0;
    for (QQuickItem* e : col->childItems()) {
        if (!e->property("progress").isValid()) continue;
        ++entrances;
        EXPECT_EQ(e->property("progress").toReal(), 1.0);
    }
    EXPECT_EQ(entrances, 3);
    QObject* count = scene.find("count");
    count->setProperty("value", 1500);
    EXPECT_EQ(s(count->property("text").toString()), "۱۵۰۰");
}

TEST(KitMotion, EntrancesAreStaggeredAndCountUpsCount) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Column {
    width: 400
    QEntranceColumn { objectName: "col"; width: 400; Rectangle { height: 10 } Rectangle { height: 10 } Rectangle { height: 10 } Rectangle { height: 10 } Rectangle { height: 10 } }
    QCountUp { objectName: "count"; value: 1200 }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    QObject* count = scene.find("count");
    EXPECT_EQ(s(count->property("text").toString()), "۱۲۰۰");
    count->setProperty("value", 1500);
    scene.settle(100);
    const QString mid = count->property("text").toString();
    EXPECT_NE(s(mid), "۱۵۰۰");
    EXPECT_NE(s(mid), "۱۲۰۰");
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->property("text").toString() == u"۱۵۰۰"_qs; }, 2000));

    QList<int> delays;
    for (QQuickItem* e : qobject_cast<QQuickItem*>(scene.find("col"))->childItems())
        if (e->property("index").isValid()) delays.append(e->property("index").toInt() * 55);
    EXPECT_EQ(delays, QList<int>({0, 55, 110, 165, 220}));
}

TEST(KitButton, BusyMeansDisabledAndAnnounced) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Column {
    width: 400
    property int runs: 0
    QButton { objectName: "busy"; label: "ذخیره"; busy: true; run: () => parent.runs++ }
    QButton { objectName: "none"; label: "ذخیره"; expand: false }
    QButton { objectName: "ok"; label: "ذخیره"; run: () => parent.runs++ }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* busy = qobject_cast<QQuickItem*>(scene.find("busy"));
    auto* none = qobject_cast<QQuickItem*>(scene.find("none"));
    auto* ok = qobject_cast<QQuickItem*>(scene.find("ok"));
    EXPECT_FALSE(busy->isEnabled());
    EXPECT_FALSE(none->isEnabled());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_LT(none->width(), 200);
    EXPECT_EQ(busy->width(), 400);
    QQmlProperty name(busy, "Accessible.name", qmlContext(busy));
    EXPECT_EQ(s(name.read().toString()), "در حال انجام… ذخیره");

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, busy->mapToScene({20, 20}).toPoint());
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, ok->mapToScene({20, 20}).toPoint());
    EXPECT_EQ(root->property("runs").toInt(), 1);
}

TEST(KitSnack, SecondReplacesFirstWithItsDuration) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
QSnackHost {
    width: 480; height: 400
    Item { id: inner; objectName: "inner" }
    function two() { QSnack.showDone(inner, "ذخیره شد"); QSnack.showFailure(inner, { message: "پرداخت انجام نشد" }) }
    function note() { QSnack.showNote(inner, "یادداشت") }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* host = qvariant_cast<kit::SnackHost*>(root->property("snackHost"));
    ASSERT_NE(host, nullptr);
    QMetaObject::invokeMethod(root, "two");
    EXPECT_EQ(s(host->text()), "پرداخت انجام نشد");
    EXPECT_EQ(host->tone(), kit::QSnackTone::failure);
    EXPECT_GT(host->remainingMs(), 5000);
    EXPECT_EQ(host->serial(), 2);
    scene.settle(250);
    EXPECT_TRUE(qobject_cast<QQuickItem*>(scene.find("snackBar"))->isVisible());
    EXPECT_EQ(s(scene.find("snackText")->property("text").toString()), "پرداخت انجام نشد");
    QMetaObject::invokeMethod(root, "note");
    EXPECT_LE(host->remainingMs(), 3000);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(KitRefresh, DoubleF5RunsOnce) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
QRefresh {
    objectName: "r"
    width: 480; height: 400
    property int runs: 0
    property var finish: null
    refresh: () => { runs++; return new Promise((ok, fail) => { finish = ok }) }
    function done() { finish() }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    scene.window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.window()));
    QTest::keyClick(&scene.window(), Qt::Key_F5);
    QTest::keyClick(&scene.window(), Qt::Key_F5);
    QTest::keyClick(&scene.window(), Qt::Key_R, Qt::ControlModifier);
    scene.settle(20);
    EXPECT_EQ(root->property("runs").toInt(), 1);
    EXPECT_TRUE(root->property("busy").toBool());
    QMetaObject::invokeMethod(root, "done");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->property("busy").toBool(); }, 1000));
    QTest::keyClick(&scene.window(), Qt::Key_R, Qt::ControlModifier);
    scene.settle(20);
    EXPECT_EQ(root->property("runs").toInt(), 2);
}

TEST(KitRefresh, AFailingRefreshLeavesItUsable) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
QRefresh {
    width: 480; height: 400
    property int runs: 0
    property string seen: ""
    refresh: () => { runs++; return Promise.reject(new Error("boom")) }
    function go() { run().catch(e => seen = e.message) }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    QMetaObject::invokeMethod(root, "go");
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("seen").toString() == "boom"; }, 1000));
    EXPECT_FALSE(root->property("busy").toBool());
    QMetaObject::invokeMethod(root, "go");
    scene.settle(20);
    EXPECT_EQ(root->property("runs").toInt(), 2);
}

TEST(KitPressable, ScalesOnlyWithATapAndNotUnderStillness) {
    for (bool still : {false, true}) {
        KitScene scene;
        scene.motion.setReduceMotion(still);
        QQuickItem* root = load(scene, R"(
Row {
    QPressable { objectName: "live"; tap: () => {}; pressScale: 0.9; Rectangle { implicitWidth: 100; implicitHeight: 100 } }
    QPressable { objectName: "dead"; Rectangle { implicitWidth: 100; implicitHeight: 100 } }
}
)");
        ASSERT_NE(root, nullptr) << joined(scene);
        for (const char* name : {"live", "dead"}) {
            auto* p = qobject_cast<QQuickItem*>(scene.find(name));
            QQuickItem* holder = p->childItems().value(1);
            const QPoint at = p->mapToScene({50, 50}).toPoint();
            QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
            scene.settle(200);
            const bool shrinks = !still && QByteArray(name) == "live";
            if (shrinks) {
                EXPECT_NEAR(holder->scale(), 0.9, 0.01) << name;
            } else {
                EXPECT_EQ(holder->scale(), 1.0) << name << " still=" << still;
            }
            QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at);
            scene.settle(300);
            EXPECT_NEAR(holder->scale(), 1.0, 0.001);
        }
        if (!still) EXPECT_EQ(scene.haptics.played.size(), 0u);  // no haptic asked
    }
}

TEST(KitFields, TypedPersianDigitsAreGroupedAndACodeCompletesOnce) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Column {
    width: 480
    property var completions: []
    MobileField { objectName: "mobile" }
    OtpField { objectName: "otp"; focus: false; onCompleted: (code) => parent.completions.push(code) }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    scene.window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.window()));
    auto* mobile = qobject_cast<QQuickItem*>(scene.find("mobile"));
    mobile->forceActiveFocus();
    typeText(&scene.window(), u"۰۹۱۲۳۴۵۶۷۸۹۹"_qs);
    EXPECT_EQ(s(mobile->property("text").toString()), "0912 345 6789");
    EXPECT_EQ(mobile->property("cursorPosition").toInt(), 13);

    auto* input = qobject_cast<QQuickItem*>(scene.find("otpInput"));
    input->forceActiveFocus();
    typeText(&scene.window(), u"۱۲۳۴۵۶"_qs);
    scene.settle(20);
    EXPECT_EQ(root->property("completions").toStringList(), QStringList({"123456"}));
    EXPECT_FALSE(input->hasActiveFocus());
    ASSERT_EQ(scene.haptics.played.size(), 1u);
    EXPECT_EQ(scene.haptics.played[0], HapticKind::lightImpact);

    auto* otp = scene.find("otp");
    otp->setProperty("rejected", true);
    EXPECT_EQ(scene.haptics.played.back(), HapticKind::heavyImpact);
    QMetaObject::invokeMethod(otp, "reset");
    scene.settle(20);
    EXPECT_EQ(s(otp->property("code").toString()), "");
    EXPECT_TRUE(input->hasActiveFocus());
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(KitListPage, WidthFollowsTheNearestPageLayout) {
    KitScene scene;
    scene.window().resize(1200, 800);
    QQuickItem* root = load(scene, R"(
Item {
    width: 1200; height: 800
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    QListPage { objectName: "plain"; width: 1200; height: 400; refresh: () => {}; QCard {} }
    QPageLayout { y: 400; width: 1200; height: 400; maxWidth: 860; gutter: 36
        QListPage { objectName: "wide"; refresh: () => {}; QCard {} } }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* plain = scene.find("plain")->findChild<QQuickItem*>("listColumn");
    auto* wide = scene.find("wide")->findChild<QQuickItem*>("listColumn");
    EXPECT_EQ(plain->width(), 560);
    EXPECT_EQ(plain->x(), (1200 - 560) / 2);
    EXPECT_EQ(wide->width(), 860);
    // Start-aligned: the right side in a right-to-left page.
    EXPECT_EQ(wide->x(), 1200 - 36 - 860);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(KitTransitions, ARightToLeftPushEntersFromTheLeft) {
    for (bool rtl : {true, false}) {
        KitScene scene;
        QQuickItem* root = load(scene, rtl ? R"(
T.StackView { id: sv; width: 400; height: 300
    LayoutMirroring.enabled: true
    property QPageTransitions tr: QPageTransitions { view: sv }
    pushEnter: tr.pushEnter; pushExit: tr.pushExit
    initialItem: Rectangle {}
    function go() { push(Qt.createQmlObject('import QtQuick; Rectangle { objectName: "next" }', sv)) }
})"
                                               : R"(
T.StackView { id: sv; width: 400; height: 300
    property QPageTransitions tr: QPageTransitions { view: sv }
    pushEnter: tr.pushEnter; pushExit: tr.pushExit
    initialItem: Rectangle {}
    function go() { push(Qt.createQmlObject('import QtQuick; Rectangle { objectName: "next" }', sv)) }
})");
        ASSERT_NE(root, nullptr) << joined(scene);
        QMetaObject::invokeMethod(root, "go");
        scene.settle(40);
        auto* next = root->findChild<QQuickItem*>("next");
        ASSERT_NE(next, nullptr);
        if (rtl) EXPECT_LT(next->x(), 0);
        else EXPECT_GT(next->x(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return next->x() == 0; }, 1000));
    }
}

}  // namespace
