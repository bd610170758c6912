#include "kestrivon/control.h"

namespace kestrivon {

void runControl(LineReader& in, const std::function<void(const ControlLine&)>& apply) {
    for (;;) {
        SecretText tail;
        auto line = in.readLine(&tail);
        if (!line && line.error().code() == ErrorCode::lineTooLong)
            continue; // a bad line: nothing of it applies
        if (!line) {
            if (auto c = decodeControl(tail.view()))
                apply(*c);
            return;
        }
        if (auto c = decodeControl(line->view()))
            apply(*c);
    }
}

} // namespace kestrivon
