// Kit components in a window: stillness, busy buttons, snack replacement, the
// refresh guard, the fields' wiring, presses, count-ups, list page widths and
// the page transition's direction.
#include "app/ui_kit/async_value.h"
#include "app/ui_kit/kit_test_support.h"
#include "app/ui_kit/snack.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace quelbor;
using quelbor::kit::test::KitScene;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}
std::string joined(const KitScene& scene) {
    return s(scene.warnings().join('\n'));
}

void typeText(QWindow* window, const QString& text) {
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

const char* kHeader = "import QtQuick\nimport QtQuick.Templates as T\nimport Quelbor.Kit\n";

QQuickItem* load(KitScene& scene, const char* body, bool rightToLeft = true) {
    return scene.load(QString::fromLatin1(kHeader) + QString::fromUtf8(body), rightToLeft);
}

// Every animation under `root` that repeats forever.
QList<QObject*> repeatingAnimations(QObject* root) {
    QList<QObject*> out;
    std::function<void(QObject*)> walk = [&](QObject* o) {
        if (o->metaObject()->inherits(QMetaType::fromName("QQuickAbstractAnimation*").metaObject()) ||
            QByteArray(o->metaObject()->className()).contains("Animation")) {
            if (o->property("loops").toInt() == -1)
                out.append(o);
        }
        for (QObject* c : o->children())
            walk(c);
        if (auto* item = qobject_cast<QQuickItem*>(o))
            for (QQuickItem* c : item->childItems())
                if (c->parent() != o)
                    walk(c);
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
        if (!owner || !owner->isVisible())
            continue;
        ++shown;
        EXPECT_TRUE(a->property("running").toBool()) << owner->metaObject()->className();
    }
    EXPECT_GE(shown, 7);

    scene.motion.setReduceMotion(true);
    scene.settle(30);
    for (QObject* a : animations)
        EXPECT_FALSE(a->property("running").toBool()) << a->metaObject()->className();
    // A still skeleton is drawn in the surface colour.
    auto* skeleton = root->childItems().value(0);
    EXPECT_EQ(skeleton->property("color").value<QColor>(), scene.context().theme().colors().surface);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

// A hidden branch, a minimised window, a window hidden to the tray: no
// repeating animation moves (Seen.seen), and each moves again once seen.
TEST(KitSeen, NothingRepeatsWhileUnseen) {
    KitScene scene;
    QQuickItem* root = load(scene, kEverythingThatRepeats);
    ASSERT_NE(root, nullptr) << joined(scene);
    const auto animations = repeatingAnimations(root);
    ASSERT_GE(animations.size(), 8);
    const auto moving = [&] {
        int n = 0;
        for (QObject* a : animations)
            n += a->property("running").toBool() && !a->property("paused").toBool();
        return n;
    };
    scene.settle(30);
    const int seen = moving();
    EXPECT_GE(seen, 7);
    const struct {
        const char* how;
        std::function<void()> hide, show;
    } ways[] = {
        {"hidden branch", [&] { root->setVisible(false); }, [&] { root->setVisible(true); }},
        {"minimised window", [&] { scene.window().showMinimized(); }, [&] { scene.window().showNormal(); }},
        {"hidden window", [&] { scene.window().hide(); }, [&] { scene.window().show(); }},
    };
    for (const auto& w : ways) {
        w.hide();
        scene.settle(30);
        EXPECT_EQ(moving(), 0) << w.how;
        w.show();
        scene.settle(30);
        EXPECT_EQ(moving(), seen) << w.how;
    }
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

// A window minimised or hidden to the tray runs no transition: Motion.of
// gives zero until it is shown again, so a change made meanwhile (a new
// latency, a status colour) does not keep the animation timer ticking.
TEST(KitSeen, TransitionsEndAtOnceWhileTheWindowIsUnseen) {
    KitScene scene;
    scene.context().followWindow(&scene.window());
    QQuickItem* root = load(scene, R"(
Rectangle {
    width: 40; height: 40
    property int fade: Motion.of(350)
    property var move: moveAnimation
    Behavior on x { NumberAnimation { id: moveAnimation; duration: Motion.of(350) } }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window()));
    EXPECT_EQ(root->property("fade").toInt(), 350);
    QObject* move = root->property("move").value<QObject*>();
    ASSERT_NE(move, nullptr);
    // Seen, a move runs its transition.
    root->setProperty("x", 50.0);
    EXPECT_TRUE(move->property("running").toBool());
    const struct {
        const char* how;
        std::function<void()> hide, show;
    } ways[] = {
        {"minimised window", [&] { scene.window().showMinimized(); }, [&] { scene.window().showNormal(); }},
        {"hidden window", [&] { scene.window().hide(); }, [&] { scene.window().show(); }},
    };
    for (const auto& w : ways) {
        w.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return scene.context().unseen(); }, 5000)) << w.how;
        EXPECT_EQ(root->property("fade").toInt(), 0) << w.how;
        const double to = root->x() + 100;
        root->setProperty("x", to);
        scene.settle(0);
        // The move lands at once.
        EXPECT_DOUBLE_EQ(root->x(), to) << w.how;
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.context().unseen(); }, 5000)) << w.how;
        EXPECT_EQ(root->property("fade").toInt(), 350) << w.how;
    }
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(KitStillness, HoldsFromTheStart) {
    KitScene scene;
    scene.motion.setReduceMotion(true);
    QQuickItem* root = load(scene, kEverythingThatRepeats);
    ASSERT_NE(root, nullptr) << joined(scene);
    for (QObject* a : repeatingAnimations(root))
        EXPECT_FALSE(a->property("running").toBool());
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
        if (!e->property("progress").isValid())
            continue;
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
        if (e->property("index").isValid())
            delays.append(e->property("index").toInt() * 55);
    EXPECT_EQ(delays, QList<int>({0, 55, 110, 165, 220}));
}

