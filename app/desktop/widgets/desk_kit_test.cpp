// The desktop kit: every part loads in both desktop palettes, right to left,
// without a QML warning; the theme, button looks, chart geometry, gauges, orb
// and stillness behave as the pages rely on.
#include "app/desktop/widgets/desk_painters.h"
#include "app/desktop/widgets/desk_test_support.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/desktop/widgets/power_orb.h"

#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelbor;
using namespace quelbor::desk;
using namespace quelbor::desk::test;

namespace {

// --- every part loads ---------------------------------------------------------

struct Case {
    // Becomes part of the generated test name, so it must be unique in kParts and use just
    // letters, digits and underscores, or gtest rejects the suite. It need not equal the QML type:
    // DeskSegmentsAccent is a second DeskSegments case.
    const char* name;
    // QML source handed to loadDesk. It may hold several sibling objects or an inline component
    // declaration, as the DeskDialog and DeskCard entries do, so it is not limited to a single
    // root object.
    const char* body;
};

// One entry per part or variant, and a new entry is picked up by the suite without further code.
// Popups start closed, so the dialog and menu entries carry a 1 ms Timer that opens them once the
// event loop runs; without it their contents would not be put on screen. The labels are
// right-to-left UTF-8 text.
const Case kParts[] = {
    {"Hover", "Hover { width: 100; height: 40; tap: () => {}; onMove: (p) => {} }"},
    {"PulseDot",
     "Row { PulseDot { pulse: true } PulseDot { size: 10; color: AppPaletteContext.colors.danger } }"},
    {"DeskButton",
     "Column { DeskButton { label: \"اتصال\"; kind: DeskButtonKind.accent; run: () => {} }\n"
     "DeskButton { label: \"جزئیات\"; icon: \"refresh\"; run: () => {}; large: true }\n"
     "DeskButton { icon: \"close\"; kind: DeskButtonKind.subtle; tooltip: \"بستن\"; run: () => {} }\n"
     "DeskButton { label: \"صبر\"; busy: true; run: () => {} } }"},
    {"DeskPill",
     "Row { DeskPill { label: \"متصل 12\"; color: AppPaletteContext.colors.success; pulse: true }\n"
     "DeskPill { label: \"قفل\"; icon: \"lock\"; color: AppPaletteContext.colors.warning } }"},
    {"CardHeading", "CardHeading { width: 360; icon: \"info\"; title: \"مسیر ویژه\"; subtitle: \"روشن\"; "
                    "trailing: DeskPill { label: \"فعال\"; color: AppPaletteContext.colors.success } }"},
    {"Figure",
     "Row { Figure { label: \"پرسش‌ها\"; value: 1234; unit: \"ms\" } Figure { label: \"زمان\" } "
     "Figure { label: \"وضعیت\"; text: \"خوب\"; color: AppPaletteContext.colors.success } }"},
    {"Stacked",
     "Stacked { width: 300; gap: 12; Rectangle { implicitHeight: 20 } Rectangle { implicitHeight: 20 } }"},
    {"Cols",
     "Cols { width: 400; flex: [2, 1]; Rectangle { implicitHeight: 30 } Rectangle { implicitHeight: 40 } }"},
    {"DeskCard", "Column { spacing: 8; width: 400\nDeskCard { width: 400; DeskText {} }\n"
                 "DeskCard { width: 400; tap: () => {}; radius: 20; tint: AppPaletteContext.colors.info; "
                 "Text { text: \"کارت\" } } }\ncomponent DeskText: Text { text: \"متن\" }"},
    {"DeskSegments",
     "DeskSegments { labels: [\"ماهانه\", \"سالانه\", \"همیشه\"]; selected: 1; segmentWidth: 108 }"},
    {"DeskSegmentsAccent", "DeskSegments { labels: [\"الف\", \"ب\"]; accent: AppPaletteContext.colors.info; "
                           "segmentWidth: 150 }"},
    {"RefreshButton", "RefreshButton { refresh: () => {} }"},
    {"DeskPage",
     "DeskPage { anchors.fill: parent; title: \"خانه\"; subtitle: \"وضعیت اتصال\"; refresh: () => {}\n"
     "titleTrailing: DeskPill { label: \"روشن\"; color: AppPaletteContext.colors.success }\n"
     "actions: [DeskButton { label: \"کار\"; run: () => {} }]\n"
     "DeskCard { Text { text: \"یک\" } } DeskCard { Text { text: \"دو\" } } }"},
    {"PowerOrb", "Row { PowerOrb { size: 180; phase: \"connected\"; routed: true; tap: () => {} }\n"
                 "PowerOrb { size: 180; phase: \"starting\" } }"},
    {"LiveChart",
     "LiveChart { width: 400; height: 100; series: [[AppPaletteContext.colors.accent, [1, 3, 2, 5]], "
     "[AppPaletteContext.colors.info, [0, 1]]] }"},
    {"ProgressRing", "ProgressRing { value: 0.4; colors: [AppPaletteContext.colors.accent, "
                     "AppPaletteContext.colors.info]; Text { text: \"۱۲\" } }"},
    {"MeterBar", "MeterBar { width: 300; value: 0.5; color: AppPaletteContext.colors.info }"},
    {"DeskToolTip",
     "Item { width: 40; height: 40; DeskToolTip { text: \"راهنما\"; visible: true; delay: 0 } }"},
    {"DeskScrollBar", "DeskScrollBar { orientation: Qt.Vertical; height: 200; size: 0.3 }"},
    {"DeskDialog", "DeskDialog { id: dlg; title: \"خروج\"; Text { text: \"متن\" } }\n"
                   "Timer { running: true; interval: 1; onTriggered: dlg.open() }"},
    {"DeskMenu",
     "DeskMenu { id: menu; DeskMenuItem { text: \"کپی\" } DeskMenuItem { text: \"حذف\"; enabled: false } }\n"
     "Timer { running: true; interval: 1; onTriggered: menu.open() }"},
};

// The bool in the parameter selects the palette: true loads the part in the dark one, false in the
// light one.
class DeskPartLoads : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

// Loads one part, lets it run, renders it, and only then looks at the warnings. That order lets a
// warning raised by a late binding, an opened popup or the painting itself fail the test, not just
// one raised while loading.
TEST_P(DeskPartLoads, withoutWarnings) {
    const auto& [c, dark] = GetParam();
    KitScene scene;
    // The bodies are UTF-8 byte strings, so they are decoded explicitly before they reach the QML
    // engine.
    QQuickItem* root = loadDesk(scene, dark, QString::fromUtf8(c.body));
    // An assertion rather than an expectation, because the steps below need a loaded scene; the
    // joined text goes into the failure message.
    ASSERT_NE(root, nullptr) << joined(scene);
    scene.settle(80);
    // Grabbing the window forces a real render, so the painters' paint code runs as well as the
    // QML bindings.
    EXPECT_FALSE(scene.window().grabWindow().isNull());
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

// Combine crosses each entry of kParts with both bool values, so one new entry adds two tests.
INSTANTIATE_TEST_SUITE_P(Desk, DeskPartLoads,
                         ::testing::Combine(::testing::ValuesIn(kParts), ::testing::Bool()),
                         [](const auto& info) {
                             // Builds names such as Hover_light and Hover_dark; the suffix keeps
                             // the two palette runs of one part apart.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_dark" : "_light");
                         });

// --- theme --------------------------------------------------------------------

TEST(DeskThemeTest, laysTheDesktopPaletteOverTheBaseTheme) {
    // Checks sample colours by exact value, so a deliberate palette change has to be repeated
    // here.
    const auto dark = DeskTheme::darkTheme();
    EXPECT_TRUE(dark.isDark);
    // QRgb literals read 0xAARRGGBB: alpha 0xE0 is 224 of 255, so the surface is about 88% opaque,
    // while danger on the next line is fully opaque.
    EXPECT_EQ(dark.colors().surface.rgba(), 0xE0151819u);
    EXPECT_EQ(dark.colors().danger.rgba(), 0xFFF0524Fu);
    // The text theme stays the base one, built from the base palette.
    EXPECT_EQ(dark.text.bodySmall.color.rgba(), 0xFFAAAAAAu);
    // The canvas is opaque although the surface is translucent, so one cannot stand in for the
    // other.
    EXPECT_EQ(dark.canvas().rgba(), 0xFF1E2224u);
    EXPECT_EQ(dark.dialogRadius, 14);
    const auto light = DeskTheme::lightTheme();
    EXPECT_FALSE(light.isDark);
    EXPECT_EQ(light.colors().surface.rgba(), 0xE6FFFFFFu);
    EXPECT_EQ(light.colors().accent.rgba(), 0xFF2C7A0Au);
    EXPECT_EQ(light.canvas().rgba(), 0xFFFBFBFBu);
    // The base themes keep their own floating surface.
    EXPECT_EQ(kit::AppTheme::darkTheme().canvas(), kit::AppColors::dark().surface);
    EXPECT_EQ(DeskLook::of(true).tooltipDelay, 450);
    // Black at alpha 0x10, 16 of 255 or about 6%: in the light look, hovering darkens what lies
    // below instead of replacing it.
    EXPECT_EQ(DeskLook::of(false).fillHover.rgba(), 0x10000000u);
    // The route colour is the base palettes' on the desktop too.
    EXPECT_EQ(dark.colors().route, kit::AppColors::dark().route);
    EXPECT_EQ(light.colors().route, kit::AppColors::light().route);
}

// Covers both outcomes, dark content on bright colours and white content on a dark one, plus the
// case of no colour at all.
TEST(DeskThemeTest, contentOnAColourFollowsItsBrightness) {
    // An invalid QColor still reports opaque black from rgba(), which by brightness alone would
    // call for white content. The dark result expected here means that validity has to be
    // considered before brightness.
    EXPECT_EQ(contentColorOn(QColor()).rgba(), 0xFF071000u);
    EXPECT_EQ(contentColorOn(QColor::fromRgba(0xFF53FC18)).rgba(), 0xFF071000u);
    EXPECT_EQ(contentColorOn(QColor::fromRgba(0xFF1D4ED8)), QColor(Qt::white));
    EXPECT_EQ(contentColorOn(QColor::fromRgba(0xFFFBBF24)).rgba(), 0xFF071000u);
}

// --- buttons ------------------------------------------------------------------

struct LookCase {
    // One row of the table below: the kind and state that go in, then the four colours that must
    // come out.
    DeskButtonKind kind;
    bool enabled, hovered, pressed;
    // Compared with QColor::rgba(), so alpha counts. A part that is not drawn must be a
    // transparent colour, not an invalid one, because an invalid QColor reads as 0xFF000000 and
    // would not match zero.
    QRgb fill, content, border, glow;
};

// Tests the look as a pure function of kind, state and palette, with no window or animation. The
// window test below checks that mouse input actually reaches these states.
TEST(DeskButtonLookTest, followsKindAndState) {
    const auto colors = deskDarkColors();
    const auto look = DeskLook::of(true);
    const QRgb none = 0x00000000, brand = 0xFF53FC18;
    // Derived with the same kit helpers rather than written as literals, so rounding inside blend
    // and withOpacity cannot make the expected values drift.
    const QRgb brandHover = kit::blend(QColor::fromRgba(brand), Qt::white, 0.12).rgba();
    const QRgb glow = kit::withOpacity(QColor::fromRgba(brand), 0.35).rgba();
    // Rules the rows pin down: disabled wins over hovered, so a disabled button under the mouse
    // looks the same as one at rest; a pressed accent button drops back to the plain brand fill
    // but keeps its hover glow; glow belongs to accent alone, and border to standard alone.
    const LookCase cases[] = {
        {DeskButtonKind::accent, true, false, false, brand, 0xFF071000, none, none},
        {DeskButtonKind::accent, true, true, false, brandHover, 0xFF071000, none, glow},
        {DeskButtonKind::accent, true, true, true, brand, 0xFF071000, none, glow},
        {DeskButtonKind::accent, false, true, false, colors.border.rgba(), colors.textMuted.rgba(), none,
         none},
        {DeskButtonKind::standard, true, false, false, 0x0FFFFFFF, colors.text.rgba(), colors.border.rgba(),
         none},
        {DeskButtonKind::standard, true, true, false, 0x17FFFFFF, colors.text.rgba(), colors.border.rgba(),
         none},
        {DeskButtonKind::standard, false, true, false, 0x0FFFFFFF, colors.textMuted.rgba(),
         colors.border.rgba(), none},
        {DeskButtonKind::subtle, true, false, false, none, colors.text.rgba(), none, none},
        {DeskButtonKind::subtle, true, true, true, 0x0FFFFFFF, colors.text.rgba(), none, none},
        {DeskButtonKind::subtle, false, true, false, none, colors.textMuted.rgba(), none, none},
    };
    // The invalid QColor() passed in the loop means the button has no colour of its own, in which
    // case accent uses the brand colour.
    for (const auto& c : cases) {
        const auto l = deskButtonLook(c.kind, c.enabled, c.hovered, c.pressed, QColor(), colors, look);
        // Names the row in a failure, since the loop reports the same source line for all of them;
        // the number is the enum value of the kind.
        const std::string at = std::to_string(int(c.kind)) + (c.enabled ? " enabled" : " disabled") +
                               (c.hovered ? " hovered" : "") + (c.pressed ? " pressed" : "");
        EXPECT_EQ(l.fill.rgba(), c.fill) << at;
        EXPECT_EQ(l.content.rgba(), c.content) << at;
        EXPECT_EQ(l.border.rgba(), c.border) << at;
        EXPECT_EQ(l.glow.rgba(), c.glow) << at;
    }
    // A dark colour of its own gets white content.
    const auto blue = deskButtonLook(DeskButtonKind::accent, true, false, false, QColor::fromRgba(0xFF1D4ED8),
                                     colors, look);
    EXPECT_EQ(blue.content, QColor(Qt::white));
}

// Drives a real button through rest, hover, press, release and leave, with the mouse left where
// the previous step put it. The steps depend on each other, so their order matters.
TEST(DeskButtonInWindow, hoverAndPressChangeItsLookPerKind) {
    // A new scene for each kind, so hover state, the run counter and warnings do not carry over.
    for (const char* kind : {"accent", "standard", "subtle"}) {
        KitScene scene;
        // The runs property is declared on the button in the snippet itself and counted up by its
        // action, which lets the C++ side see how often a tap got through.
        QQuickItem* root = loadDesk(scene, true,
                                    QStringLiteral("DeskButton { objectName: \"button\"; x: 100; y: 100; "
                                                   "property int runs: 0; label: \"ادامه\"; kind: \"%1\"; "
                                                   "run: () => runs++ }")
                                        .arg(QLatin1String(kind)));
        ASSERT_NE(root, nullptr) << joined(scene);
        // Only "button" is named in the snippet. The names "fill" and "buttonBody" come from
        // inside the part, so renaming them there breaks this test.
        auto* button = item(scene, "button");
        auto* fill = item(scene, "fill");
        auto* body = item(scene, "buttonBody");
        ASSERT_TRUE(button && fill && body);
        // Taken before the mouse moves, as the reference for both the hover change and the return
        // to rest.
        const auto restFill = fill->property("color").value<QColor>();
        const QPoint at = centreOf(button);
        QTest::mouseMove(&scene.window(), at);
        // Leaves time for a colour transition to end. The check after it asks only that the fill
        // differs from rest; the exact colours are the table test's job.
        scene.settle(250);
        EXPECT_TRUE(button->property("hovered").toBool()) << kind;
        EXPECT_NE(fill->property("color").value<QColor>(), restFill) << kind;
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
        scene.settle(200);
        EXPECT_TRUE(button->property("pressed").toBool()) << kind;
        // The shrink is read from the inner body, not from the button item. The small tolerance is
        // for floating point and requires the press animation to have finished.
        EXPECT_NEAR(body->scale(), 0.97, 1e-6) << kind;
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at);
        scene.settle(200);
        EXPECT_FALSE(button->property("pressed").toBool()) << kind;
        EXPECT_NEAR(body->scale(), 1.0, 1e-6) << kind;
        // Press and release together must run the action exactly once, neither on both events nor
        // on none.
        EXPECT_EQ(button->property("runs").toInt(), 1) << kind;
        // A point well away from the button at 100,100, so hover ends and the fill must return to
        // exactly the resting colour.
        QTest::mouseMove(&scene.window(), QPoint(5, 700));
        scene.settle(250);
        EXPECT_FALSE(button->property("hovered").toBool()) << kind;
        EXPECT_EQ(fill->property("color").value<QColor>(), restFill) << kind;
        EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
    }
}

TEST(FigureInWindow, theUnitStandsOnTheBaselineOfANumberOrAText) {
    // Pairs the QML input with the object name of the item expected to show it. With neither value
    // nor text, the text item is the one that must carry the baseline.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"value: 42", "figureValue"}, {"text: \"—\"", "figureText"}, {"", "figureText"}};
    for (const auto& [value, shown] : cases) {
        KitScene scene;
        QQuickItem* root =
            loadDesk(scene, true,
                     QStringLiteral("Figure { x: 20; y: 20; label: \"پینگ\"; unit: \"ms\"; %1 }").arg(value));
        ASSERT_NE(root, nullptr) << joined(scene);
        scene.settle(80);
        auto* number = item(scene, shown);
        auto* unit = item(scene, "figureUnit");
        ASSERT_TRUE(number && unit) << value;
        // baselineOffset is measured from each item's own top, so both are mapped to scene
        // coordinates before comparing; the items may sit under different parents.
        const qreal numberBaseline = number->mapToScene(QPointF(0, number->baselineOffset())).y();
        const qreal unitBaseline = unit->mapToScene(QPointF(0, unit->baselineOffset())).y();
        EXPECT_NEAR(unitBaseline, numberBaseline, 0.5) << value;
        // The unit's top must lie lower than the number's. Items of equal height aligned by their
        // tops would also share a baseline, so this rules out that trivial match.
        EXPECT_GT(unit->mapToScene(QPointF(0, 0)).y(), number->mapToScene(QPointF(0, 0)).y()) << value;
        EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
    }
}

TEST(DeskButtonInWindow, busyOrWithoutActionIgnoresTaps) {
    KitScene scene;
    QQuickItem* root = loadDesk(scene, false,
                                "DeskButton { objectName: \"busy\"; x: 20; y: 20; property int runs: 0; "
                                "label: \"ثبت\"; busy: true; run: () => runs++ }\n"
                                "DeskButton { objectName: \"iconOnly\"; x: 20; y: 100; icon: \"close\"; "
                                "tooltip: \"بستن\" }\n"
                                "DeskButton { objectName: \"slow\"; x: 20; y: 180; property int runs: 0; "
                                "label: \"آهسته\"; run: () => runs++ }");
    ASSERT_NE(root, nullptr) << joined(scene);
    auto* busy = item(scene, "busy");
    // A busy button must swallow the click, so the counter stays at zero.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centreOf(busy));
    scene.settle(50);
    EXPECT_EQ(busy->property("runs").toInt(), 0);
    // A slow press is still a tap.
    auto* slow = item(scene, "slow");
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, centreOf(slow));
    // Longer than Qt's default press-and-hold interval of 800 ms, after which a tap can be treated
    // as a long press and dropped.
    scene.settle(1000);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, centreOf(slow));
    scene.settle(30);
    EXPECT_EQ(slow->property("runs").toInt(), 1);
    auto* iconOnly = item(scene, "iconOnly");
    // Accessible.name is an attached property, which QObject::property() cannot reach;
    // QQmlProperty needs the item's QML context to resolve it. The button has no label, so its
    // tooltip must serve as the name.
    EXPECT_EQ(QQmlProperty::read(iconOnly, "Accessible.name", qmlContext(iconOnly)).toString(),
              QStringLiteral("بستن"));
    EXPECT_TRUE(scene.warnings().isEmpty()) << joined(scene);
}

} // namespace
