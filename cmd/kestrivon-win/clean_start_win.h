#pragma once

namespace kestrivon {

// The exit code when the program was not started (not a system program, or
// the start failed); below 256, so that Wine passes it on whole.
constexpr int cleanStartRefused = 126;

// Starts the program named after "clean-start" on this process's command line
// with the machine's environment, waits for it and returns its exit code.
int cleanStart();

} // namespace kestrivon
