#include "app/platform/text_scale.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace quelbor {

double textScaleFromGtkSettings(const char* text) {
    // gtk-xft-dpi is in 1024ths of a dot per inch; 96 dpi is the unscaled size.
    const char* key = "gtk-xft-dpi";
    for (const char* p = std::strstr(text, key); p; p = std::strstr(p + 1, key)) {
        const bool lineStart = p == text || p[-1] == '\n';
        const char* q = p + std::strlen(key);
        while (*q == ' ' || *q == '\t')
            ++q;
        if (!lineStart || *q != '=')
            continue;
        char* end = nullptr;
        const double value = std::strtod(q + 1, &end);
        if (end != q + 1 && value > 0)
            return value / 1024.0 / 96.0;
    }
    return 0;
}

} // namespace quelbor
