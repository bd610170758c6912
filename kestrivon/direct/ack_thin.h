#pragma once
// The stack's packets towards the application, held while the loop works
// through one batch of incoming packets and written together at its end. A
// pure acknowledgement that a later one of the same connection overtakes
// (a higher acknowledgement number) is left out: it says nothing the later
// one does not, and every packet written to the adapter costs a system call
// and a pass through the application's stack. Duplicate acknowledgements
// (the same number again) all go out, so the sender's fast retransmit still
// sees them.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrivon::direct {

class AckThinner {
public:
    void add(std::span<const std::uint8_t> packet);
    // Writes what is held, in order, and empties the batch.
    void flush(const std::function<void(std::span<const std::uint8_t>)>& write);
    std::size_t held() const { return _count; }

private:
    struct Held {
        std::vector<std::uint8_t> bytes;
        bool dropped = false;
    };
    std::vector<Held> _held; // storage kept across batches
    std::size_t _count = 0;
    std::unordered_map<std::string, std::size_t> _lastAck; // connection → its last pure ACK in _held
};

// The acknowledgement number of a pure ACK (IPv4 or IPv6 TCP, no payload,
// flags ACK alone) and its connection key, or false.
bool pureAck(std::span<const std::uint8_t> packet, std::uint32_t* ack, std::string* key);

} // namespace kestrivon::direct
