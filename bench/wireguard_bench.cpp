// Per-packet cost of the tunnel core: seal on one side, open on the other,
// with the replay check, through two cores wired back to back.
#include <benchmark/benchmark.h>

#include "kestrivon/wg/tunnel_core.h"

namespace {

using namespace kestrivon::wg;

// Time stands still, so no interval the cores measure by this clock ever grows, and the figures do
// not depend on how long a run takes.
struct StillClock final : Clock {
    Nanos now() const override { return std::chrono::seconds(1); }
    Nanos wallNow() const override { return std::chrono::seconds(1'700'000'000); }
};

struct Wire final : CoreSink {
    TunnelCore* other = nullptr;
    Endpoint from;
    std::size_t delivered = 0;
    // Hands the datagram to the other core inside the call, so a whole exchange is over when the
    // first send returns. With other null the datagram is dropped.
    void sendDatagram(ByteView d, const Endpoint&) override {
        if (other)
            other->receiveDatagram(d, from);
    }
    void deliver(ByteView) override { ++delivered; }
};

void BM_TransportRoundTrip(benchmark::State& state) {
    StillClock clock;
    Wire wa, wb;
    TunnelCore a(clock, wa), b(clock, wb);
    Key ka, kb;
    generatePrivate(ka);
    generatePrivate(kb);
    a.setPrivateKey(ka);
    b.setPrivateKey(kb);
    // The public keys are read from the cores, so both private keys have to be set first.
    a.setPeer(*b.publicKey());
    b.setPeer(*a.publicKey());
    a.allowedIps().add(*kestrivon::ParsePrefix("0.0.0.0/0"));
    b.allowedIps().add(*kestrivon::ParsePrefix("0.0.0.0/0"));
    Endpoint ea(asio::ip::make_address("192.0.2.1"), 1), eb(asio::ip::make_address("192.0.2.2"), 2);
    a.setEndpoint(eb);
    wa.other = &b;
    wa.from = ea;
    wb.other = &a;
    wb.from = eb;
    a.setUp(true);
    b.setUp(true);
    std::vector<std::uint8_t> pkt(static_cast<std::size_t>(state.range(0)), 0);
    // Just the version and the total length of an IPv4 header, 1420 being stored as 5 and 140. The
    // addresses stay zero, which the /0 prefixes cover.
    pkt[0] = 0x45;
    pkt[2] = static_cast<std::uint8_t>(pkt.size() >> 8);
    pkt[3] = static_cast<std::uint8_t>(pkt.size());
    a.sendPacket(pkt); // handshake
    for (auto _ : state)
        a.sendPacket(pkt);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pkt.size()));
    // A total to compare with the iteration count, not a rate.
    state.counters["delivered"] = static_cast<double>(wb.delivered);
}
BENCHMARK(BM_TransportRoundTrip)->Arg(64)->Arg(1420);

void BM_Handshake(benchmark::State& state) {
    StillClock clock;
    Wire wa, wb;
    Key ka, kb;
    generatePrivate(ka);
    generatePrivate(kb);
    Endpoint ea(asio::ip::make_address("192.0.2.1"), 1), eb(asio::ip::make_address("192.0.2.2"), 2);
    for (auto _ : state) {
        // New cores each round, as kept ones would still have their session; building them is part
        // of the measured time.
        TunnelCore a(clock, wa), b(clock, wb);
        a.setPrivateKey(ka);
        b.setPrivateKey(kb);
        a.setPeer(*b.publicKey());
        b.setPeer(*a.publicKey());
        a.setEndpoint(eb);
        wa.other = &b;
        wa.from = ea;
        wb.other = &a;
        wb.from = eb;
        a.setUp(true);
        b.setUp(true);
        a.setPersistentKeepalive(25); // initiation, response, keepalive
        benchmark::DoNotOptimize(a.hasCurrentKeypair());
        // The sinks outlive this round's cores. Unlinked first, they cannot pass a datagram to a
        // core that is already destroyed.
        wa.other = wb.other = nullptr;
    }
}
BENCHMARK(BM_Handshake);

} // namespace
