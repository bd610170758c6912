#pragma once

namespace kestrivon {

// The exit code when the program was not started (not a system program, or
// the start failed).
constexpr int cleanStartRefused = 9009;

// Starts the program named after "clean-start" on this process's command line
// with the machine's environment, waits for it and returns its exit code.
int cleanStart();

} // namespace kestrivon
