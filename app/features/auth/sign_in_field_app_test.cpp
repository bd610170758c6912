// The entry forms' password field as a user meets it: its eye button is named
// for assistive tools and shows that name as a tooltip under the pointer.
#include "app/core/qml_scope.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"

#include "tests/support/qt_test.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace quelbor {
namespace {

QQuickItem* named(QQuickItem* in, const QString& name) {
    for (QQuickItem* child : in->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* hit = named(child, name))
            return hit;
    }
    return nullptr;
}

TEST(SignInField, ThePasswordEyeHasANameAndATooltip) {
    auto scope = test::appScope(SharedPreferences::inMemory(), "http://127.0.0.1:9", QJsonObject{});
    QQmlEngine engine;
    attachScope(engine, *scope);
    kit::installKit(engine);
    QuelborApp::registerQmlTypes();
    QQuickWindow window;
    window.resize(400, 200);
    kit::mirrorWindow(engine, window);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quelbor.App\n"
                      "SignInField { objectName: \"pw\"; y: 40; width: 360; label: \"x\"; password: true }",
                      QUrl("qrc:/sign_in_field_test.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* field = qobject_cast<QQuickItem*>(object.get());
    field->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem* eye = named(field, "pwEye");
    ASSERT_TRUE(eye);

    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(eye);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    EXPECT_EQ(a11y->text(QAccessible::Name).toStdString(), "نمایش رمز");

    const QPoint centre = eye->mapToScene(QPointF(eye->width() / 2, eye->height() / 2)).toPoint();
    QTest::mouseMove(&window, centre);
    QObject* tip = field->findChild<QObject*>("pwEyeTip");
    ASSERT_TRUE(tip) << "the eye has no tooltip";
    ASSERT_TRUE(test::spinUntil([&] { return tip->property("opened").toBool(); }))
        << "no tooltip under the pointer";
    EXPECT_EQ(tip->property("text").toString().toStdString(), "نمایش رمز");
    // A box round its text, inside the window (the eye sits by its edge).
    auto* box = qvariant_cast<QQuickItem*>(tip->property("contentItem"))->parentItem();
    ASSERT_TRUE(box);
    const QRectF r = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    const qreal textWidth = qvariant_cast<QQuickItem*>(tip->property("contentItem"))->implicitWidth();
    EXPECT_GE(r.width(), textWidth + 16) << r.width();
    EXPECT_GE(r.left(), 8) << r.left();
    EXPECT_LE(r.right(), window.width() - 8) << r.right();

    QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
    EXPECT_EQ(a11y->text(QAccessible::Name).toStdString(), "پنهان‌کردن رمز");
    EXPECT_EQ(field->property("obscured").toBool(), false);
    field->setParentItem(nullptr);
}

} // namespace
} // namespace quelbor
