#include "app/features/kestrivon/helper/windows_kestrivon.h"

namespace quelbor {

// Here the helper is a child; it needs CAP_NET_ADMIN for its adapter and
// routes, which the run command grants to the built file.
std::unique_ptr<HelperLink> makeHelperLink() {
    return makeChildHelperLink();
}

} // namespace quelbor
