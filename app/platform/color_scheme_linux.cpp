#include "app/platform/color_scheme.h"

namespace quelbor {

std::unique_ptr<ColorScheme> createSystemColorScheme(QObject* parent) {
    return std::make_unique<SettableColorScheme>(qEnvironmentVariable("QUELBOR_COLOR_SCHEME") != "light",
                                                 parent);
}

} // namespace quelbor