TEST(KitEntrance, AHiddenChildTakesNoSpace) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Column {
    objectName: "outer"
    width: 400
    spacing: 8
    QEntranceColumn {
        objectName: "col"
        width: 400
        spacing: 8
        Rectangle { implicitHeight: 10 }
        Rectangle { objectName: "gap"; visible: false; implicitHeight: 250 }
        Rectangle { objectName: "last"; implicitHeight: 10 }
    }
    QEntrance { objectName: "single"; Rectangle { objectName: "inner"; implicitHeight: 40 } }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* col = qobject_cast<QQuickItem*>(scene.find("col"));
    auto* gap = qobject_cast<QQuickItem*>(scene.find("gap"));
    auto* outer = qobject_cast<QQuickItem*>(scene.find("outer"));
    auto* single = qobject_cast<QQuickItem*>(scene.find("single"));
    auto* inner = qobject_cast<QQuickItem*>(scene.find("inner"));
    scene.settle();
    EXPECT_EQ(col->height(), 10 + 8 + 10) << "neither the hidden child nor its spacing";

    gap->setVisible(true);
    scene.settle();
    EXPECT_EQ(col->height(), 10 + 8 + 250 + 8 + 10);

    // Hidden while the whole column is hidden: still no space once it shows again.
    outer->setVisible(false);
    gap->setVisible(false);
    inner->setVisible(false);
    scene.settle();
    outer->setVisible(true);
    scene.settle();
    EXPECT_EQ(col->height(), 10 + 8 + 10);
    EXPECT_EQ(single->height(), 0);
    // And shown while hidden: it takes its space back when the column shows.
    outer->setVisible(false);
    inner->setVisible(true);
    scene.settle();
    outer->setVisible(true);
    scene.settle();
    EXPECT_EQ(single->height(), 40);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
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

// Where the chevron's stroke is in a row of its picture: the mean x of the
// pixels that differ from the corner.
double inkX(const QImage& image, int y) {
    const QRgb blank = image.pixel(0, 0);
    double sum = 0;
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != blank) {
            sum += x;
            ++n;
        }
    return n ? sum / n : -1;
}

TEST(KitGlyphs, ForwardChevronPointsTowardsTheNextPage) {
    for (const bool rightToLeft : {true, false}) {
        KitScene scene;
        QQuickItem* root = load(scene,
                                R"(
Item {
    width: 480; height: 800
    QChevron { objectName: "chevron"; size: 48 }
}
)",
                                rightToLeft);
        ASSERT_NE(root, nullptr) << joined(scene);
        scene.settle(50);
        auto* chevron = qobject_cast<QQuickItem*>(scene.find("chevron"));
        ASSERT_TRUE(chevron);
        const QPointF at = chevron->mapToScene({0, 0});
        const QImage picture = scene.window().grabWindow().copy(int(at.x()), int(at.y()), 48, 48);
        const double tip = inkX(picture, 24), arm = inkX(picture, 15);
        ASSERT_GE(tip, 0);
        ASSERT_GE(arm, 0);
        if (rightToLeft)
            EXPECT_LT(tip, arm) << "right to left: the next page is to the left";
        else
            EXPECT_GT(tip, arm);
    }
}

