// The helper's per-packet work: Parse + Decide with 0, 100 and 10,000
// ranges, and learning from one DNS answer.

#include <benchmark/benchmark.h>

#include "kestrivon/learn.h"
#include "kestrivon/packet.h"
#include "kestrivon/packet_test_support.h"
#include "kestrivon/route.h"

namespace {

using namespace kestrivon;

std::vector<Profile> profilesWith(int ranges) {
    // Ten profiles sharing the ranges, with mixed prefix lengths.
    std::vector<Profile> ps(10);
    for (int i = 0; i < 10; ++i) {
        ps[std::size_t(i)].Key = "p" + std::to_string(i);
        ps[std::size_t(i)].UDPPorts = {{27000, 27100}};
        ps[std::size_t(i)].TCPPorts = {443};
    }
    for (int r = 0; r < ranges; ++r) {
        // Prefix lengths run from 16 to 28. For r = 1000 the octets are 20 + 3 = 23, 232 and 7000
        // mod 256 = 88, the length is 16 + 12 = 28, and the range goes to profile 0.
        int bits = 16 + r % 13;
        Addr a = Addr::v4(std::uint8_t(20 + r / 256 % 200), std::uint8_t(r % 256), std::uint8_t(r * 7), 0);
        ps[std::size_t(r % 10)].Ranges.push_back(Prefix{a, bits}.masked().text());
    }
    return ps;
}

void ParseDecide(benchmark::State& state, bool hit) {
    auto ps = profilesWith(int(state.range(0)));
    Destinations dest(ps);
    Router router(dest, ps);
    router.SetTunnelUp(true);
    // A destination inside the first range (when there is one), or outside all.
    std::string dst =
        hit && !ps[0].Ranges.empty() ? ps[0].Ranges[0].substr(0, ps[0].Ranges[0].find('/')) : "192.0.2.1";
    // Port 27015 lies in the UDP range of all ten profiles, so a hit and a miss differ only by
    // destination. The miss address is in no range: even with 10000 of them the first octets go
    // from 20 to 59.
    auto bytes = test::packet(protoUdp, "10.0.0.2", 50000, dst, 27015, 64);
    for (auto _ : state) {
        auto p = Parse(bytes);
        auto d = router.Decide("game.exe", *p);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseDecide_Miss(benchmark::State& s) {
    ParseDecide(s, false);
}
void BM_ParseDecide_Hit(benchmark::State& s) {
    ParseDecide(s, true);
}
BENCHMARK(BM_ParseDecide_Miss)->Arg(0)->Arg(100)->Arg(10000);
// No run with 0 here: without ranges the destination falls back to the miss address.
BENCHMARK(BM_ParseDecide_Hit)->Arg(100)->Arg(10000);

void BM_LearnAddrs(benchmark::State& state) {
    Profile p;
    p.Key = "g";
    p.Domains = {"example.com", "game.test", "cdn.game.test"};
    p.Direct = {"direct.game.test"};
    // Kept for all iterations, so after the first one the same answer is learned again, not a new
    // one.
    Destinations dest({p});
    // One answer holding a name comes before the addresses, so the message for 8 has nine answers.
    std::vector<test::Answer> answers{{5, 300, "edge.cdn.net"}};
    for (int i = 0; i < int(state.range(0)); ++i)
        answers.push_back({1, 300, "198.51.100." + std::to_string(1 + i)});
    auto m = test::dnsMessage("play.example.com", answers);
    for (auto _ : state)
        benchmark::DoNotOptimize(dest.LearnAddrs(m));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LearnAddrs)->Arg(1)->Arg(8);

} // namespace
