#include "app/platform/session_end.h"

namespace quelbor {

SessionEndPolicy::Steps SessionEndPolicy::queryEnd(bool connected) {
    Steps steps;
    if (connected && !_blocking && !_cleanedUp) {
        steps.createBlockReason = true;
        _blocking = true;
    }
    return steps;
}

SessionEndPolicy::Steps SessionEndPolicy::end(bool ending) {
    Steps steps;
    if (ending && !_cleanedUp) {
        steps.cleanUp = true;
        _cleanedUp = true;
    }
    if (_blocking) {
        steps.destroyBlockReason = true;
        _blocking = false;
    }
    return steps;
}

} // namespace quelbor
