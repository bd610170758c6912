/*
 * Fills the span in chunks of at most 1 MiB, because BCryptGenRandom takes a 32-bit length while
 * the span's size may be 64 bits wide.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "kestrivon/os/random.h"

namespace kestrivon {

bool randomBytes(std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
        ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - got, 1u << 20));
        if (BCryptGenRandom(nullptr, out.data() + got, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            return false;
        got += chunk;
    }
    return true;
}

} // namespace kestrivon
