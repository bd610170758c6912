// The conversation's answer box as a user types into it: the field itself holds
// its character limit, whatever reaches it (keys or a paste).
#include "app/core/qml_scope.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"

#include "tests/support/qt_test.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace quelbor {
namespace {

QQuickItem* childNamed(QQuickItem* in, const QString& name) {
    for (QQuickItem* child : in->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* hit = childNamed(child, name))
            return hit;
    }
    return nullptr;
}

// The application's QML engine showing one document, 400 wide, in a window.
class ChatField : public ::testing::Test {
protected:
    void SetUp() override {
        attachScope(engine, *scope);
        kit::installKit(engine);
        QuelborApp::registerQmlTypes();
    }
    ~ChatField() override {
        if (root)
            root->setParentItem(nullptr);
    }
    void show(const char* qml, const char* url, int height) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(url));
        object.reset(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(object.get());
        window.resize(400, height);
        root->setParentItem(window.contentItem());
        window.show();
    }

    std::unique_ptr<ProviderScope> scope =
        test::appScope(SharedPreferences::inMemory(), "http://127.0.0.1:9", QJsonObject{});
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow window;
    QQuickItem* root = nullptr;
};

TEST_F(ChatField, HoldsItsLimitAgainstKeysAndPastes) {
    ASSERT_NO_FATAL_FAILURE(
        show("import QtQuick\nimport Quelbor.App\nChatInputStrip { width: 400; maximumLength: 5 }",
             "qrc:/chat_field_test.qml", 120));
    QQuickItem* strip = root;
    QQuickItem* field = childNamed(strip, "chatInput");
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    QSignalSpy edited(strip, SIGNAL(edited(QString)));

    for (const char c : std::string("abcdefg"))
        QTest::keyClick(&window, c);
    EXPECT_EQ(field->property("text").toString(), "abcde");
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last().at(0).toString(), "abcde");

    // A paste in the middle keeps what was there and as much of the paste as fits.
    field->setProperty("text", "ab");
    QMetaObject::invokeMethod(field, "insert", Q_ARG(int, 1), Q_ARG(QString, "XYZW"));
    EXPECT_EQ(field->property("text").toString(), "aXYZb");
    EXPECT_EQ(edited.last().at(0).toString(), "aXYZb");
}

// Tab leaves the field for the next control (and Shift+Tab for the one
// before), as in any chat box: it never types a tab into the text.
TEST_F(ChatField, TabLeavesTheFieldAndTypesNothing) {
    ASSERT_NO_FATAL_FAILURE(show("import QtQuick\nimport Quelbor.Kit\nimport Quelbor.App\n"
                                 "Column { width: 400\n"
                                 "  QButton { objectName: 'before'; label: 'a'; run: () => {} }\n"
                                 "  ChatInputStrip { width: 400; canSend: true; sendLabel: 'b' }\n"
                                 "  QButton { objectName: 'after'; label: 'c'; run: () => {} } }",
                                 "qrc:/chat_field_tab_test.qml", 260));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem* field = childNamed(root, "chatInput");
    QQuickItem* send = childNamed(root, "sendButton");
    ASSERT_TRUE(field && send);
    field->forceActiveFocus();
    QTest::keyClick(&window, 'h');
    QTest::keyClick(&window, 'i');
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(field->property("text").toString(), "hi");
    EXPECT_FALSE(field->hasActiveFocus()) << "Tab stayed in the field";
    EXPECT_TRUE(send->hasActiveFocus());

    field->forceActiveFocus();
    QTest::keyClick(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(field->property("text").toString(), "hi");
    EXPECT_TRUE(childNamed(root, "before")->hasActiveFocus());
}

} // namespace
} // namespace quelbor
