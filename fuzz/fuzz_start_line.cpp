// The start line and the configuration inside it.
#include <cstdint>
#include <string_view>

#include "kestrivon/config.h"
#include "kestrivon/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto start = kestrivon::decodeStart({reinterpret_cast<const char*>(data), size});
    if (start)
        (void)kestrivon::ParseConfig(start->Config);
    return 0;
}
