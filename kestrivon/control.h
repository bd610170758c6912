#pragma once
// The control task's loop: every line after the start line, in order, until
// the end of input; a last line without its line feed still applies.

#include <functional>

#include "kestrivon/os/stdio.h"
#include "kestrivon/protocol.h"

namespace kestrivon {

// Calls apply for every line that decodes; returns at the end of input.
void runControl(LineReader& in, const std::function<void(const ControlLine&)>& apply);

} // namespace kestrivon
