#pragma once
// A virtual TUN device made of queues, handed to the WireGuard device instead
// of the adapter, so that the engine picks packet by packet what enters the
// tunnel and receives every packet that leaves it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrivon/error.h"

namespace kestrivon {

// The text of every Read/Write after Close.
inline constexpr const char* fileAlreadyClosed = "file already closed";

class ChanTUN {
public:
    // Receives each packet the tunnel hands to the device (a copy, owned by the
    // callee). Runs on the WireGuard device's threads; must not block long.
    using DeliverFunc = std::function<void(std::vector<std::uint8_t> packet)>;

    enum class Event { up };

    static constexpr std::size_t queueCapacity = 1024;

    // One "up" event is queued at creation.
    ChanTUN(int mtu, DeliverFunc deliver);
    ~ChanTUN(); // closes
    ChanTUN(const ChanTUN&) = delete;
    ChanTUN& operator=(const ChanTUN&) = delete;

    // Engine side (adapter reader thread): offers one packet for the tunnel
    // without waiting. False when the queue is full or the device is closed;
    // the caller then drops the packet.
    bool Send(std::vector<std::uint8_t> packet);
    // The same for a packet in the caller's buffer: copied into one the queue
    // reuses, so a steady flow allocates nothing.
    bool SendCopy(std::span<const std::uint8_t> packet);

    // WireGuard side: waits for a packet for the tunnel, or for Close (then
    // the error "file already closed"). Copies the queued packets, up to one a
    // buffer, each into buffers[i] from offset, cut to the room there, sets
    // sizes[i] and returns how many it took (at least 1). Without a buffer or a
    // size it returns 0 at once and leaves the queue as it is. Thread-safe; any
    // number of readers.
    Result<std::size_t> Read(std::span<const std::span<std::uint8_t>> buffers, std::span<std::size_t> sizes,
                             std::size_t offset);

    // WireGuard side: hands each buffer from offset on to Deliver (as a copy)
    // and returns the number of buffers. Errors: "file already closed" after
    // Close, "kestrivon: no deliver" without a deliver function.
    Result<std::size_t> Write(std::span<const std::span<const std::uint8_t>> buffers, std::size_t offset);

    int MTU() const { return _mtu; }
    static constexpr std::size_t readBatch = 64;
    int BatchSize() const { return int(readBatch); }
    std::string Name() const { return "kestrivon"; }

    // Waits for the next device event; none once the device is closed.
    std::optional<Event> NextEvent();

    // Once: wakes every waiting Read and NextEvent; later Send returns false.
    void Close();
    bool closed() const;

private:
    mutable std::mutex _mu;
    std::condition_variable _cv;
    std::deque<std::vector<std::uint8_t>> _out;
    std::vector<std::vector<std::uint8_t>> _spare; // read packets' buffers, for SendCopy
    std::optional<Event> _event;
    int _mtu;
    DeliverFunc _deliver;
    bool _closed = false;
};

} // namespace kestrivon
