/*
 * Drives the tunnel protocol in _core from three threads: one takes datagrams from the sockets,
 * one reads inner packets from the ChanTUN, one runs the core's timers. _mu guards the core and
 * the current sockets. While a batch from a socket or the ChanTUN is handled, _outbox points at
 * that thread's own Outbox, where sendDatagram() and deliver() queue copies; flush() sends them
 * after the lock is released, so its system calls do not hold up the other threads. up() binds and
 * starts the threads once, and close() ends the device for good.
 */
#include "kestrivon/wg/device.h"

#include "kestrivon/wg/udp_io.h"

#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kestrivon::wg {

namespace {

// Datagrams taken from a socket, and inner packets from the ChanTUN, per
// wake-up: one lock and one or two system calls for the lot.
constexpr std::size_t receiveBatch = 32;
constexpr std::size_t maxDatagram = 65536;

// Room the kernel writes into only as far as each datagram goes, so the
// untouched part of a slot costs no memory.
std::unique_ptr<std::uint8_t[]> rawBuffer(std::size_t n) {
    // Plain new leaves the bytes unset, where make_unique would zero them and so touch every page:
    // 32 slots of 65536 bytes are 2 MiB for each socket.
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n]);
}

// n counts the entries in use and bufs may be longer: flush() resets just the count, so vectors
// past n keep their memory and later batches reuse it.
void putCopy(std::vector<std::vector<std::uint8_t>>& bufs, std::size_t& n, ByteView data) {
    if (n == bufs.size())
        bufs.emplace_back();
    bufs[n++].assign(data.begin(), data.end());
}

} // namespace

// Shared by the device, a pending receive handler and a batch being sent. The slots point into
// mem, 65536 bytes apart, so mem must not be replaced while they are in use.
struct Device::Socket {
    explicit Socket(asio::io_context& io)
        : s(io) {}
    asio::ip::udp::socket s;
    std::unique_ptr<std::uint8_t[]> mem;
    std::vector<InDatagram> slots;
};

Device::Device(ChanTUN& tun, const Clock& clock, LogFunc errorLog, LogFunc verboseLog)
    : _tun(tun)
    , _clock(clock)
    , _errorLog(std::move(errorLog))
    , _verboseLog(std::move(verboseLog))
    , _core(clock, *this) {
    _core.setMtu(tun.MTU() > 0 ? static_cast<std::size_t>(tun.MTU()) : 1420);
}

Device::~Device() {
    close();
}

void Device::logError(std::string_view msg) {
    if (_errorLog)
        _errorLog(msg);
}

void Device::error(const std::string& message) {
    logError(message);
}

void Device::debug(const char* message) {
    if (_verboseLog)
        _verboseLog(message);
}

void Device::sendDatagram(ByteView d, const Endpoint& to) {
    if (_outbox) {
        // The bytes are copied since flush() sends them after this call has returned. With no
        // outbox set, as during a timer tick, the datagram goes out at once with _mu held.
        putCopy(_outbox->datagrams, _outbox->nDatagrams, d);
        if (_outbox->to.size() < _outbox->nDatagrams)
            _outbox->to.resize(_outbox->nDatagrams);
        _outbox->to[_outbox->nDatagrams - 1] = to;
        return;
    }
    Socket* s = to.address().is_v4() ? _v4.get() : _v6.get();
    if (!s)
        return;
    std::string why;
    OutDatagram one{d, &to};
    if (!sendBatch(static_cast<SocketHandle>(s->s.native_handle()), std::span(&one, 1), why))
        sendFailed(why);
}

void Device::sendFailed(const std::string& why) {
    // At most one line a second: a dead route would otherwise flood the log.
    auto sec = std::chrono::duration_cast<std::chrono::seconds>(_clock.now()).count();
    // The exchange stores and compares in one step, since flush() gets here without _mu on more
    // than one thread. Of failures at 12.1 s and 12.9 s just the first is logged; one at 13.0 s is
    // logged again.
    if (_lastSendErrorLog.exchange(sec) != sec)
        logError("failed to send a datagram: " + why);
}

