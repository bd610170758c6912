// The compact bottom sheets as they open in a mirrored window: an opaque
// surface in every theme, and the premium notice's head row laid out beside
// its mark.
#include "app/core/qml_scope.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/app_theme.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"

#include "tests/support/qt_test.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quelbor {
namespace {

QQuickItem* findItem(QQuickItem* in, const std::function<bool(QQuickItem*)>& match) {
    for (QQuickItem* child : in->childItems()) {
        if (match(child))
            return child;
        if (QQuickItem* hit = findItem(child, match))
            return hit;
    }
    return nullptr;
}

QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

struct Theme {
    const char* name;
    kit::AppThemeData data;
};
const QList<Theme> sheetThemes() {
    return {{"desktop dark", desk::DeskTheme::darkTheme()},
            {"desktop light", desk::DeskTheme::lightTheme()},
            {"base dark", kit::AppTheme::darkTheme()}};
}

// Opens `sheet` (declared in `qml` under that id) in a mirrored window in
// each theme, and hands the window's content and the sheet's surface to
// `check`.
void openInEveryTheme(const char* qml,
                      const std::function<void(const Theme&, QQuickItem*, QQuickItem*)>& check) {
    for (const Theme& theme : sheetThemes()) {
        SCOPED_TRACE(theme.name);
        auto scope = test::appScope(SharedPreferences::inMemory(), "http://127.0.0.1:9", QJsonObject{});
        QQmlEngine engine;
        attachScope(engine, *scope);
        kit::installKit(
            engine,
            {.motionPolicy = nullptr, .haptics = nullptr, .colorScheme = nullptr, .theme = theme.data});
        QuelborApp::registerQmlTypes();
        QQuickWindow window;
        window.resize(560, 700);
        kit::mirrorWindow(engine, window);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Quelbor.App\nItem { anchors.fill: parent\n"
                                     "  property alias sheet: sheet\n") +
                              qml + " }",
                          QUrl("qrc:/bottom_sheet_test.qml"));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(object.get());
        root->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QObject* sheet = root->property("sheet").value<QObject*>();
        ASSERT_TRUE(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        ASSERT_TRUE(test::spinUntil([&] { return sheet->property("opened").toBool(); }));
        auto* surface =
            findItem(window.contentItem(), [](QQuickItem* i) { return i->objectName() == "sheetSurface"; });
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->property("color").value<QColor>().alpha(), 255);
        check(theme, window.contentItem(), surface);
        root->setParentItem(nullptr);
    }
}

TEST(BottomSheets, AreOpaqueAndThePremiumNameStandsBesideItsMark) {
    openInEveryTheme(
        "  PremiumNoticeSheet { id: sheet }", [](const Theme& theme, QQuickItem* content, QQuickItem*) {
            // Right to left: the mark at the right, the name's column 12 px to its
            // left (the label under the name stands for it; the name is empty here).
            auto* mark = findItem(content, [](QQuickItem* i) { return i->objectName() == "premiumMark"; });
            auto* label = findItem(content, [](QQuickItem* i) {
                return i->property("text").toString() == QStringLiteral("سرویس ویژه");
            });
            ASSERT_TRUE(mark && label);
            const QRectF m = sceneRect(mark);
            // The label row (lock glyph and text) is the label's parent.
            const QRectF row = sceneRect(label->parentItem());
            EXPECT_NEAR(m.left() - row.right(), 12, 1)
                << theme.name << ": mark at " << m.left() << ", row ends at " << row.right();
        });
}

// The billing sheets (top-up, payment tracker) stand on a sheet of their own:
// opaque as well, in every theme.
TEST(BottomSheets, TheBillingSheetIsOpaque) {
    openInEveryTheme("  BillingSheet { id: sheet; Item { width: 100; height: 120 } }",
                     [](const Theme&, QQuickItem*, QQuickItem* surface) {
                         // Nothing of the page shows through its square bottom either.
                         for (QQuickItem* part : surface->childItems()) {
                             if (part->width() == surface->width() && part->property("color").isValid()) {
                                 EXPECT_EQ(part->property("color").value<QColor>().alpha(), 255);
                             }
                         }
                     });
}

} // namespace
} // namespace quelbor