TEST(KitSnack, SecondReplacesFirstWithItsDuration) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
QSnackHost {
    width: 480; height: 400
    Item { id: inner; objectName: "inner" }
    function two() { QSnack.showDone(inner, "ذخیره شد"); QSnack.showFailure(inner, { isApiException: true, message: "پرداخت انجام نشد" }) }
    function scriptError() { try { null.x() } catch (e) { QSnack.showFailure(inner, e) } }
    function note() { QSnack.showNote(inner, "یادداشت") }
    function lengthy() { QSnack.showProblem(inner, "پرداخت انجام نشد. ".repeat(30)) }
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
    QMetaObject::invokeMethod(root, "scriptError");
    EXPECT_EQ(host->text(), kit::AsyncError::genericText()) << "a script's own error shows the general text";
    QMetaObject::invokeMethod(root, "note");
    EXPECT_LE(host->remainingMs(), 3000);
    QMetaObject::invokeMethod(root, "lengthy");
    scene.settle(20);
    QObject* text = scene.find("snackText");
    EXPECT_TRUE(text->property("truncated").toBool());
    EXPECT_LE(text->property("lineCount").toInt(), 2);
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
    ASSERT_TRUE(scene.activate());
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
        if (!still) {
            EXPECT_EQ(scene.haptics.played.size(), 0u); // no haptic asked
        }
    }
}

// A mobile number field above a code field that keeps the codes it completes.
constexpr const char* mobileAndCodeFields = R"(
Column {
    width: 480
    property var completions: []
    MobileField { objectName: "mobile" }
    OtpField { objectName: "otp"; focus: false; onCompleted: (code) => parent.completions.push(code) }
}
)";