void Device::deliver(ByteView packet) {
    if (_outbox) {
        putCopy(_outbox->packets, _outbox->nPackets, packet);
        return;
    }
    std::span<const std::uint8_t> one[1] = {packet};
    (void)_tun.Write(one, 0); // fails only once the device is closed
}

// Call with _mu held, and set _outbox back to nullptr before letting it go, or another thread's
// output would land in this batch. The copied socket pointers let flush() send even after
// closeSockets() has emptied _v4 and _v6.
void Device::beginBatch(Outbox& out) {
    out.v4 = _v4;
    out.v6 = _v6;
    _outbox = &out;
}

void Device::flush(Outbox& out) {
    if (out.nPackets) {
        std::vector<std::span<const std::uint8_t>> spans(out.packets.begin(),
                                                         out.packets.begin() + std::ptrdiff_t(out.nPackets));
        (void)_tun.Write(spans, 0); // fails only once the device is closed
    }
    if (out.nDatagrams) {
        std::vector<OutDatagram> v4, v6;
        for (std::size_t i = 0; i < out.nDatagrams; ++i)
            (out.to[i].address().is_v4() ? v4 : v6).push_back({out.datagrams[i], &out.to[i]});
        std::string why;
        for (auto [sock, batch] : {std::pair{out.v4.get(), &v4}, std::pair{out.v6.get(), &v6}})
            if (sock && !batch->empty() &&
                !sendBatch(static_cast<SocketHandle>(sock->s.native_handle()), *batch, why))
                sendFailed(why);
    }
    out.nPackets = out.nDatagrams = 0;
    out.v4.reset();
    out.v6.reset();
}

Error Device::bind(std::uint16_t want) {
    using asio::ip::udp;
    // Both families on one port; with port 0 retry a few ephemeral ports until
    // IPv6 can share the one IPv4 got.
    for (int attempt = 0; attempt < 5; ++attempt) {
        asio::error_code ec;
        auto v4 = std::make_shared<Socket>(_io);
        v4->s.open(udp::v4(), ec);
        if (!ec)
            v4->s.bind(udp::endpoint(udp::v4(), want), ec);
        if (ec)
            v4.reset();
        std::uint16_t port = want;
        if (v4 && port == 0) {
            auto le = v4->s.local_endpoint(ec);
            if (ec)
                return Error("kestrivon: cannot bind the tunnel's UDP port: " + ec.message());
            port = le.port();
        }
        auto v6 = std::make_shared<Socket>(_io);
        asio::error_code ec6;
        v6->s.open(udp::v6(), ec6);
        // A dual-stack socket would also claim the port for IPv4, which v4 already holds, and its
        // bind could fail.
        if (!ec6)
            v6->s.set_option(asio::ip::v6_only(true), ec6);
        if (!ec6)
            v6->s.bind(udp::endpoint(udp::v6(), port), ec6);
        if (!ec6 && port == 0) {
            auto le = v6->s.local_endpoint(ec6);
            if (!ec6)
                port = le.port();
        }
        if (ec6)
            v6.reset();
        // If the kernel gave IPv4 port 40000 and IPv6 finds it taken, both sockets are dropped and
        // another port is tried. With a fixed port there is no retry: the device runs on IPv4
        // alone.
        if (ec6 == asio::error::address_in_use && want == 0 && v4)
            continue;
        if (!v4 && !v6)
            return Error("kestrivon: cannot bind the tunnel's UDP port: " + ec.message());
        _v4 = std::move(v4);
        _v6 = std::move(v6);
        for (auto& s : {_v4, _v6}) {
            if (!s)
                continue;
            widenBuffers(static_cast<SocketHandle>(s->s.native_handle()));
            s->mem = rawBuffer(receiveBatch * maxDatagram);
            s->slots.resize(receiveBatch);
            for (std::size_t i = 0; i < receiveBatch; ++i)
                s->slots[i].buf = std::span(s->mem.get() + i * maxDatagram, maxDatagram);
            startReceive(s);
        }
        return {};
    }
    return Error("kestrivon: cannot bind the tunnel's UDP port");
}

