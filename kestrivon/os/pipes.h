#pragma once
// The elevated helper on Windows talks over a named pipe pair instead of
// inherited standard handles: "--pipes IN OUT --server-pid N" opens them and
// makes them the handles that readStdin and writeStdout use, so the protocol
// is unchanged. Started through the consent prompt the helper has no standard
// handles at all, so nothing here goes through the C runtime's streams.
// Elsewhere there is nothing to do.

#include "kestrivon/error.h"

namespace kestrivon {

// The exit code when a pipe is served by a process other than the one named
// by --server-pid: nothing is written to such a pipe.
constexpr int pipesRefusedExit = 3;

// True when argv asked for pipes; an error when they could not be opened, or
// one with code ErrorCode::pipesRefused when another process serves them.
Result<bool> attachPipes(int argc, char** argv);

} // namespace kestrivon