TEST(KitFields, TypedPersianDigitsAreGroupedAndACodeCompletesOnce) {
    KitScene scene;
    QQuickItem* root = load(scene, mobileAndCodeFields);
    ASSERT_NE(root, nullptr) << joined(scene);
    ASSERT_TRUE(scene.activate());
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

// Pasted with the keyboard's paste key, and typed key by key: the code field
// takes the digits of "123 456" and sends once; the mobile field turns an
// international number into the national one.
TEST(KitFields, PastedAndTypedNumbersKeepEveryDigit) {
    struct Case {
        const char* field;
        QString entered;
        const char* shown; // the field's property "code" or "text"
        const char* property;
    };
    const QList<Case> cases{
        {"otp", "123 456", "123456", "code"},
        {"otp", u"۱۲۳-۴۵۶"_qs, "123456", "code"},
        {"mobile", "+98 912 345 6789", "0912 345 6789", "text"},
        {"mobile", u"۰۰۹۸۹۱۲۳۴۵۶۷۸۹"_qs, "0912 345 6789", "text"},
        {"mobile", u"٩٨٩١٢٣٤٥٦٧٨٩"_qs, "0912 345 6789", "text"},
    };
    for (const bool paste : {true, false}) {
        for (const Case& c : cases) {
            const std::string label = std::string(paste ? "pasted " : "typed ") + s(c.entered);
            KitScene scene;
            QQuickItem* root = load(scene, mobileAndCodeFields);
            ASSERT_NE(root, nullptr) << joined(scene);
            ASSERT_TRUE(scene.activate());
            QQuickItem* input = qobject_cast<QQuickItem*>(
                scene.find(QString::fromLatin1(c.field) == "otp" ? "otpInput" : "mobile"));
            ASSERT_NE(input, nullptr);
            input->forceActiveFocus();
            if (paste) {
                QGuiApplication::clipboard()->setText(c.entered);
                QTest::keySequence(&scene.window(), QKeySequence::Paste);
            } else {
                typeText(&scene.window(), c.entered);
            }
            scene.settle(20);
            EXPECT_EQ(s(scene.find(c.field)->property(c.property).toString()), c.shown) << label;
            if (QString::fromLatin1(c.field) == "otp") {
                EXPECT_EQ(root->property("completions").toStringList(), QStringList({"123456"})) << label;
            }
            EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
        }
    }
}

// Typed into with real keys: the text field takes the text, Enter accepts it,
// Escape goes on to the page around it; the border shows focus and the
// validator's verdict.
TEST(KitFields, TextFieldTakesKeysAcceptsEnterAndLeavesEscape) {
    KitScene scene;
    scene.motion.setReduceMotion(true);
    QQuickItem* root = load(scene, R"(
FocusScope {
    width: 480; height: 200
    property int accepted: 0
    property int escapes: 0
    readonly property color danger: AppPaletteContext.colors.danger
    Keys.onEscapePressed: escapes++
    QTextField { objectName: "name"; width: 300; height: 52; placeholderText: "نام"
        onAccepted: parent.accepted++ }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    ASSERT_TRUE(scene.activate());
    auto* field = qobject_cast<QQuickItem*>(scene.find("name"));
    ASSERT_NE(field, nullptr);
    auto* frame = qvariant_cast<QQuickItem*>(field->property("background"));
    ASSERT_NE(frame, nullptr);
    const auto border = [&] { return QQmlProperty::read(frame, "border.color").value<QColor>(); };
    const QColor ring = field->property("ringColor").value<QColor>();
    EXPECT_NE(border(), ring);

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, field->mapToScene({150, 26}).toPoint());
    scene.settle(20);
    ASSERT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(border(), ring);
    typeText(&scene.window(), u"سارا"_qs);
    QTest::keyClick(&scene.window(), Qt::Key_Return);
    QTest::keyClick(&scene.window(), Qt::Key_Escape);
    EXPECT_EQ(s(field->property("text").toString()), "سارا");
    EXPECT_EQ(root->property("accepted").toInt(), 1);
    EXPECT_EQ(root->property("escapes").toInt(), 1);

    field->setProperty("invalid", true);
    scene.settle(20);
    EXPECT_EQ(border(), root->property("danger").value<QColor>());
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

// Right to left the search glyph and the text's start room are on the right;
// the clear button empties the field with one real click and says so through
// textEdited, as typing does.
TEST(KitFields, SearchFieldStartsAtTheReadingStartAndClears) {
    for (const bool rightToLeft : {true, false}) {
        KitScene scene;
        scene.motion.setReduceMotion(true);
        QQuickItem* root = load(scene, R"(
Item {
    width: 480; height: 200
    property var edits: []
    QSearchField { objectName: "search"; width: 300; clearable: true; clearLabel: "پاک کردن"
        onTextEdited: parent.edits = parent.edits.concat([text]) }
}
)",
                                rightToLeft);
        ASSERT_NE(root, nullptr) << joined(scene);
        ASSERT_TRUE(scene.activate());
        auto* field = qobject_cast<QQuickItem*>(scene.find("search"));
        ASSERT_NE(field, nullptr);
        const qreal start = field->property("startPadding").toReal();
        EXPECT_EQ(field->property(rightToLeft ? "rightPadding" : "leftPadding").toReal(), start);
        auto* clear = qobject_cast<QQuickItem*>(scene.find("searchClear"));
        ASSERT_NE(clear, nullptr);
        EXPECT_FALSE(clear->isVisible());

        field->forceActiveFocus();
        typeText(&scene.window(), "ab");
        scene.settle(20);
        ASSERT_TRUE(clear->isVisible());
        const QPointF centre = clear->mapToScene({clear->width() / 2, clear->height() / 2});
        EXPECT_EQ(centre.x() < field->mapToScene({field->width() / 2, 0}).x(), rightToLeft);
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre.toPoint());
        scene.settle(20);
        EXPECT_EQ(s(field->property("text").toString()), "");
        EXPECT_EQ(root->property("edits").toStringList(), QStringList({"a", "ab", ""})) << rightToLeft;
        EXPECT_FALSE(clear->isVisible());
        EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
    }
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
        QQuickItem* root = load(scene,
                                rtl ? R"(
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
})",
                                rtl);
        ASSERT_NE(root, nullptr) << joined(scene);
        QMetaObject::invokeMethod(root, "go");
        scene.settle(40);
        auto* next = root->findChild<QQuickItem*>("next");
        ASSERT_NE(next, nullptr);
        if (rtl)
            EXPECT_LT(next->x(), 0);
        else
            EXPECT_GT(next->x(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return next->x() == 0; }, 1000));
    }
}

} // namespace