void Device::closeSockets() {
    // Called with _mu held. The receive handlers take _mu, so cancel on the io
    // thread; each socket closes when its last holder (a batch being sent, say)
    // lets go.
    std::shared_ptr<Socket> s4 = std::move(_v4), s6 = std::move(_v6);
    // The members are empty by now, so received() no longer matches these sockets and starts no
    // new read, even from a handler that was already queued when cancel runs and so cannot be
    // recalled.
    if (s4 || s6) {
        asio::post(_io, [s4, s6] {
            asio::error_code ec;
            if (s4)
                s4->s.cancel(ec);
            if (s6)
                s6->s.cancel(ec);
        });
    }
}

void Device::startReceive(std::shared_ptr<Socket> sock) {
    Socket& s = *sock;
#ifdef _WIN32
    // The first datagram by the completion port, then what else waits.
    s.s.async_receive_from(asio::buffer(s.slots[0].buf.data(), s.slots[0].buf.size()), s.slots[0].from,
                           [this, sock = std::move(sock)](asio::error_code ec, std::size_t n) {
                               if (ec == asio::error::operation_aborted)
                                   return;
                               std::size_t count = 0;
                               if (!ec) {
                                   sock->slots[0].size = n;
                                   count =
                                       1 + receiveReady(static_cast<SocketHandle>(sock->s.native_handle()),
                                                        std::span(sock->slots).subspan(1));
                               } else if (_verboseLog) {
                                   _verboseLog("receive: " + ec.message());
                               }
                               received(std::move(sock), count);
                           });
#else
    // Readiness, then one call for every waiting datagram: two system calls a
    // wake-up however many arrived.
    s.s.async_wait(asio::socket_base::wait_read, [this, sock = std::move(sock)](asio::error_code ec) {
        if (ec == asio::error::operation_aborted)
            return;
        std::size_t count = 0;
        if (!ec)
            count = receiveReady(static_cast<SocketHandle>(sock->s.native_handle()), sock->slots);
        else if (_verboseLog)
            _verboseLog("receive: " + ec.message());
        received(std::move(sock), count);
    });
#endif
}

void Device::received(std::shared_ptr<Socket> sock, std::size_t count) {
    {
        std::lock_guard lock(_mu);
        // A socket replaced or closed since its read began ends its receive chain here, as
        // returning starts no further read.
        if (_closed || (sock != _v4 && sock != _v6))
            return;
        onDatagrams(*sock, count);
    }
    flush(_ioOutbox);
    if (count == sock->slots.size()) {
        // The slots ran full, so more may wait without a new wake-up coming:
        // read again after whatever else the io thread has to do.
        asio::post(_io, [this, sock] {
            std::size_t more = receiveReady(static_cast<SocketHandle>(sock->s.native_handle()), sock->slots);
            received(sock, more);
        });
        return;
    }
    startReceive(std::move(sock));
}

void Device::onDatagrams(Socket& s, std::size_t count) {
    if (count == 0)
        return;
    beginBatch(_ioOutbox);
    for (std::size_t i = 0; i < count; ++i) {
        Endpoint src = s.slots[i].from;
        if (src.address().is_v6() && src.address().to_v6().is_v4_mapped())
            src = Endpoint(asio::ip::make_address_v4(asio::ip::v4_mapped, src.address().to_v6()), src.port());
        _core.receiveDatagram(ByteView(s.slots[i].buf.data(), s.slots[i].size), src);
    }
    _outbox = nullptr;
    changed();
}

Error Device::up() {
    std::lock_guard lock(_mu);
    if (_closed)
        return Error("kestrivon: device closed");
    if (_up)
        return {};
    if (auto e = bind(_listenPort))
        return e;
    _up = true;
    _core.setUp(true);
    changed();
    _ioThread = std::thread([this] {
        // Keeps run() from returning while no receive is pending, as between two sets of sockets.
        auto guard = asio::make_work_guard(_io);
        _io.run();
    });
    _tunThread = std::thread([this] { tunLoop(); });
    _timerThread = std::thread([this] { timerLoop(); });
    return {};
}

