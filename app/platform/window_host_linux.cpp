#include "app/platform/window_host.h"

namespace quelbor::detail {

// X11 and Wayland tell nothing of a finished interactive resize: the quiet-period
// debounce of QtWindowHost stands in.
std::unique_ptr<QObject> makeNativeMoveSizeWatcher(QtWindowHost*, QWindow*) {
    return nullptr;
}

} // namespace quelbor::detail