namespace {

TEST(KitFonts, VazirmattIsEmbeddedWithTheThemesWeights) {
    ASSERT_TRUE(kit::registerKitFonts());
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Vazirmatn"));
    for (const char* w : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"})
        EXPECT_TRUE(styles.contains(QString::fromLatin1(w))) << w << " in " << s(styles.join(','));
}

// A count-up (money too) and a ticking figure are drawn in the tabular face:
// each of the ten Persian and Arabic-Indic digits has one advance, in every
// weight the figures use.
TEST(KitFonts, FiguresThatCountHaveDigitsOfOneWidth) {
    ASSERT_TRUE(kit::registerKitFonts());
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Column {
    QCountUp { objectName: "plain"; value: 1234 }
    QCountUp { objectName: "heavy"; value: 1234; textStyle: AppTheme.text.displaySmall.withWeight(800) }
    QMoneyCountUp { objectName: "money"; money: 125000 }
    QText { objectName: "ticking"; text: "۱۲:۳۴"; textStyle: AppTheme.text.bodySmall.tabular() }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    for (const char* name : {"plain", "heavy", "money", "ticking"}) {
        const QFont font = scene.find(name)->property("font").value<QFont>();
        EXPECT_EQ(s(QFontInfo(font).family()), "Vazirmatn Tabular") << name;
        const QFontMetricsF metrics(font);
        for (const char16_t zero : {u'\u06F0', u'\u0660'}) {
            const qreal first = metrics.horizontalAdvance(QChar(zero));
            EXPECT_GT(first, 0) << name;
            for (char16_t d = 1; d < 10; ++d)
                EXPECT_EQ(metrics.horizontalAdvance(QChar(char16_t(zero + d))), first)
                    << name << ": digit " << int(d) << " of U+" << std::hex << int(zero);
        }
    }
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(KitAsync, FirstLoadShowsThreeBlocksAndStaleDataKeepsItsView) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Column {
    width: 400
    AsyncView { objectName: "first"; width: 400; value: Async.loading() }
    AsyncView { objectName: "stale"; width: 400; value: Async.data(5).toError(Async.serviceError("x")).toLoading()
        delegate: Component { Rectangle { objectName: "payloadView"; property var payload; height: 10 * payload } } }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    QList<qreal> tops;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
        if (QByteArray(i->metaObject()->className()).startsWith("Skeleton_") && i->isVisible())
            tops.append(
                i->mapToItem(scene.find("first") ? qobject_cast<QQuickItem*>(scene.find("first")) : nullptr,
                             QPointF(0, 0))
                    .y());
        for (QQuickItem* c : i->childItems())
            walk(c);
    };
    walk(qobject_cast<QQuickItem*>(scene.find("first")));
    EXPECT_EQ(tops, QList<qreal>({0, 88, 176}));
    EXPECT_TRUE(
        qobject_cast<QQuickItem*>(scene.find("stale")->findChild<QObject*>("staleBanner"))->isVisible());
    EXPECT_EQ(scene.find("stale")->findChild<QQuickItem*>("payloadView")->height(), 50);
    EXPECT_FALSE(scene.find("stale")->findChild<QQuickItem*>("errorView")->isVisible());
}

// Data dropped (a sign-out clears every loaded page): the data view on its
// way out never reads the value without its data.
TEST(KitAsync, DroppedDataNeverReachesTheDataViewsBindings) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
AsyncView { objectName: "view"; width: 400; value: Async.data({ rows: [1, 2], hasMore: true })
    delegate: Component { Column { property var payload
        Repeater { model: parent.payload.rows; delegate: Item { width: 10; height: 10 } }
        Item { objectName: "more"; width: 10; height: 10; visible: parent.payload.hasMore } } } }
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    ASSERT_TRUE(scene.find("more"));
    root->setProperty("value", QVariant::fromValue(kit::AsyncValue::loading()));
    scene.settle(5);
    EXPECT_FALSE(root->findChild<QQuickItem*>("dataView")->isVisible());
    root->setProperty("value", QVariant::fromValue(kit::AsyncValue::withData(
                                   QVariantMap{{"rows", QVariantList{1}}, {"hasMore", false}})));
    scene.settle(5);
    auto* more = qobject_cast<QQuickItem*>(scene.find("more"));
    ASSERT_TRUE(more);
    EXPECT_FALSE(more->isVisible());
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

TEST(KitInlineMessage, GrowsInOverItsDurationOrAtOnceWhenStill) {
    for (bool still : {false, true}) {
        KitScene scene;
        scene.motion.setReduceMotion(still);
        QQuickItem* root = load(scene, R"(
Column { width: 400; InlineMessage { objectName: "m"; width: 400; tone: "warning" } }
)");
        ASSERT_NE(root, nullptr) << joined(scene);
        auto* m = qobject_cast<QQuickItem*>(scene.find("m"));
        EXPECT_EQ(m->height(), 0);
        m->setProperty("message", u"اشتراک رو به پایان است"_qs);
        const qreal full = m->implicitHeight();
        EXPECT_GT(full, 30);
        scene.settle(40);
        if (still) {
            EXPECT_EQ(m->height(), full);
        } else {
            EXPECT_LT(m->height(), full);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->height() == full; }, 1000));
    }
}

TEST(KitControls, SwitchTilesAndSegmentsReactOnlyWhenTheyShould) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Column {
    width: 400
    property var changes: []
    property var picks: []
    QSwitchTile { objectName: "open"; width: 400; title: "الف"; subtitle: "ب"; icon: "lock"; value: false
        onChanged: (v) => parent.changes.push("open:" + v) }
    QSwitchTile { objectName: "locked"; width: 400; title: "الف"; subtitle: "ب"; icon: "lock"; value: true; lockNote: "قفل"
        onChanged: (v) => parent.changes.push("locked:" + v) }
    QSwitchTile { objectName: "busy"; width: 400; title: "الف"; subtitle: "ب"; busy: true
        onChanged: (v) => parent.changes.push("busy:" + v) }
    QSegmented { objectName: "seg"; width: 400; value: 1
        segments: [QSegment { value: 1; label: "یک" }, QSegment { value: 2; label: "دو" }]
        onChanged: (v) => parent.picks.push(v) }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto click = [&](const char* name, QPointF at) {
        auto* item = qobject_cast<QQuickItem*>(scene.find(name));
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
        scene.settle(20);
    };
    click("open", {200, 30});
    click("locked", {200, 30});
    click("busy", {200, 30});
    EXPECT_EQ(root->property("changes").toStringList(), QStringList({"open:true"}));

    auto* locked = scene.find("locked");
    EXPECT_FALSE(locked->findChild<QQuickItem*>("tileSwitch")->isEnabled());
    EXPECT_EQ(s(locked->findChild<QObject*>("tileSubtitle")->property("text").toString()), "قفل");
    EXPECT_EQ(locked->findChild<QObject*>("tileSubtitle")->property("color").value<QColor>(),
              scene.context().theme().colors().warning);
    EXPECT_NE(locked->findChild<QObject*>("glyphTile")->property("color").value<QColor>(),
              kit::withOpacity(scene.context().theme().colors().accent, 0.14));
    auto* busy = scene.find("busy");
    EXPECT_TRUE(busy->findChild<QQuickItem*>("tileSpinner")->isVisible());
    EXPECT_FALSE(busy->findChild<QQuickItem*>("tileSwitch")->isVisible());
    EXPECT_EQ(busy->findChild<QQuickItem*>("tileSpinner")->width(), 18);

    // RTL: the first segment is on the right; tapping the selected one still reports it.
    click("seg", {300, 25});
    click("seg", {100, 25});
    EXPECT_EQ(root->property("picks").toList(), QVariantList({1, 2}));
    EXPECT_GE(scene.haptics.played.size(), 2u);
}

// A switch row is one control: one Tab stop, one accessible check box named by
// its title (with the lock note when locked), and a click on its switch flips
// it once, as a click anywhere on the row does.
TEST(KitControls, ASwitchTileIsOneTabStopAndOneAccessibleObject) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Column {
    width: 400
    spacing: 8
    property var changes: []
    QSwitchTile { objectName: "one"; width: 400; title: "الف"; subtitle: "ب"; icon: "lock"; value: false
        onChanged: (v) => parent.changes.push("one:" + v) }
    QSwitchTile { objectName: "two"; width: 400; title: "پ"; subtitle: "ت"; value: true; lockNote: "قفل" }
    QSwitchTile { objectName: "three"; width: 400; title: "ث"; subtitle: "ج"; value: true
        onChanged: (v) => parent.changes.push("three:" + v) }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    ASSERT_TRUE(scene.activate());
    // Tab stops in one round: the two tiles that can change, once each.
    QList<QQuickItem*> stops;
    for (int n = 0; n < 10; ++n) {
        QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QQuickItem* f = scene.window().activeFocusItem();
        if (!f || stops.contains(f))
            break;
        stops << f;
    }
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[0]->objectName(), "one");
    EXPECT_EQ(stops[1]->objectName(), "three");
    // One check box each in the accessible tree, named by the title.
    for (const auto& [name, spoken] : {std::pair{"one", "الف"}, std::pair{"two", "پ — قفل"}}) {
        QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(scene.find(name));
        ASSERT_TRUE(tile);
        QStringList boxes;
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
            if (a->role() == QAccessible::CheckBox)
                boxes << a->text(QAccessible::Name);
            for (int i = 0; i < a->childCount(); ++i)
                if (QAccessibleInterface* c = a->child(i))
                    walk(c);
        };
        walk(tile);
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8(spoken)}) << name;
    }
    // A click on the switch itself, and Space on the focused row.
    auto* one = qobject_cast<QQuickItem*>(scene.find("one"));
    auto* knob = one->findChild<QQuickItem*>("tileSwitch");
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {},
                      knob->mapToScene(QPointF(knob->width() / 2, knob->height() / 2)).toPoint());
    scene.settle(20);
    stops[1]->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&scene.window(), Qt::Key_Space);
    scene.settle(20);
    EXPECT_EQ(root->property("changes").toStringList(), QStringList({"one:true", "three:false"}));
}

