#pragma once
// The userspace TCP/IP stack (lwIP) as the direct path uses it: one stack per
// process with one interface, whose packets pass the Translator in both
// directions. lwIP and every flow of every path run on one event loop (an
// Asio io_context on one thread of the Stack), so nothing in them takes a
// lock; other threads hand work over with post or runOnLoop. The last user's
// release stops the loop and joins its thread.

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kestrivon/direct/translator.h"

namespace kestrivon::direct {

using Clock = std::chrono::steady_clock;

class Stack {
public:
    // The process's stack, shared by the direct paths open at once: started
    // by the first, stopped (its loop thread joined) when the last reference
    // goes, which must not happen on the loop. Null with an error text when
    // it cannot start.
    static std::shared_ptr<Stack> acquire(std::string* error);
    ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    static const Addr& address4();
    static const Addr& address6();

    Translator& translator() { return _translator; }
    asio::io_context& io() { return _io; }
    bool onLoop() const { return std::this_thread::get_id() == _loopId; }
    // Runs fn on the loop and waits for it (at once when already there).
    void runOnLoop(const std::function<void()>& fn);

    // The rest only on the loop.
    void setMtu(int mtu);
    // A packet already rewritten by the translator.
    void input(std::span<const std::uint8_t> packet);

    // Where the stack's packets for flows of an owner go.
    using Sink = std::function<void(std::span<const std::uint8_t> packet)>;
    std::uint64_t addSink(Sink sink);
    void removeSink(std::uint64_t owner);

    void deliver(std::span<std::uint8_t> packet); // from the interface's output

    // Whether the loop runs (for tests).
    static bool running();

private:
    Stack();
    void tick();

    Translator _translator;
    std::unordered_map<std::uint64_t, Sink> _sinks;
    std::uint64_t _nextOwner = 1;
    asio::io_context _io{1};
    asio::steady_timer _timers{_io};
    std::thread::id _loopId;
    std::thread _loop; // last: started once everything above exists
};

} // namespace kestrivon::direct
