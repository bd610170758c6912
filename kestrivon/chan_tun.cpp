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

bool ChanTUN::SendCopy(std::span<const std::uint8_t> packet) {
    {
        std::lock_guard lock(_mu);
        if (_closed || _out.size() >= queueCapacity)
            return false;
        std::vector<std::uint8_t> buf;
        if (!_spare.empty()) {
            buf = std::move(_spare.back());
            _spare.pop_back();
        }
        buf.assign(packet.begin(), packet.end());
        _out.push_back(std::move(buf));
    }
    _cv.notify_one();
    return true;
}

Result<std::size_t> ChanTUN::Read(std::span<const std::span<std::uint8_t>> buffers,
                                  std::span<std::size_t> sizes, std::size_t offset) {
    std::size_t want = std::min(buffers.size(), sizes.size());
    std::unique_lock lock(_mu);
    // No room to put a packet in: take none, so that none is lost.
    if (want == 0) {
        if (_closed)
            return Error(ErrorCode::closed, fileAlreadyClosed);
        return std::size_t(0);
    }
    _cv.wait(lock, [&] { return _closed || !_out.empty(); });
    if (_closed)
        return Error(ErrorCode::closed, fileAlreadyClosed);
    // Copied under the lock: a memcpy a packet is cheaper than handing the
    // queue's buffers to another thread to free.
    std::size_t n = std::min(want, _out.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto& packet = _out.front();
        auto buf = buffers[i];
        std::size_t room = offset < buf.size() ? buf.size() - offset : 0;
        std::size_t len = std::min(room, packet.size());
        if (len)
            std::memcpy(buf.data() + offset, packet.data(), len);
        sizes[i] = len;
        if (_spare.size() < readBatch * 4)
            _spare.push_back(std::move(packet));
        _out.pop_front();
    }
    return n;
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
        _spare.clear();
    }
    _cv.notify_all();
}

bool ChanTUN::closed() const {
    std::lock_guard lock(_mu);
    return _closed;
}

} // namespace kestrivon