TEST(KitListPage, PullingRefreshesOnceAlsoWhileF5Runs) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
QListPage {
    width: 480; height: 800
    property int runs: 0
    refresh: () => { runs++; return new Promise(() => {}) }
    QCard { QText { text: "یک" } }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    ASSERT_TRUE(scene.activate());
    QPoint at(240, 200);
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
    for (int i = 0; i < 20; ++i) {
        at.ry() += 12;
        QTest::mouseMove(&scene.window(), at, 16);
    }
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at, 16);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("runs").toInt() == 1; }, 1000));
    QTest::keyClick(&scene.window(), Qt::Key_F5);
    scene.settle(20);
    EXPECT_EQ(root->property("runs").toInt(), 1);
    EXPECT_FALSE(root->findChild<QQuickItem*>("refreshAction")->isEnabled());
    // Linux is a desktop platform like Windows.
    EXPECT_EQ(s(root->findChild<QQuickItem*>("refreshAction")->property("tooltip").toString()),
              "به‌روزرسانی (F5)");
}

TEST(KitListPage, AFooterSitsUnderTheListWhichScrollsToItsEnd) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
QListPage {
    width: 480; height: 600
    refreshable: false
    actions: [ QButton { objectName: "hidden"; variant: "text"; expand: false; label: "بستن"; visible: false; run: () => {} } ]
    footer: Rectangle { objectName: "strip"; implicitHeight: 80 }
    Column { Repeater { model: 30; QCard { QText { text: "یک" } } } }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    scene.settle(50);
    auto* strip = root->findChild<QQuickItem*>("strip");
    auto* list = root->findChild<QQuickItem*>("listScroll");
    ASSERT_TRUE(strip && list);
    EXPECT_EQ(strip->mapToScene({0, 0}).y(), 520);
    EXPECT_EQ(strip->width(), 480);
    EXPECT_EQ(list->y() + list->height(), 520);
    EXPECT_FALSE(root->findChild<QQuickItem*>("refreshAction")->isVisible());
    EXPECT_EQ(root->findChild<QQuickItem*>("hidden")->parentItem()->width(), 0); // no gap for it

    QMetaObject::invokeMethod(root, "scrollToEnd", Q_ARG(QVariant, 0), Q_ARG(QVariant, QVariantList{}));
    const qreal end = list->property("contentHeight").toReal() - list->height();
    EXPECT_GT(end, 0);
    EXPECT_EQ(list->property("contentY").toReal(), end);
}

