// Datagrams into a tunnel core that is up and configured: nothing may crash,
// and nothing unauthenticated may come out as an inner packet.
#include <cstdint>
#include <cstdlib>

#include "kestrivon/wg/clock.h"
#include "kestrivon/wg/tunnel_core.h"

namespace {
using namespace kestrivon::wg;

struct Sink final : CoreSink {
    void sendDatagram(ByteView, const Endpoint&) override {}
    void deliver(ByteView) override { std::abort(); }
};

struct FixedClock final : Clock {
    Nanos now() const override { return Nanos(1'000'000'000'000); }
    Nanos wallNow() const override { return Nanos(1'700'000'000'000'000'000); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FixedClock clock;
    Sink sink;
    TunnelCore core(clock, sink);
    Key priv, peer;
    priv.b.fill(1);
    peer.b.fill(2);
    core.setPrivateKey(priv);
    core.setPeer(publicOf(clampedPrivate(peer.b)));
    core.allowedIps().add(*kestrivon::ParsePrefix("0.0.0.0/0"));
    core.setUp(true);
    Endpoint from(asio::ip::make_address("192.0.2.1"), 51820);
    // One input may hold several datagrams: a two-byte length before each.
    std::size_t at = 0;
    while (at + 2 <= size) {
        std::size_t n = std::min<std::size_t>(size - at - 2, std::size_t(data[at]) << 8 | data[at + 1]);
        core.receiveDatagram(ByteView(data + at + 2, n), from);
        at += 2 + n;
    }
    return 0;
}
