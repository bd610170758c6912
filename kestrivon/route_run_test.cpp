/*
 * Drives whole runs through runRoute with a fake adapter, link and direct path, and checks the
 * written lines, the routes and the exit code. Tests feed a start line and perhaps control lines
 * through Feed, whose end lets the run stop. Output lines are parsed as JSON under a mutex,
 * because the test may read them while the run still writes; the adapter's fields are read only
 * after the run has returned or been joined.
 */
#include "kestrivon/route_run.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "kestrivon/link_test_support.h"
#include "kestrivon/packet_test_support.h"

namespace kestrivon {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// One text serves as public and private key; makeLink checks that it arrives unchanged.
const char* zeroKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// Standard input as the test feeds it: whole chunks, then the end.
class Feed {
public:
    void push(std::string text) {
        std::lock_guard lock(_mu);
        _chunks.push_back(std::move(text));
        _cv.notify_all();
    }
    void end() {
        std::lock_guard lock(_mu);
        _ended = true;
        _cv.notify_all();
    }
    LineReader::Source source() {
        return [this](char* buf, std::size_t n) -> Result<std::size_t> {
            std::unique_lock lock(_mu);
            _cv.wait(lock, [&] { return _ended || !_chunks.empty(); });
            // The end counts only once the chunks are used up, so text pushed before end() is
            // still delivered. A result of 0 tells the reader that the input is over.
            if (_chunks.empty())
                return std::size_t(0);
            auto& c = _chunks.front();
            // A chunk larger than the buffer is handed out in pieces: 10 bytes into a buffer of 4
            // come as 4, 4 and 2.
            std::size_t k = std::min(n, c.size());
            std::memcpy(buf, c.data(), k);
            c.erase(0, k);
            if (c.empty())
                _chunks.pop_front();
            return k;
        };
    }

private:
    std::mutex _mu;
    std::condition_variable _cv;
    std::deque<std::string> _chunks;
    bool _ended = false;
};

// The adapter without a driver: records what the run sets on it.
class FakeAdapter final : public Adapter {
public:
    std::uint64_t luid() const override { return 7; }
    Error SetAddress(const Prefix& p) override {
        std::lock_guard lock(_mu);
        address = p.text();
        return {};
    }
    Error AddRoute(const Prefix& masked) override {
        std::lock_guard lock(_mu);
        if (masked.text() == refuse)
            return Error("the object already exists");
        routes.push_back(masked.text());
        return {};
    }
    Error DeleteRoute(const Prefix& masked) override {
        std::lock_guard lock(_mu);
        std::erase(routes, masked.text());
        return {};
    }
    int BatchSize() const override { return 1; }
    Result<std::size_t> Read(std::span<std::vector<std::uint8_t>>, std::span<std::size_t>) override {
        std::unique_lock lock(_mu);
        // Blocks until Close, as there are no packets to give, so a run that joined its reader
        // before closing the adapter would hang here.
        _cv.wait(lock, [&] { return closed; });
        return Error("closed");
    }
    Error Write(std::span<const std::uint8_t>) override { return {}; }
    void Close() override {
        std::lock_guard lock(_mu);
        closed = true;
        _cv.notify_all();
    }

