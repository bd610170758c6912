/*
 * Judges counters against a window that moves up with the highest one accepted: check only reads
 * the bits, while accept repeats that test, clears the blocks being entered and sets the counter's
 * bit.
 */
#include "kestrivon/wg/replay_window.h"

namespace kestrivon::wg {

bool ReplayWindow::check(std::uint64_t c) const {
    if (c >= limit)
        return false;
    if (!_any || c > _last)
        return true;
    // Cannot wrap, as c <= _last here. With _last at 1994, counter 11 is 1983 behind and goes on
    // to the bit test; 10 is 1984 behind and fails.
    if (_last - c >= size)
        return false;
    std::uint64_t block = (c / blockBits) % blocks;
    return !(_bits[block] >> (c % blockBits) & 1);
}

bool ReplayWindow::accept(std::uint64_t c) {
    if (!check(c))
        return false;
    if (!_any || c > _last) {
        std::uint64_t oldBlock = _any ? _last / blockBits : 0;
        std::uint64_t newBlock = c / blockBits;
        // Entered blocks still hold bits from the previous lap. Going from 63 to 128 gives 2, so
        // blocks 1 and 2 are cleared; 32 or more, or a first counter, clears the whole ring.
        std::uint64_t diff = _any ? newBlock - oldBlock : blocks;
        if (diff >= blocks) {
            _bits.fill(0);
        } else {
            for (std::uint64_t i = 1; i <= diff; ++i)
                _bits[(oldBlock + i) % blocks] = 0;
        }
        _last = c;
        _any = true;
    }
    _bits[(c / blockBits) % blocks] |= std::uint64_t{1} << (c % blockBits);
    return true;
}

} // namespace kestrivon::wg