void Device::tunLoop() {
    auto mem = rawBuffer(ChanTUN::readBatch * maxDatagram);
    std::vector<std::span<std::uint8_t>> bufs;
    for (std::size_t i = 0; i < ChanTUN::readBatch; ++i)
        bufs.emplace_back(mem.get() + i * maxDatagram, maxDatagram - 1);
    std::vector<std::size_t> sizes(ChanTUN::readBatch);
    Outbox out;
    for (;;) {
        // Blocks, so it runs without _mu; the device may close meanwhile, hence the check of
        // _closed after locking.
        auto r = _tun.Read(bufs, sizes, 0);
        if (!r)
            return; // closed
        if (*r == 0)
            continue;
        {
            std::lock_guard lock(_mu);
            if (_closed)
                return;
            beginBatch(out);
            for (std::size_t i = 0; i < *r; ++i)
                _core.sendPacket(ByteView(bufs[i].data(), sizes[i]));
            _outbox = nullptr;
            changed();
        }
        flush(out);
    }
}

// Call with _mu held. If the timer thread sleeps until 10 s, a deadline of 5 s wakes it and one of
// 15 s does not: it wakes at 10 s, finds nothing due and waits again.
void Device::changed() {
    auto d = _core.nextDeadline();
    if (d && (!_waitingUntil || *d < *_waitingUntil))
        _cv.notify_all();
}

void Device::poke() {
    std::lock_guard lock(_mu);
    // The timer thread measures its wait by _clock but sleeps in real time, so after a clock is
    // moved by hand it must be woken to look again.
    _cv.notify_all();
}

void Device::timerLoop() {
    std::unique_lock lock(_mu);
    while (!_closed) {
        auto d = _core.nextDeadline();
        Nanos now = _clock.now();
        if (d && *d <= now) {
            // tick() must move the deadline past now, or this loop would spin with _mu held.
            _core.tick();
            continue;
        }
        _waitingUntil = d;
        if (d)
            _cv.wait_for(lock, *d - now);
        else
            _cv.wait(lock);
        _waitingUntil.reset();
    }
}

void Device::close() {
    {
        std::lock_guard lock(_mu);
        if (_closed)
            return;
        // Set under _mu, which the timer thread holds from its check of _closed until it waits, so
        // the notify below cannot be missed. The lock is released before the joins because the
        // threads need it to finish. close() must not run on one of those threads, such as from a
        // log callback, as a thread cannot join itself.
        _closed = true;
        _core.setUp(false);
        _core.clearPrivateKey();
        _cv.notify_all();
    }
    _tun.Close(); // wakes the reader; the device never touches it again
    if (_tunThread.joinable())
        _tunThread.join();
    if (_timerThread.joinable())
        _timerThread.join();
    // stop() makes run() return despite the work guard, leaving queued handlers unrun.
    _io.stop();
    if (_ioThread.joinable())
        _ioThread.join();
    asio::error_code ec;
    for (auto& s : {_v4, _v6})
        if (s)
            s->s.close(ec);
    _v4.reset();
    _v6.reset();
    _ioOutbox = {};
}

std::vector<SocketHandle> Device::sockets() {
    std::lock_guard lock(_mu);
    std::vector<SocketHandle> out;
    for (auto& s : {_v4, _v6})
        if (s)
            out.push_back(s->s.native_handle());
    return out;
}

std::uint16_t Device::port() {
    // Called with or without _mu: reads only the sockets' bound ports.
    asio::error_code ec;
    // The first bound socket answers, as both families share a port. With _listenPort 0 this gives
    // the port the kernel chose; with no socket bound the result is _listenPort itself.
    for (auto& s : {_v4, _v6}) {
        if (!s)
            continue;
        auto ep = s->s.local_endpoint(ec);
        if (!ec)
            return ep.port();
    }
    return _listenPort;
}

} // namespace kestrivon::wg