    std::string refuse; // a route that fails
    std::string address;
    std::vector<std::string> routes;
    bool closed = false;

private:
    std::mutex _mu;
    std::condition_variable _cv;
};

// What the run owns and destroys; the test keeps the fake.
class BorrowedAdapter final : public Adapter {
public:
    explicit BorrowedAdapter(FakeAdapter& a)
        : _a(a) {}
    std::uint64_t luid() const override { return _a.luid(); }
    Error SetAddress(const Prefix& p) override { return _a.SetAddress(p); }
    Error AddRoute(const Prefix& p) override { return _a.AddRoute(p); }
    Error DeleteRoute(const Prefix& p) override { return _a.DeleteRoute(p); }
    int BatchSize() const override { return _a.BatchSize(); }
    Result<std::size_t> Read(std::span<std::vector<std::uint8_t>> b, std::span<std::size_t> s) override {
        return _a.Read(b, s);
    }
    Error Write(std::span<const std::uint8_t> p) override { return _a.Write(p); }
    void Close() override { _a.Close(); }

private:
    // The fixture's adapter must outlive the run, since tests read it after the run has destroyed
    // this wrapper.
    FakeAdapter& _a;
};

std::string startLine(std::vector<std::string> ranges, bool ready = true) {
    json profile = {{"key", "g"}, {"domains", {"example.com"}}, {"ranges", ranges}, {"tcp_ports", {443}}};
    json config = {{"device_id", 1},
                   {"address", "10.8.0.2/24"},
                   {"edge", {{"endpoint", "203.0.113.9:51820"}, {"public_key", zeroKey}}},
                   {"ready", ready},
                   {"profiles", {{"version", 1}, {"profiles", {profile}}}}};
    return json{{"config", config}, {"private_key", zeroKey}}.dump() + "\n";
}

std::string dnsControl(const std::vector<test::Answer>& answers) {
    auto msg = test::dnsMessage("play.example.com", answers);
    std::string b64(sodium_base64_encoded_len(msg.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), msg.data(), msg.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the closing NUL that sodium writes, so the last character is
    // removed before the text goes into JSON.
    b64.pop_back();
    return json{{"dns", b64}}.dump() + "\n";
}

struct RouteRunTest : testing::Test {
    // feed is declared before in, because in's initializer takes its source from it and members
    // are built in order of declaration.
    Feed feed;
    LineReader in{feed.source(), 1 << 16};
    std::unique_ptr<FakeAdapter> adapter = std::make_unique<FakeAdapter>();
    std::string adapterFailure;
    bool linkClosed = false;
    std::mutex linesMu;
    std::condition_variable linesCv;
    std::vector<json> lines;

    // A short tick only where a test waits for "running" lines.
    RouteRunOptions options(std::chrono::milliseconds tick = 1min) {
        RouteRunOptions o;
        o.in = &in;
        o.writeLine = [this](std::string_view l) {
            std::lock_guard lock(linesMu);
            lines.push_back(json::parse(l));
            linesCv.notify_all();
        };
        o.createAdapter = [this](std::string_view name, int mtu) -> Result<std::unique_ptr<Adapter>> {
            EXPECT_EQ(name, "Quelbor Kestrivon");
            EXPECT_EQ(mtu, 1420);
            if (!adapterFailure.empty())
                return Error(adapterFailure);
            return std::unique_ptr<Adapter>(std::make_unique<BorrowedAdapter>(*adapter));
        };
        o.makeLink = [this](const LinkOptions& lo) -> Result<std::unique_ptr<Link>> {
            EXPECT_EQ(lo.privateKey, zeroKey);
            auto l = std::make_unique<test::FakeLink>(*lo.tun);
            l->handshake = 0;
            return std::unique_ptr<Link>(std::move(l));
        };
        o.makeDirect = [](DirectOptions) -> Result<std::unique_ptr<DirectPath>> {
            return std::unique_ptr<DirectPath>(std::make_unique<test::FakeDirect>());
        };
        // With the default of one minute, a run that ends at once writes no "running" line, so the
        // exact state lists hold.
        o.tick = tick;
        return o;
    }
    std::vector<std::string> states() {
        std::lock_guard lock(linesMu);
        std::vector<std::string> r;
        for (auto& l : lines)
            r.push_back(l["state"].get<std::string>() +
                        (l.contains("error") ? ": " + l["error"].get<std::string>() : ""));
        return r;
    }
    void waitForRunning() {
        std::unique_lock lock(linesMu);
        ASSERT_TRUE(
            linesCv.wait_for(lock, 5s, [&] { return !lines.empty() && lines.back()["state"] == "running"; }));
    }
};

TEST_F(RouteRunTest, RoutesTheMaskedIPv4RangesAndStopsAtTheEndOfInput) {
    // Only the two IPv4 ranges become routes: the IPv6 one and the word that is no prefix are
    // skipped without failing the run.
    feed.push(startLine({"10.0.0.0/8", "2001:db8::/32", "word", "10.1.2.3/16"}));
    feed.end();
    EXPECT_EQ(runRoute(options()), 0);
    EXPECT_EQ(states(), (std::vector<std::string>{"starting", "stopped"}));
    EXPECT_EQ(adapter->address, "10.8.0.2/24"); // as written
    EXPECT_EQ(adapter->routes, (std::vector<std::string>{"10.0.0.0/8", "10.1.0.0/16"}));
    EXPECT_TRUE(adapter->closed);
}

TEST_F(RouteRunTest, ARefusedRouteFailsWithTheRangeAsWrittenAndClosesTheAdapter) {
    adapter->refuse = "10.1.0.0/16";
    feed.push(startLine({"10.0.0.0/8", "10.1.2.3/16"}));
    feed.end();
    EXPECT_EQ(runRoute(options()), 1);
    EXPECT_EQ(states(),
              (std::vector<std::string>{"starting", "failed: route 10.1.2.3/16: the object already exists"}));
    EXPECT_TRUE(adapter->closed);
}

struct StartFailure {
    const char* name;
    std::string input;
    std::string adapterFailure;
    std::vector<std::string> states;
};

TEST_F(RouteRunTest, StartFailuresGiveTheirTexts) {
    // The first four fail before "starting" is written; only the adapter failure comes after it.
    // The cut line has 20 characters and no newline, and the long one has 131072 spaces against a
    // limit of 65536.
    const StartFailure cases[] = {
        {"noLine", "", "", {"failed: no start line: EOF"}},
        {"unterminated", startLine({}).substr(0, 20), "", {"failed: no start line: EOF"}},
        {"tooLong", std::string(1 << 17, ' ') + "\n", "", {"failed: start line: line too long"}},
        {"notReady", startLine({}, false), "", {"failed: kestrivon: the route is not open yet"}},
        {"noAdapter", startLine({}), "no driver", {"starting", "failed: adapter: no driver"}},
    };
    for (auto& c : cases) {
        // Each case needs a new feed and reader, since a feed that has ended cannot be opened
        // again.
        Feed f;
        LineReader r(f.source(), 1 << 16);
        f.push(c.input);
        f.end();
        lines.clear();
        adapter = std::make_unique<FakeAdapter>();
        adapterFailure = c.adapterFailure;
        auto o = options();
        o.in = &r;
        EXPECT_EQ(runRoute(o), 1) << c.name;
        EXPECT_EQ(states(), c.states) << c.name;
    }
}

TEST_F(RouteRunTest, LearnedIPv4AddressesAreRoutedOnceWhileRunning) {
    feed.push(startLine({"10.0.0.0/8"}));
    std::thread run([&, o = options(5ms)] { EXPECT_EQ(runRoute(o), 0); });
    waitForRunning();
    auto control = dnsControl({{1, 300, "198.51.100.7"}, {28, 300, "2001:db8::7"}});
    // The same answer is sent twice around another control line to show that a known address adds
    // no second route. All of it is applied before the run ends, because the control task signals
    // only after its input is used up.
    feed.push(control + "{\"kill_switch\":true}\n" + control);
    feed.end();
    run.join();
    // Record type 1 is an IPv4 address and gives a /32; type 28 is IPv6 and adds no route.
    EXPECT_EQ(adapter->routes, (std::vector<std::string>{"10.0.0.0/8", "198.51.100.7/32"}));
    auto seen = states();
    EXPECT_EQ(seen.front(), "starting");
    EXPECT_EQ(seen.back(), "stopped");
    std::lock_guard lock(linesMu);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["state"], "running");
        EXPECT_FALSE(lines[i].contains("observations")); // "observe" is off
    }
}

} // namespace
} // namespace kestrivon
