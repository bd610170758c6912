#pragma once
// The helper's layer-3 adapter with its address and routes. Windows: a
// Wintun adapter and the IP helper; Linux: a TUN device and rtnetlink.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "kestrivon/addr.h"
#include "kestrivon/error.h"

namespace kestrivon {

class Adapter {
public:
    virtual ~Adapter() = default;

    // The adapter's LUID (on Linux its interface index).
    virtual std::uint64_t luid() const = 0;

    // Replaces every unicast address by exactly p, as written (not masked).
    virtual Error SetAddress(const Prefix& p) = 0;
    // An on-link route (next hop 0.0.0.0) for the masked prefix, metric 0.
    virtual Error AddRoute(const Prefix& masked) = 0;
    virtual Error DeleteRoute(const Prefix& masked) = 0;

    virtual int BatchSize() const = 0;
    // Waits for packets; fills up to buffers.size() of them with their sizes
    // and returns the count. An error of code tooManySegments means "read again";
    // any other error (also after Close) ends reading. Reader thread only.
    virtual Result<std::size_t> Read(std::span<std::vector<std::uint8_t>> buffers,
                                     std::span<std::size_t> sizes) = 0;
    // Writes one packet. Thread-safe.
    virtual Error Write(std::span<const std::uint8_t> packet) = 0;

    // Wakes a waiting Read and removes the adapter with its address and
    // routes. Once; thread-safe against Read and Write.
    virtual void Close() = 0;
};

// Creates the adapter with the given MTU.
Result<std::unique_ptr<Adapter>> CreateAdapter(std::string_view name, int mtu);

} // namespace kestrivon
