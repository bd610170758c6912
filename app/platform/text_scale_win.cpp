#include "app/platform/text_scale.h"

#include <cstdlib>

#include <windows.h>

namespace quelbor {

// Settings > Accessibility > Text size: 100 to 225 per cent.
double systemTextScale() {
    if (const char* env = std::getenv("QUELBOR_TEXT_SCALE")) {
        char* end = nullptr;
        const double v = std::strtod(env, &end);
        if (end != env && v > 0)
            return v;
    }
    DWORD percent = 0;
    DWORD size = sizeof percent;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Accessibility", L"TextScaleFactor",
                     RRF_RT_REG_DWORD, nullptr, &percent, &size) != ERROR_SUCCESS ||
        percent == 0)
        return 1;
    return percent / 100.0;
}

} // namespace quelbor
