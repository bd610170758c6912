#include "kestrivon/direct/ack_thin.h"

#include "kestrivon/direct/checksum.h"
#include "kestrivon/packet.h"

namespace kestrivon::direct {

bool pureAck(std::span<const std::uint8_t> p, std::uint32_t* ack, std::string* key) {
    std::size_t l4 = 0, total = 0, addrAt = 0, addrLen = 0;
    if (p.size() >= 20 && p[0] >> 4 == 4) {
        if (p[9] != protoTcp || (load16(&p[6]) & 0x3fff) != 0)
            return false;
        l4 = std::size_t(p[0] & 0x0f) * 4;
        total = load16(&p[2]);
        addrAt = 12, addrLen = 8;
    } else if (p.size() >= 40 && p[0] >> 4 == 6) {
        if (p[6] != protoTcp)
            return false;
        l4 = 40;
        total = 40 + std::size_t(load16(&p[4]));
        addrAt = 8, addrLen = 32;
    } else {
        return false;
    }
    if (l4 < 20 || total > p.size() || total < l4 + 20)
        return false;
    std::size_t header = std::size_t(p[l4 + 12] >> 4) * 4;
    if (header < 20 || l4 + header != total || (p[l4 + 13] & 0x3f) != 0x10)
        return false;
    *ack = load32(&p[l4 + 8]);
    key->assign(reinterpret_cast<const char*>(&p[addrAt]), addrLen);
    key->append(reinterpret_cast<const char*>(&p[l4]), 4); // both ports
    return true;
}

void AckThinner::add(std::span<const std::uint8_t> packet) {
    if (_count == _held.size())
        _held.emplace_back();
    Held& h = _held[_count];
    h.bytes.assign(packet.begin(), packet.end());
    h.dropped = false;
    std::uint32_t ack;
    std::string key;
    if (pureAck(packet, &ack, &key)) {
        auto [it, fresh] = _lastAck.try_emplace(std::move(key), _count);
        if (!fresh) {
            Held& before = _held[it->second];
            std::span<const std::uint8_t> b = before.bytes;
            std::size_t l4 = b[0] >> 4 == 4 ? std::size_t(b[0] & 0x0f) * 4 : 40;
            // Sequence space wraps: later means ahead by less than half of it.
            if (std::int32_t(ack - load32(&b[l4 + 8])) > 0)
                before.dropped = true;
            it->second = _count;
        }
    }
    ++_count;
}

void AckThinner::flush(const std::function<void(std::span<const std::uint8_t>)>& write) {
    std::size_t n = _count;
    _count = 0;
    _lastAck.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (!_held[i].dropped)
            write(_held[i].bytes);
    if (_held.size() > 256)
        _held.resize(256); // a burst's storage goes again
}

} // namespace kestrivon::direct
