#include "app/platform/text_scale.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

TEST(TextScale, DesktopFontResolutionOfGtk) {
    struct Case {
        const char* settings;
        double scale;
    };
    for (const Case& c : {
             Case{"[Settings]\ngtk-xft-dpi=147456\n", 1.5},
             Case{"[Settings]\ngtk-xft-dpi = 98304\ngtk-theme-name=Adwaita\n", 1.0},
             Case{"[Settings]\ngtk-theme-name=Adwaita\n", 0},
             Case{"[Settings]\n# gtk-xft-dpi=147456\n", 0},
             Case{"[Settings]\ngtk-xft-dpi=-1\n", 0},
             Case{"", 0},
         })
        EXPECT_DOUBLE_EQ(textScaleFromGtkSettings(c.settings), c.scale) << c.settings;
}

} // namespace
} // namespace quelbor
