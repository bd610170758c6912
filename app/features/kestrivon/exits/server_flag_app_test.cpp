// ServerFlag: the box's shape, and the flag or the code by the drawn countries.
#include "app/core/qml_scope.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"

#include "tests/support/qt_test.h"
#include "tests/support/quick_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

// Walks one component through five country codes and checks that either the image or the code text
// shows, not both. The codes cover lower and upper case, two that have an icon file but no
// drawing, and one that is unknown.
TEST(ServerFlag, ImageOnlyForTheDrawnCountriesInABoxOneAndAHalfWide) {
    auto scope = test::appScope(SharedPreferences::inMemory(), "http://127.0.0.1:9");
    QQmlEngine engine;
    attachScope(engine, *scope);
    kit::installKit(engine);
    QuelborApp::registerQmlTypes();
    QQmlComponent component(&engine, QUrl("qrc:/qt/qml/Quelbor/App/features/kestrivon/exits/ServerFlag.qml"));
    struct Case {
        const char* code;
        int height;
        bool image;
    };
    // ir and gb-eng have files in the icon set but are not drawn.
    for (const Case& c : {Case{"de", 28, true}, Case{"TR", 16, true}, Case{"ir", 28, false},
                          Case{"gb-eng", 24, false}, Case{"xx", 24, false}}) {
        // Each case gets an object of its own with both properties set at creation, so nothing
        // carries over from the case before.
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"code", c.code}, {"height", c.height}}));
        auto* flag = qobject_cast<QQuickItem*>(object.get());
        // Creation gives null when the QML does not load; the component's error string then says
        // why.
        ASSERT_TRUE(flag) << component.errorString().toStdString();
        // One and a half heights, rounded: 28 gives 42, 24 gives 36 and 16 gives 24.
        EXPECT_EQ(flag->implicitWidth(), qRound(1.5 * c.height)) << c.code;
        auto* image = test::findItem(flag, "flagImage");
        auto* code = test::findItem(flag, "flagCode");
        ASSERT_TRUE(image && code);
        EXPECT_EQ(image->isVisible(), c.image) << c.code;
        EXPECT_EQ(image->property("known").toBool(), c.image) << c.code;
        EXPECT_EQ(code->isVisible(), !c.image) << c.code;
        // The text is upper case even while it is hidden behind the image.
        EXPECT_EQ(code->property("text").toString(), QString(c.code).toUpper()) << c.code;
    }
}

} // namespace
} // namespace quelbor
