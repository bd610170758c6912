// Every kit component loads, lays out and renders without a single QML warning,
// in both palettes.
#include "app/ui_kit/kit_test_support.h"

#include <gtest/gtest.h>

using quelbor::kit::test::KitScene;

namespace {

struct Case {
    const char* name;
    const char* body;  // the component as written by a screen
};

const Case kCases[] = {
    {"QText", "QText { text: \"سلام\" }"},
    {"QSpinner", "QSpinner {}"},
    {"QPressable", "QPressable { tap: () => {}; Rectangle { implicitWidth: 40; implicitHeight: 40 } }"},
    {"QCard", "QCard { width: 300; QText { text: \"کارت\" } }"},
    {"QCardFlat", "QCard { raised: false; highlighted: true; tap: () => {}; QText { text: \"کارت\" } }"},
    {"QChip", "QChip { label: \"فعال\"; icon: \"check\" }"},
    {"QChevron", "QChevron { size: 20 }"},
    {"QSection", "QSection { width: 300; title: \"عنوان\"; subtitle: \"زیرعنوان\"; trailing: QChip { label: \"۲\" } }"},
    {"BrandMark", "BrandMark { size: 56 }"},
    {"QButtonFilled", "QButton { label: \"ادامه\"; run: () => {} }"},
    {"QButtonOutlined", "QButton { label: \"تلاش دوباره\"; variant: \"outlined\"; expand: false; busy: true; run: () => {} }"},
    {"QButtonText", "QButton { label: \"انصراف\"; variant: \"text\"; icon.name: \"refresh\" }"},
    {"QGlyph", "Row { Repeater { model: [\"error\",\"warning\",\"info\",\"check\",\"check-filled\",\"cloud-off\",\"refresh\",\"chevron-right\",\"inbox\",\"close\",\"search\",\"lock\"]; QGlyph { required property string modelData; name: modelData } } }"},
};

class KitComponentLoads : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(KitComponentLoads, withoutWarnings) {
    const auto& [c, dark] = GetParam();
    KitScene scene;
    scene.context().setTheme(dark ? quelbor::kit::AppTheme::darkTheme() : quelbor::kit::AppTheme::lightTheme());
    const QString doc = QStringLiteral("import QtQuick\nimport Quelbor.Kit\nItem { width: 480; height: 800\n%1\n}")
                            .arg(QString::fromUtf8(c.body));
    QQuickItem* root = scene.load(doc);
    ASSERT_NE(root, nullptr) << scene.warnings().join('\n').toStdString();
    scene.settle(80);
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
    EXPECT_FALSE(scene.window().grabWindow().isNull());
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kit, KitComponentLoads, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_dark" : "_light");
                         });

}  // namespace
