#pragma once
// Sliding anti-replay window over 64-bit message counters: a ring of bit
// blocks, so moving the window forward costs one cleared block per 64 counters.
#include <array>
#include <cstdint>

namespace kestrivon::wg {

class ReplayWindow {
public:
    static constexpr int blockBits = 64;
    static constexpr int blocks = 32;
    // Counters this far behind the newest one are still accepted once.
    static constexpr std::uint64_t size = (blocks - 1) * blockBits;
    // No counter at or beyond this is ever accepted (the protocol's reject limit).
    static constexpr std::uint64_t limit = ~std::uint64_t{0} - (std::uint64_t{1} << 13);

    // True when the counter may be taken: new, and not too far behind. Does not
    // record it (check before decrypting, accept after).
    bool check(std::uint64_t counter) const;
    // Records the counter; false when it was a replay or is out of the window.
    bool accept(std::uint64_t counter);
    void reset() {
        _bits.fill(0);
        _last = 0;
        _any = false;
    }

private:
    std::array<std::uint64_t, blocks> _bits{};
    std::uint64_t _last = 0;
    bool _any = false;
};

} // namespace kestrivon::wg
