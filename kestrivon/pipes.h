#pragma once
// The elevated helper on Windows talks over a named pipe pair instead of
// inherited standard handles: "--pipes IN OUT" makes them its standard input
// and output, so the protocol is unchanged. Elsewhere there is nothing to do.

#include "kestrivon/error.h"

namespace kestrivon {

// True when argv asked for pipes; an error when they could not be opened.
Result<bool> attachPipes(int argc, char** argv);

} // namespace kestrivon
