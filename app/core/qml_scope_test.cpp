// QML singletons read from the scope are held for the engine's life: nothing
// the scope does while the engine lives can leave a singleton dangling.
#include "app/core/qml_scope.h"

#include "tests/support/qt_test.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <memory>

namespace quelbor {
namespace {

// A provided singleton is never default-constructible (QML would make its own).
class Named : public QObject {
public:
    explicit Named(const QString& name) { setObjectName(name); }
};

const Provider<QObject> sourceProvider{"sourceProvider", [](ProviderScope&) {
                                           auto o = std::make_shared<QObject>();
                                           o->setObjectName("source");
                                           return o;
                                       }};
// Built from the source, as a controller is built from what it reads.
const Provider<Named> viewProvider{"viewProvider", [](ProviderScope& scope) {
                                       return std::make_shared<Named>(
                                           "view of " + scope.read(sourceProvider).objectName());
                                   }};

TEST(QmlScope, ASingletonIsHeldWhileItsEngineLives) {
    // As a declared singleton's create() does.
    qmlRegisterSingletonType<Named>(
        "Quelbor.ScopeTest", 1, 0, "HeldView",
        [](QQmlEngine* engine, QJSEngine*) { return singletonFromScope(engine, viewProvider); });
    ProviderScope scope;
    {
        QQmlEngine engine;
        attachScope(engine, scope);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml\nimport Quelbor.ScopeTest\nQtObject { property string seen: HeldView.objectName }",
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        EXPECT_EQ(root->property("seen").toString(), "view of source");
        QObject* shown = scope.get(viewProvider).get();

        // An unrelated change that reaches the singleton's provider is refused.
        EXPECT_TRUE(scope.held(viewProvider));
        EXPECT_THROW(scope.invalidate(sourceProvider), std::logic_error);
        EXPECT_EQ(scope.get(viewProvider).get(), shown);
        root.reset();
    }
    // The engine is gone, and its hold with it.
    EXPECT_FALSE(scope.held(viewProvider));
    scope.invalidate(sourceProvider);
    EXPECT_FALSE(scope.contains(viewProvider));
}

} // namespace
} // namespace quelbor
