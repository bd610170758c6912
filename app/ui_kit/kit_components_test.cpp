// Every kit component loads, lays out and renders without a single QML warning,
// in both palettes.
#include "app/ui_kit/kit_test_support.h"

#include <gtest/gtest.h>

using quelbor::kit::test::KitScene;

namespace {

// Both pointers refer to string literals, which live as long as the program, so gtest can copy a
// Case as a test parameter without anything dangling.
struct Case {
    // Becomes part of the gtest test name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    // Pasted inside an Item, so it may hold several sibling objects that see each other's ids, as
    // a dialog and the Timer that opens it do. On one line, a binding needs a semicolon or a
    // closing brace before the next member.
    const char* body; // the component as written by a screen
};

// One component may have several rows, one per state that takes another path: AsyncView is given a
// loading, a data, a stale and a failed value. Its data row reads payload.length, which is 2 for
// [1, 2]; an undefined payload would raise a TypeError warning and fail the test. Popups start
// closed, so the dialog and sheet rows open theirs from a one-millisecond Timer. The StackView
// rows push a second page on completion, so that the transitions are used and not just created.
const Case kCases[] = {
    {"QText", "QText { text: \"سلام\" }"},
    {"QSpinner", "QSpinner {}"},
    {"QPressable", "QPressable { tap: () => {}; Rectangle { implicitWidth: 40; implicitHeight: 40 } }"},
    {"QCard", "QCard { width: 300; QText { text: \"کارت\" } }"},
    {"QCardFlat", "QCard { raised: false; highlighted: true; tap: () => {}; QText { text: \"کارت\" } }"},
    {"QChip", "QChip { label: \"فعال\"; icon: \"check\" }"},
    {"QChevron", "QChevron { size: 20 }"},
    {"QSection",
     "QSection { width: 300; title: \"عنوان\"; subtitle: \"زیرعنوان\"; trailing: QChip { label: \"۲\" } }"},
    {"BrandMark", "BrandMark { size: 56 }"},
    {"QButtonFilled", "QButton { label: \"ادامه\"; run: () => {} }"},
    {"QButtonOutlined",
     "QButton { label: \"تلاش دوباره\"; variant: \"outlined\"; expand: false; busy: true; run: () => {} }"},
    {"QButtonText", "QButton { label: \"انصراف\"; variant: \"text\"; icon.name: \"refresh\" }"},
    {"QCountUp", "QCountUp { value: 1200 }"},
    {"QMoneyCountUp", "QMoneyCountUp { money: 12345678 }"},
    {"QEntrance", "QEntrance { width: 300; index: 2; QCard { QText { text: \"الف\" } } }"},
    {"QEntranceColumn", "QEntranceColumn { width: 300; spacing: 8; QCard { QText { text: \"یک\" } } QCard { "
                        "QText { text: \"دو\" } } }"},
    {"QPageTransitions",
     "T.StackView { id: sv; width: 300; height: 300; property QPageTransitions tr: QPageTransitions { view: "
     "sv }\n pushEnter: tr.pushEnter; pushExit: tr.pushExit; popEnter: tr.popEnter; popExit: tr.popExit\n "
     "initialItem: Rectangle {} Component.onCompleted: push(Qt.createQmlObject('import QtQuick; Rectangle "
     "{}', sv)) }"},
    {"DrillInTransitions",
     "T.StackView { id: sv; width: 300; height: 300; property DrillInTransitions tr: DrillInTransitions {}\n "
     "pushEnter: tr.pushEnter; pushExit: tr.pushExit; popEnter: tr.popEnter; popExit: tr.popExit\n "
     "initialItem: Rectangle {} Component.onCompleted: push(Qt.createQmlObject('import QtQuick; Rectangle "
     "{}', sv)) }"},
    {"AsyncViewLoading", "AsyncView { value: Async.loading() }"},
    {"AsyncViewData", "AsyncView { value: Async.data([1, 2]); delegate: QText { property var payload; text: "
                      "\"داده \" + payload.length } }"},
    {"AsyncViewStale", "AsyncView { value: Async.data(3).toLoading().toError(Async.serviceError(\"خطا\")); "
                       "delegate: QText { property var payload; text: \"داده\" } }"},
    {"AsyncViewError", "AsyncView { value: Async.failure(\"سرور در دسترس نیست\") }"},
    {"ErrorView", "ErrorView { error: ({ message: \"x\" }) }"},
    {"EmptyView", "EmptyView { title: \"خالی\"; message: \"هنوز چیزی نیست\"; action: QButton { label: "
                  "\"افزودن\"; expand: false; run: () => {} } }"},
    {"SkeletonList", "SkeletonList { count: 2; blockHeight: 120 }"},
    {"Skeleton", "Skeleton { height: 64 }"},
    {"InlineMessage", "Column { width: 300; InlineMessage { message: \"رمز نادرست است\"; tone: \"error\" } "
                      "InlineMessage { message: \"\"; tone: \"info\" } InlineMessage { message: \"ذخیره "
                      "شد\"; tone: \"success\" } InlineMessage { message: \"هشدار\"; tone: \"warning\" } }"},
    {"QSnackHost", "QSnackHost { id: host; anchors.fill: parent; Item { id: inner } Component.onCompleted: "
                   "QSnack.showDone(inner, \"انجام شد\") }"},
    {"QSegmented", "QSegmented { width: 320; value: 1; segments: [QSegment { value: 1; label: \"ماهانه\" }, "
                   "QSegment { value: 2; label: \"سالانه\"; icon: \"check\" }] }"},
    {"QSwitch", "QSwitch { checked: true }"},
    {"QSwitchTile",
     "QSwitchTile { width: 320; title: \"فیلتر\"; subtitle: \"روشن\"; icon: \"lock\"; value: true }"},
    {"QSwitchTileLocked", "QSwitchTile { width: 320; title: \"فیلتر\"; subtitle: \"x\"; lockNote: \"در طرح "
                          "شما نیست\"; value: true; icon: \"lock\"; leading: QChip { label: \"۱\" } }"},
    {"QSwitchTileBusy", "QSwitchTile { width: 320; title: \"فیلتر\"; subtitle: \"x\"; busy: true }"},
    {"QRefresh", "QRefresh { width: 300; height: 200; refresh: () => {}; QRefreshAction { busy: "
                 "parent.parent.busy; run: () => {} } }"},
    {"QRefreshAction", "QRefreshAction { busy: true }"},
    {"MobileField", "MobileField { width: 320 }"},
    {"QTextField", "QTextField { width: 320; placeholderText: \"نام\"; invalid: true }"},
    {"QSearchField", "QSearchField { width: 320; placeholderText: \"جستجو\"; clearable: true; text: \"x\" }"},
    {"QFieldFrame", "QFieldFrame { width: 320; height: 56; focused: true }"},
    {"OtpField", "OtpField { rejected: true }"},
    {"QPage", "QPage { anchors.fill: parent; QText { text: \"فرم\" } footer: QButton { label: \"ادامه\"; "
              "run: () => {} } }"},
    {"QListPage",
     "QListPage { anchors.fill: parent; title: \"دستگاه‌ها\"; refresh: () => {}; actions: [QButton "
     "{ "
     "label: \"x\"; variant: \"text\"; expand: false }]\n floatingActionButton: QButton { label: \"+\"; "
     "expand: false; run: () => {} }\n QCard { QText { text: \"یک\" } } QCard { QText { text: \"دو\" } } }"},
    {"QPageLayout", "QPageLayout { anchors.fill: parent; maxWidth: 860; gutter: 36; QListPage { title: "
                    "\"صفحه\"; animate: false; QCard { QText { text: \"یک\" } } } }"},
    {"QDivider", "QDivider {}"},
    {"QConfirmDialog",
     "QConfirmDialog { title: \"حذف دستگاه\"; message: \"این دستگاه از حساب شما حذف "
     "می‌شود.\"; "
     "confirmLabel: \"حذف\"; id: dlg } Timer { running: true; interval: 1; onTriggered: dlg.open() }"},
    {"QDialogFrame", "QDialogFrame { id: dlg; title: \"نشانی\"; buttons: [{ label: \"بستن\", run: () => "
                     "dlg.close(), name: \"closeButton\" }]; QText { text: \"متن\" } }\n"
                     "Timer { running: true; interval: 1; onTriggered: dlg.open() }"},
    {"QSheet", "QSheet { id: sheet; QText { text: \"یک\" } QText { text: \"دو\" } }\n"
               "Timer { running: true; interval: 1; onTriggered: sheet.open() }"},
    {"QSheetFixed", "QSheet { id: sheet; dismissible: false; squareBottom: false; QText { text: \"یک\" } }\n"
                    "Timer { running: true; interval: 1; onTriggered: sheet.open() }"},
    {"QGlyph", "Row { Repeater { model: "
               "[\"error\",\"warning\",\"info\",\"check\",\"check-filled\",\"cloud-off\",\"refresh\","
               "\"chevron-right\",\"inbox\",\"close\",\"search\",\"lock\"]; QGlyph { required property "
               "string modelData; name: modelData } } }"},
};

// The tuple's types and order must match what Combine yields below: the row first, then true for
// the dark palette.
class KitComponentLoads : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

// Runs once per row and palette. The order matters: palette, load, settle, check, render, check
// again, because each stage can raise warnings that the one before it did not.
TEST_P(KitComponentLoads, withoutWarnings) {
    const auto& [c, dark] = GetParam();
    KitScene scene;
    // Set before the load, so the component's bindings are first evaluated in the palette under
    // test and not in one that is replaced afterwards.
    scene.context().setTheme(dark ? quelbor::kit::AppTheme::darkTheme()
                                  : quelbor::kit::AppTheme::lightTheme());
    // The fixed 480 by 800 Item gives rows with anchors.fill: parent a real area to fill; a plain
    // Item has no size of its own. The T alias serves the rows that write T.StackView. The body is
    // read as UTF-8 because its labels are Persian; Latin-1 would garble them.
    const QString doc = QStringLiteral("import QtQuick\nimport QtQuick.Templates as T\nimport "
                                       "Quelbor.Kit\nItem { width: 480; height: 800\n%1\n}")
                            .arg(QString::fromUtf8(c.body));
    QQuickItem* root = scene.load(doc);
    // ASSERT and not EXPECT: without a root object the later checks would say nothing about the
    // component. The warnings are printed because they tell why the document did not load.
    ASSERT_NE(root, nullptr) << scene.warnings().join('\n').toStdString();
    // Timers fire from the event loop, so a check made straight after the load could miss what
    // opening a dialog or sheet raises.
    scene.settle(80);
    // EXPECT lets the render below run even when this fails, so one run reports both stages.
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
    // grabWindow() renders the scene into an image, and a null image means there was no render.
    // The pixels are not compared, so this does not judge how the component looks.
    EXPECT_FALSE(scene.window().grabWindow().isNull());
    // Rendering can raise warnings of its own. When the check before the grab passes and this one
    // fails, the cause lies in the render and not in loading or layout.
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
}

// Combine pairs each row with false and true, so a new row in the table gives two more tests
// without any change here.
INSTANTIATE_TEST_SUITE_P(Kit, KitComponentLoads,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             // The row named QText gives QText_light for false and QText_dark for
                             // true. The suffix keeps the two runs of a row apart, as gtest
                             // demands unique names.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_dark" : "_light");
                         });

} // namespace
