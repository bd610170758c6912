#pragma once
// The peer's allowed address ranges: what may be sent to it, and which inner
// source addresses it may use.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrivon::wg {

struct Prefix {
    bool v6 = false;
    std::array<std::uint8_t, 16> addr{};
    int bits = 0;

    static std::optional<Prefix> parse(std::string_view text);
    bool contains(bool isV6, const std::uint8_t* a) const;
    std::string str() const;
    bool operator==(const Prefix&) const = default;
};

class AllowedIps {
public:
    void clear() { _list.clear(); }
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