TEST(KitTransitions, DrillInUnderStillnessShowsThePageAsIs) {
    KitScene scene;
    scene.motion.setReduceMotion(true);
    QQuickItem* root = load(scene, R"(
T.StackView { id: sv; width: 400; height: 300
    property DrillInTransitions tr: DrillInTransitions {}
    pushEnter: tr.pushEnter; pushExit: tr.pushExit; popEnter: tr.popEnter; popExit: tr.popExit
    initialItem: Rectangle {}
    function go() { push(Qt.createQmlObject('import QtQuick; Rectangle { objectName: "next" }', sv)) }
})");
    ASSERT_NE(root, nullptr) << joined(scene);
    QMetaObject::invokeMethod(root, "go");
    scene.settle(30);
    auto* next = root->findChild<QQuickItem*>("next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->scale(), 1.0);
    EXPECT_EQ(next->opacity(), 1.0);
}

TEST(KitBrandMark, CornerFollowsTheSize) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Row { BrandMark { objectName: "big"; size: 56 } BrandMark { objectName: "small"; size: 48 } }
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    EXPECT_EQ(scene.find("big")->property("radius").toReal(), 20);
    EXPECT_EQ(scene.find("small")->property("radius").toReal(), 14);
    auto* image = scene.find("big")->findChild<QQuickItem*>();
    EXPECT_NEAR(image->x(), 9.52, 1e-9);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

} // namespace

