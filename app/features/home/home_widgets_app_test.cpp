// The compact home's widgets in a window over the application's scope.
#include "app/core/qml_scope.h"
#include "app/features/home/home_controller.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"

#include "tests/support/qt_test.h"
#include "tests/support/quick_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

TEST(PingPill, FollowsEveryValueAndFadesOnlyAcrossSteps) {
    auto scope = test::appScope(SharedPreferences::inMemory(), "http://127.0.0.1:9");
    QQmlEngine engine;
    attachScope(engine, *scope);
    kit::installKit(engine);
    QuelborApp::registerQmlTypes();
    QQmlComponent component(&engine, QUrl("qrc:/qt/qml/Quelbor/App/features/home/widgets/PingPill.qml"));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{"hasLatency", true}, {"milliseconds", 42}, {"width", 300}}));
    auto* pill = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(pill) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(300, 100);
    pill->setParentItem(window.contentItem());
    window.show();
    auto* text = test::findItem(pill, "pingPillText");
    auto* box = test::findItem(pill, "pingPill");
    ASSERT_TRUE(text && box);
    auto shows = [&](int ms) {
        return test::spinUntil(
            [&] {
                return text->property("text").toString() == home::pingText(ms) && box->opacity() == 1.0 &&
                       box->property("tone").toString() == home::pingTone(ms);
            },
            2s);
    };
    EXPECT_TRUE(shows(42));
    // Each change is shown: within a step at once, across one after the fade.
    for (int ms : {57, 58, 59, 180, 184, 320, 321}) {
        pill->setProperty("milliseconds", ms);
        EXPECT_TRUE(shows(ms)) << ms << " shows " << text->property("text").toString().toStdString();
    }
    // Within a step nothing fades.
    pill->setProperty("milliseconds", 325);
    test::spinFor(20ms);
    EXPECT_EQ(box->opacity(), 1.0);
    EXPECT_EQ(text->property("text").toString(), home::pingText(325));
}

} // namespace
} // namespace quelbor
