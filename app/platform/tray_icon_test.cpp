#include "app/platform/tray_icon.h"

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

} // namespace
} // namespace quelbor
