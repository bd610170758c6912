#include "kestrivon/control.h"

namespace kestrivon {

void runControl(LineReader& in, const std::function<void(const ControlLine&)>& apply) {
    for (;;) {
        std::string tail;
        auto line = in.readLine(&tail);
        if (!line) {
            if (auto c = decodeControl(tail))
                apply(*c);
            return;
        }
        if (auto c = decodeControl(*line))
            apply(*c);
    }
}

} // namespace kestrivon
