#pragma once
// The tunnel device: the protocol core between a ChanTUN (inner packets) and
// UDP sockets (IPv4 and IPv6). Configured through the standard text
// configuration, in process only: no socket or pipe is ever opened for it,
// since anyone local could read the key or move the endpoint through one.
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kestrivon/chan_tun.h"
#include "kestrivon/error.h"
#include "kestrivon/os/dial.h"
#include "kestrivon/wg/clock.h"
#include "kestrivon/wg/tunnel_core.h"

namespace kestrivon::wg {

class Device final : private CoreSink {
public:
    using LogFunc = std::function<void(std::string_view)>;

    // errorLog gets failures; verboseLog (may be empty) gets progress lines.
    Device(ChanTUN& tun, const Clock& clock, LogFunc errorLog, LogFunc verboseLog = {});
    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Applies "key=value" lines; stops at the first bad line. Error texts never
    // quote a value (it may be a key).
    Error ipcSet(std::string_view text);
    // The configuration as text, with last_handshake_time_sec and the private
    // key: callers must not log it.
    std::string ipcGet();

    // Opens the sockets and starts the threads.
    Error up();
    // Stops everything and closes the ChanTUN (which wakes its reader).
    void close();

    // Socket handles of the bind, for the platform's protect step.
    std::vector<SocketHandle> sockets();
    std::uint16_t port();

    // The clock jumped (tests): re-evaluate the timers now.
    void poke();

private:
    void sendDatagram(ByteView datagram, const Endpoint& to) override;
    void deliver(ByteView packet) override;
    void error(const std::string& message) override;
    void debug(const char* message) override;

    struct Socket;
    // What the core sends and delivers while a batch runs under _mu, handed
    // to the socket and the ChanTUN once the lock is released.
    struct Outbox {
        std::vector<std::vector<std::uint8_t>> datagrams, packets; // reused buffers
        std::vector<Endpoint> to;
        std::size_t nDatagrams = 0, nPackets = 0;
        std::shared_ptr<Socket> v4, v6; // the sockets stay open until sent
    };

    Error bind(std::uint16_t port);
    void closeSockets();
    void startReceive(std::shared_ptr<Socket> s);
    void received(std::shared_ptr<Socket> s, std::size_t count);
    void onDatagrams(Socket& s, std::size_t count);
    void beginBatch(Outbox& out); // under _mu
    void flush(Outbox& out);      // without _mu
    void tunLoop();
    void timerLoop();
    void changed(); // after a core call, under _mu
    void logError(std::string_view msg);
    void sendFailed(const std::string& why);

    ChanTUN& _tun;
    const Clock& _clock;
    LogFunc _errorLog, _verboseLog;

    std::mutex _mu; // guards _core and the configuration
    std::condition_variable _cv;
    TunnelCore _core;
    std::uint16_t _listenPort = 0;
    bool _up = false;
    bool _closed = false;
    std::optional<Nanos> _waitingUntil;

    asio::io_context _io;
    std::shared_ptr<Socket> _v4, _v6;
    Outbox* _outbox = nullptr; // the batch running under _mu, if any
    Outbox _ioOutbox;          // the io thread's
    std::thread _ioThread, _tunThread, _timerThread;
    std::atomic<std::int64_t> _lastSendErrorLog{0};
};

// Parses "1.2.3.4:51820" or "[2001:db8::1]:51820" (literal addresses only).
std::optional<Endpoint> parseEndpoint(std::string_view text);

} // namespace kestrivon::wg
