#include "kestrivon/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "kestrivon/keys.h"
#include "kestrivon/link_test_support.h"
#include "kestrivon/packet_test_support.h"

namespace kestrivon {
namespace engine_test {

using test::packet;

const char* zeroKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Config config(bool observe = false) {
    Config c;
    c.Address = "10.8.0.2/32";
    c.MTU = 1420;
    c.Edge.Endpoint = "203.0.113.9:51820";
    c.Edge.PublicKey = zeroKey;
    c.Ready = true;
    c.Observe = observe;
    Profile p;
    p.Key = "g";
    p.Ranges = {"198.51.100.0/24"};
    p.UDPPorts = {{27000, 27100}};
    p.Apps.Windows = {"named.exe"};
    c.Profiles.List = {p};
    return c;
}

struct EngineTest : testing::Test {
    test::FakeLink* link = nullptr;
    test::FakeDirect* direct = nullptr;
    std::string keySeen;
    std::mutex writtenMu;
    std::vector<std::vector<std::uint8_t>> written;
    std::mutex statesMu;
    std::vector<bool> states; // written on the watch task
    std::vector<bool> statesSeen() {
        std::lock_guard lock(statesMu);
        return states;
    }
    std::unique_ptr<Engine> engine;

    StartOptions options(Config c) {
        StartOptions o;
        o.Config = std::move(c);
        o.PrivateKey = zeroKey;
        o.Write = [this](std::span<const std::uint8_t> p) {
            std::lock_guard lock(writtenMu);
            written.emplace_back(p.begin(), p.end());
        };
        o.makeLink = [this](const LinkOptions& lo) -> Result<std::unique_ptr<Link>> {
            keySeen = std::string(lo.privateKey);
            auto l = std::make_unique<test::FakeLink>(*lo.tun);
            l->handshake = unixNow();
            link = l.get();
            return std::unique_ptr<Link>(std::move(l));
        };
        o.makeDirect = [this](DirectOptions d) -> Result<std::unique_ptr<DirectPath>> {
            auto p = std::make_unique<test::FakeDirect>();
            p->options = std::move(d);
            direct = p.get();
            return std::unique_ptr<DirectPath>(std::move(p));
        };
        o.OnState = [this](bool up) {
            std::lock_guard lock(statesMu);
            states.push_back(up);
        };
        o.AppOf = [](const Packet& p) {
            return p.SrcPort == 1111 ? std::string("game.exe") : std::string("other.exe");
        };
        return o;
    }

