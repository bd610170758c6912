/*
 * Stands in for the WireGuard device and the direct path in tests, keeping a copy of the packets
 * handed to them. A thread drains the ChanTUN into a list while the test can send packets the
 * other way. Both lists are guarded by a mutex and signalled by a condition variable, so tests
 * wait for a number of packets instead of sleeping.
 */
#pragma once
// A fake tunnel link and direct path for the engine's tests: the link drains
// the ChanTUN like the WireGuard device would and records what it read.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "kestrivon/direct.h"
#include "kestrivon/link.h"

namespace kestrivon::test {

class FakeLink final : public Link {
public:
    explicit FakeLink(ChanTUN& tun)
        : _tun(tun) {
        _reader = std::thread([this] {
            // Room for the largest IPv4 packet. bufs views this same memory, so buf must not be
            // resized; sizes[0] says how much of it a Read filled.
            std::vector<std::uint8_t> buf(65535);
            std::span<std::uint8_t> bufs[] = {buf};
            std::size_t sizes[1];
            while (_tun.Read(bufs, sizes, 0)) {
                std::lock_guard lock(_mu);
                _sent.emplace_back(buf.begin(), buf.begin() + std::ptrdiff_t(sizes[0]));
                _cv.notify_all();
            }
        });
    }
    // Closing the ChanTUN is what ends the reader's loop, so it has to come before the join. The
    // ChanTUN must therefore outlive this object.
    ~FakeLink() override {
        _tun.Close();
        if (_reader.joinable())
            _reader.join();
    }

    std::int64_t LastHandshake() override { return handshake.load(); }
    // Records the call and leaves the reader running; the destructor stops it.
    void Close() override { closed = true; }

    // Hands a packet to the engine as if it came out of the tunnel.
    void deliver(const std::vector<std::uint8_t>& p) {
        std::span<const std::uint8_t> bufs[] = {p};
        (void)_tun.Write(bufs, 0);
    }

    // n counts packets since construction, not since the last wait. False means the time ran out.
    bool waitSent(std::size_t n, std::chrono::milliseconds within = std::chrono::seconds(5)) {
        std::unique_lock lock(_mu);
        return _cv.wait_for(lock, within, [&] { return _sent.size() >= n; });
    }
    std::vector<std::vector<std::uint8_t>> sent() {
        std::lock_guard lock(_mu);
        return _sent;
    }

    std::atomic<std::int64_t> handshake{0};
    std::atomic<bool> closed{false};

private:
    ChanTUN& _tun;
    std::mutex _mu;
    std::condition_variable _cv;
    std::vector<std::vector<std::uint8_t>> _sent;
    std::thread _reader;
};

class FakeDirect final : public DirectPath {
public:
    void Inject(std::span<const std::uint8_t> p) override {
        std::lock_guard lock(_mu);
        _injected.emplace_back(p.begin(), p.end());
        _cv.notify_all();
    }
    void Close() override {
        // Set before onClose runs, so the callback can already see it.
        closed = true;
        if (onClose)
            onClose();
    }

    bool waitInjected(std::size_t n, std::chrono::milliseconds within = std::chrono::seconds(5)) {
        std::unique_lock lock(_mu);
        return _cv.wait_for(lock, within, [&] { return _injected.size() >= n; });
    }
    std::vector<std::vector<std::uint8_t>> injected() {
        std::lock_guard lock(_mu);
        return _injected;
    }

    std::atomic<bool> closed{false};
    std::function<void()> onClose; // outlives the path, unlike closed
    DirectOptions options;

private:
    std::mutex _mu;
    std::condition_variable _cv;
    std::vector<std::vector<std::uint8_t>> _injected;
};

} // namespace kestrivon::test
