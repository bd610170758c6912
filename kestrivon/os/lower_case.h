#pragma once
// One lower-casing of executable names for both sides of a match: the
// chosen applications and profile names on one side, the owners of flows on
// the other. Unicode-aware, so a name with non-ASCII capitals matches.

#include <string>
#include <string_view>

namespace kestrivon {

// The UTF-8 name in lower case (the system's mapping on Windows, the C.UTF-8
// locale's on Linux). Bytes that are not valid UTF-8 keep their value, ASCII
// letters among them still lowered.
std::string lowerName(std::string_view utf8);

} // namespace kestrivon
