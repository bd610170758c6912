#include "app/platform/tray_icon.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

// The tray pops the menu up on a right press; a menu set on the system's icon
// as well would open a second time on Windows.
TEST(SystemTrayIcon, TheMenuIsNotSetOnTheIcon) {
    auto icon = makeSystemTrayIcon();
    ASSERT_TRUE(icon->setContextMenu({{.id = 1, .key = "open", .label = "open"}}));
    ASSERT_NE(icon->systemIcon(), nullptr);
    EXPECT_EQ(icon->systemIcon()->contextMenu(), nullptr);
}

// The menu's Persian labels stand at its right, as in the rest of the application.
TEST(SystemTrayIcon, TheMenuReadsRightToLeft) {
    auto icon = makeSystemTrayIcon();
    ASSERT_TRUE(icon->setContextMenu({{.id = 1, .key = "open", .label = QStringLiteral("باز کردن پنجره")}}));
    icon->popUpContextMenu();
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
            menu = m;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->layoutDirection(), Qt::RightToLeft);
    menu->hide();
}

} // namespace
} // namespace quelbor
