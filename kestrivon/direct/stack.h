#pragma once
// The userspace TCP/IP stack (lwIP) as the direct path uses it: one stack per
// process with one interface, whose packets pass the Translator in both
// directions. Stack-side endpoints are blocking connections for the relays.
// lwIP runs on the caller's threads under one lock; its timers run on a
// thread of the Stack, which the last user's release stops and joins.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kestrivon/direct/translator.h"

namespace kestrivon::direct {

using Clock = std::chrono::steady_clock;

// One side of a TCP relay.
class Conn {
public:
    virtual ~Conn() = default;
    // Bytes read into buf; 0 at the end of the stream, -1 on an error or close.
    virtual long read(std::uint8_t* buf, std::size_t cap) = 0;
    // Writes everything; false on an error or close.
    virtual bool write(const std::uint8_t* data, std::size_t len) = 0;
    virtual void closeWrite() = 0; // half-close: no more writes, reads go on
    virtual void close() = 0;      // ends both directions; wakes blocked calls
};

class StackTcp;
class StackUdp;

// Waits for the one connection that a held SYN opens on a mapped port.
class TcpAccept {
public:
    virtual ~TcpAccept() = default;
    // The established connection, or null at the deadline or on cancel.
    virtual std::shared_ptr<Conn> wait(Clock::time_point deadline, const std::atomic<bool>& cancelled) = 0;
    virtual void cancel() = 0; // wakes wait
};

// A UDP endpoint of the stack bound to a flow's mapped port, talking to the
// application's address and port.
class UdpEndpoint {
public:
    virtual ~UdpEndpoint() = default;
    // One datagram; false at the deadline, on close or cancel.
    virtual bool read(std::vector<std::uint8_t>& out, Clock::time_point deadline) = 0;
    virtual bool write(std::span<const std::uint8_t> datagram) = 0;
    virtual void close() = 0;
};

class Stack {
public:
    // The process's stack, shared by the direct paths open at once: started
    // by the first, stopped (its timer thread joined) when the last reference
    // goes. Null with an error text when it cannot start.
    static std::shared_ptr<Stack> acquire(std::string* error);
    ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    static const IpBytes& address4();
    static const IpBytes& address6();

    Translator& translator() { return _translator; }
    void setMtu(int mtu);

    // A packet already rewritten by the translator.
    void input(std::span<const std::uint8_t> packet);

    // Where the stack's packets for flows of an owner go (called with the
    // stack's lock held: must not block).
    using Sink = std::function<void(std::span<const std::uint8_t> packet)>;
    std::uint64_t addSink(Sink sink);
    void removeSink(std::uint64_t owner);

    // A listener on (stack address, port) for exactly one connection.
    std::unique_ptr<TcpAccept> listen(std::uint8_t family, std::uint16_t port, std::string* error);
    // A UDP endpoint on (stack address, port) towards peer:peerPort.
    std::shared_ptr<UdpEndpoint> udp(std::uint16_t port, const IpBytes& peer, std::uint16_t peerPort,
                                     std::string* error);

    void deliver(std::span<std::uint8_t> packet); // from the interface's output

    // Whether the timer thread runs (for tests).
    static bool running();

private:
    Stack();
    void runTimers();

    Translator _translator;
    std::mutex _sinkMu;
    std::unordered_map<std::uint64_t, Sink> _sinks;
    std::uint64_t _nextOwner = 1;
    std::mutex _stopMu;
    std::condition_variable _stopCv;
    bool _stop = false;
    std::thread _timers; // last: started once everything above exists
};

} // namespace kestrivon::direct
