#include "kestrivon/chan_tun.h"

#include <algorithm>
#include <cstring>

namespace kestrivon {

ChanTUN::ChanTUN(int mtu, DeliverFunc deliver)
    : _event(Event::up)
    , _mtu(mtu)
    , _deliver(std::move(deliver)) {}

ChanTUN::~ChanTUN() {
    Close();
}

bool ChanTUN::Send(std::vector<std::uint8_t> packet) {
    {
        std::lock_guard lock(_mu);
        if (_closed || _out.size() >= queueCapacity)
            return false;
        _out.push_back(std::move(packet));
    }
    _cv.notify_one();
    return true;
}

Result<std::size_t> ChanTUN::Read(std::span<const std::span<std::uint8_t>> buffers,
                                  std::span<std::size_t> sizes, std::size_t offset) {
    std::vector<std::uint8_t> packet;
    {
        std::unique_lock lock(_mu);
        // No room to put a packet in: take none, so that none is lost.
        if (buffers.empty() || sizes.empty()) {
            if (_closed)
                return Error(ErrorCode::closed, fileAlreadyClosed);
            return std::size_t(0);
        }
        _cv.wait(lock, [&] { return _closed || !_out.empty(); });
        if (_closed)
            return Error(ErrorCode::closed, fileAlreadyClosed);
        packet = std::move(_out.front());
        _out.pop_front();
    }
    auto buf = buffers[0];
    std::size_t room = offset < buf.size() ? buf.size() - offset : 0;
    std::size_t n = std::min(room, packet.size());
    if (n)
        std::memcpy(buf.data() + offset, packet.data(), n);
    sizes[0] = n;
    return std::size_t(1);
}

Result<std::size_t> ChanTUN::Write(std::span<const std::span<const std::uint8_t>> buffers,
                                   std::size_t offset) {
    {
        std::lock_guard lock(_mu);
        if (_closed)
            return Error(ErrorCode::closed, fileAlreadyClosed);
    }
    if (!_deliver)
        return Error("kestrivon: no deliver");
    for (auto b : buffers) {
        std::vector<std::uint8_t> copy;
        if (offset < b.size())
            copy.assign(b.begin() + std::ptrdiff_t(offset), b.end());
        _deliver(std::move(copy));
    }
    return buffers.size();
}

std::optional<ChanTUN::Event> ChanTUN::NextEvent() {
    std::unique_lock lock(_mu);
    _cv.wait(lock, [&] { return _closed || _event.has_value(); });
    if (_closed)
        return std::nullopt;
    auto e = _event;
    _event.reset();
    return e;
}

void ChanTUN::Close() {
    {
        std::lock_guard lock(_mu);
        if (_closed)
            return;
        _closed = true;
        _out.clear();
    }
    _cv.notify_all();
}

bool ChanTUN::closed() const {
    std::lock_guard lock(_mu);
    return _closed;
}

} // namespace kestrivon