namespace {

TEST(KitPage, ATapBesideTheControlsDropsTheFocus) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
QPage {
    width: 480; height: 800
    MobileField { objectName: "mobile" }
    footer: QButton { label: "ادامه"; run: () => {} }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    ASSERT_TRUE(scene.activate());
    auto* mobile = qobject_cast<QQuickItem*>(scene.find("mobile"));
    mobile->forceActiveFocus();
    ASSERT_TRUE(mobile->hasActiveFocus());
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QPoint(240, 100));
    EXPECT_FALSE(mobile->hasActiveFocus());
    // The footer sits at the bottom, the content is centred and at most 480 wide.
    auto* footer = qobject_cast<QQuickItem*>(scene.find("pageFooter"));
    EXPECT_EQ(footer->y() + footer->height(), 800);
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

} // namespace

namespace {

TEST(KitDialog, OnlyTheConfirmButtonSaysYes) {
    KitScene scene;
    QQuickItem* root = load(scene, R"(
Item {
    id: top
    width: 480; height: 800
    property var answers: []
    QConfirmDialog { id: d; objectName: "dialog"; title: "حذف"; message: "مطمئنید؟"; confirmLabel: "حذف"
        onConfirmed: top.answers.push("yes"); onDeclined: top.answers.push("no") }
    function ask() { d.open() }
}
)");
    ASSERT_NE(root, nullptr) << joined(scene);
    ASSERT_TRUE(scene.activate());
    // Each step waits for the dialog's own state, however slowly its transitions run.
    QObject* dialog = scene.find("dialog");
    auto answers = [&] { return root->property("answers").toStringList().size(); };
    auto ask = [&] {
        QMetaObject::invokeMethod(root, "ask");
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 10000));
    };
    auto answered = [&](int count) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return answers() == count && !dialog->property("visible").toBool(); }, 10000))
            << root->property("answers").toStringList().join(',').toStdString();
    };
    // The buttons are items of the window's overlay, made by a repeater.
    auto clickButton = [&](const char* name) {
        QQuickItem* b = nullptr;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (i->objectName() == QLatin1String(name) && i->isVisible())
                b = i;
            for (QQuickItem* c : i->childItems())
                walk(c);
        };
        walk(scene.window().contentItem());
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {},
                          b->mapToScene({b->width() / 2, b->height() / 2}).toPoint());
    };
    ask();
    clickButton("confirmButton");
    answered(1);
    ask();
    clickButton("declineButton");
    answered(2);
    ask();
    QTest::keyClick(&scene.window(), Qt::Key_Escape);
    answered(3);
    EXPECT_EQ(root->property("answers").toStringList(), QStringList({"yes", "no", "no"}));
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

} // namespace
