// Control lines as they arrive: through the line reader (with a small bound,
// so overlong lines are reached) in pieces of varying size.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kestrivon/control.h"
#include "kestrivon/os/stdio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    kestrivon::LineReader in(
        [&](char* buf, std::size_t n) -> kestrivon::Result<std::size_t> {
            std::size_t k = std::min({n, size - at, std::size_t(at % 97 + 1)});
            std::memcpy(buf, data + at, k);
            at += k;
            return k;
        },
        512);
    kestrivon::runControl(in, [](const kestrivon::ControlLine& c) {
        (void)kestrivon::exeNames(c.Apps.value_or(std::vector<std::string>{}));
    });
    return 0;
}
