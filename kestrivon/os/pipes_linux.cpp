#include "kestrivon/os/pipes.h"

namespace kestrivon {

Result<bool> attachPipes(int, char**) {
    return false; // a child here inherits its pipes
}

} // namespace kestrivon