    void start(StartOptions o) {
        auto e = Engine::Start(std::move(o));
        ASSERT_TRUE(e.ok()) << e.error().text();
        engine = std::move(*e);
        // Up() shows a change only once the router has it and OnState has run.
        for (int i = 0; i < 200 && !engine->Up(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

TEST_F(EngineTest, TunnelDecisionIsSentAndCountedBothWays) {
    auto o = options(config());
    o.Apps = {"game.exe"};
    start(std::move(o));
    EXPECT_EQ(keySeen, zeroKey);
    ASSERT_TRUE(engine->Up());
    EXPECT_EQ(statesSeen(), std::vector<bool>{true});

    auto out = packet(protoUdp, "10.8.0.2", 1111, "198.51.100.7", 27015, 20);
    engine->FromDevice(out);
    ASSERT_TRUE(link->waitSent(1));
    EXPECT_EQ(link->sent()[0], out);

    auto other = packet(protoUdp, "10.8.0.2", 2222, "198.51.100.7", 27015, 20);
    engine->FromDevice(other); // not chosen: direct
    ASSERT_TRUE(direct->waitInjected(1));

    auto back = packet(protoUdp, "198.51.100.7", 27015, "10.8.0.2", 1111, 50);
    link->deliver(back);
    auto stray = packet(protoUdp, "198.51.100.8", 27015, "10.8.0.2", 9, 5);
    link->deliver(stray);
    std::vector<std::uint8_t> junk{1, 2, 3};
    link->deliver(junk); // written uncounted
    {
        std::lock_guard lock(writtenMu);
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(written[2], junk);
    }
    auto rows = engine->count().Snapshot();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Usage{"game.exe", "g", std::int64_t(out.size()), std::int64_t(back.size())}));
    EXPECT_EQ(rows[1], (Usage{"", "", 0, std::int64_t(stray.size())}));

    engine->Close();
    EXPECT_TRUE(link->closed);
    EXPECT_TRUE(direct->closed);
    EXPECT_FALSE(engine->Up());
    EXPECT_EQ(statesSeen(), (std::vector<bool>{true, false}));
}

// A reader of Up() may rely on the change's effects: while OnState(true) has
// not returned, the engine does not yet show the tunnel as up.
TEST_F(EngineTest, UpShowsOnlyAfterTheStateCallback) {
    auto o = options(config());
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    o.OnState = [&, released](bool up) {
        if (up) {
            entered.set_value();
            released.wait();
        }
    };
    auto e = Engine::Start(std::move(o));
    ASSERT_TRUE(e.ok()) << e.error().text();
    engine = std::move(*e);
    bool inCallback = entered.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(inCallback);
    if (inCallback) {
        EXPECT_FALSE(engine->Up());
    }
    release.set_value(); // always, or Close would wait for the watch task forever
    for (int i = 0; i < 200 && !engine->Up(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(engine->Up());
    auto p = packet(protoUdp, "10.8.0.2", 1111, "198.51.100.7", 27015, 20);
    engine->FromDevice(p); // the router is up as well
    EXPECT_TRUE(link->waitSent(1));
    engine->Close();
}

TEST_F(EngineTest, DownWithKillSwitchDropsAndClearGoesDirect) {
    auto o = options(config());
    o.KillSwitch = true;
    auto inner = o.makeLink;
    o.makeLink = [inner, this](const LinkOptions& lo) {
        auto l = inner(lo);
        link->handshake = unixNow() - 200; // too old: down
        return l;
    };
    start(std::move(o));
    EXPECT_FALSE(engine->Up());
    auto p = packet(protoUdp, "10.8.0.2", 1111, "198.51.100.7", 27015);
    engine->FromDevice(p);
    engine->router().SetKillSwitch(false);
    engine->FromDevice(p);
    ASSERT_TRUE(direct->waitInjected(1));
    EXPECT_EQ(direct->injected().size(), 1u);
    EXPECT_TRUE(link->sent().empty());
}

TEST_F(EngineTest, ObservesWatchedDirectFlowsOnly) {
    auto o = options(config(true));
    o.AppOf = [](const Packet& p) {
        return p.SrcPort == 1111 ? std::string("named.exe") : std::string("other.exe");
    };
    start(std::move(o));
    auto watched = packet(protoUdp, "10.8.0.2", 1111, "192.0.2.44", 3478, 10);
    engine->FromDevice(watched);
    engine->FromDevice(watched);
    engine->FromDevice(packet(protoUdp, "10.8.0.2", 2222, "192.0.2.44", 3478, 10)); // not watched
    engine->FromDevice(packet(protoUdp, "10.8.0.2", 1111, "192.0.2.44", 443, 10));  // not watchable
    engine->FromDevice(packet(protoUdp, "10.8.0.2", 1111, "198.51.100.7", 27015));  // tunnel
    auto r = engine->Observations();
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0].App, "named.exe");
    EXPECT_EQ(r.Rows[0].Packets, 2);
    EXPECT_EQ(r.Rows[0].Flows, 1); // the owner was looked up once for the flow
    EXPECT_EQ(r.Rows[0].Prefix, "192.0.2.0/24");
}

TEST_F(EngineTest, OwnerLookupOnlyWhenItMatters) {
    auto o = options(config());
    std::atomic<int> lookups{0};
    o.AppOf = [&](const Packet&) {
        ++lookups;
        return std::string("game.exe");
    };
    start(std::move(o));
    engine->FromDevice(packet(protoUdp, "10.8.0.2", 1111, "192.0.2.44", 3478)); // no profile, not observing
    EXPECT_EQ(lookups, 0);
    engine->FromDevice(packet(protoUdp, "10.8.0.2", 1111, "198.51.100.7", 27015));
    engine->FromDevice(packet(protoUdp, "10.8.0.2", 1111, "198.51.100.7", 27015));
    EXPECT_EQ(lookups, 1);
}

TEST_F(EngineTest, LinkFailureClosesTheDirectPathAndReturnsItsText) {
    auto o = options(config());
    o.makeLink = [](const LinkOptions&) -> Result<std::unique_ptr<Link>> {
        return Error("kestrivon: bad key");
    };
    auto inner = o.makeDirect;
    bool closed = false;
    o.makeDirect = [&, inner](DirectOptions d) {
        auto p = inner(std::move(d));
        direct->onClose = [&] { closed = true; };
        return p;
    };
    auto e = Engine::Start(std::move(o));
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().text(), "kestrivon: bad key");
    EXPECT_TRUE(closed); // the path is gone with the engine
}

TEST_F(EngineTest, DirectPathGetsLearningAndItsFailureIsReturned) {
    start(options(config()));
    Config c = config();
    c.Profiles.List[0].Domains = {"example.com"};
    engine.reset();
    start(options(c));
    ASSERT_TRUE(direct->options.onDNS);
    direct->options.onDNS(test::dnsMessage("play.example.com", {{1, 300, "192.0.2.200"}}));
    EXPECT_EQ(engine->dest().Of(test::ip("192.0.2.200")), "g");

    auto o = options(config());
    o.makeDirect = [](DirectOptions) -> Result<std::unique_ptr<DirectPath>> {
        return Error("kestrivon: direct: no nic");
    };
    EXPECT_EQ(Engine::Start(std::move(o)).error().text(), "kestrivon: direct: no nic");
}

TEST_F(EngineTest, EdgeAddressIsNeverLearned) {
    Config c = config();
    c.Profiles.List[0].Domains = {"example.com"};
    start(options(c));
    auto got = engine->dest().LearnAddrs(test::dnsMessage("edge.example.com", {{1, 300, "203.0.113.9"}}));
    EXPECT_TRUE(got.empty());
}

} // namespace engine_test
} // namespace kestrivon
