#pragma once
// The peer's allowed address ranges: what may be sent to it, and which inner
// source addresses it may use.
#include <cstdint>
#include <span>
#include <vector>

#include "kestrivon/addr.h"

namespace kestrivon::wg {

class AllowedIps {
public:
    void clear() { _list.clear(); }
    // Keeps the network part of p (10.1.2.3/16 is 10.1.0.0/16); a repeat is ignored.
    void add(const Prefix& p);
    // The source (inbound) or destination (outbound) address of an IP packet.
    bool allowsSource(std::span<const std::uint8_t> packet) const;
    bool allowsDestination(std::span<const std::uint8_t> packet) const;
    const std::vector<Prefix>& list() const { return _list; }

private:
    bool allows(std::span<const std::uint8_t> packet, bool source) const;
    std::vector<Prefix> _list;
};

} // namespace kestrivon::wg
