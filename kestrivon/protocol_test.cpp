/*
 * Pins down the helper's line protocol: the exact text of outgoing lines, which incoming lines
 * decode and to what, and how LineReader and runControl split and apply a stream of input. Output
 * is mostly compared as whole strings, so key order and escaping count. The reader tests feed
 * scripted sources instead of a real input, which lets them choose where each read ends.
 */
#include "kestrivon/protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kestrivon/control.h"
#include "kestrivon/os/stdio.h"

namespace kestrivon {
namespace {

TEST(StatusLine, KeyOrderOptionalKeysAndEscaping) {
    Status s;
    s.State = "running";
    s.Up = true;
    s.LastHandshake = 1700000000;
    s.RateUp = 10;
    s.RateDown = 20;
    EXPECT_EQ(statusLine(s),
              R"({"state":"running","up":true,"last_handshake":1700000000,"rate_up":10,"rate_down":20})");
    // Now the optional parts are filled in: each appears at its fixed place, and the markup
    // characters come out as escapes.
    s.Error = "a<b>&c";
    s.Apps = {{"game.exe", "p", 1, 2}};
    s.Observations = ObservationReport{5, 6, 0, {}};
    EXPECT_EQ(statusLine(s),
              R"({"state":"running","error":"a\u003cb\u003e\u0026c","up":true,"last_handshake":1700000000,)"
              R"("rate_up":10,"rate_down":20,"apps":[{"app":"game.exe","profile":"p","up":1,"down":2}],)"
              R"("observations":{"since":5,"until":6,"dropped":0,"rows":[]}})");
    s.Apps.clear();
    s.Error.clear();
    // Two rows that differ in having a profile: the empty one must leave the key out, the other
    // must keep it.
    s.Observations->Rows = {{"g.exe", "udp", 3478, "203.0.113.0/24", "", 1, 2, 3},
                            {"g.exe", "tcp", 1, "198.51.100.0/24", "p", 1, 1, 0}};
    // This json type sorts its keys, so the row text expected below is alphabetical and says
    // nothing about the order on the line.
    auto j = nlohmann::json::parse(statusLine(s));
    EXPECT_FALSE(j["observations"]["rows"][0].contains("profile"));
    EXPECT_EQ(j["observations"]["rows"][1]["profile"], "p");
    EXPECT_EQ(
        j["observations"]["rows"][0].dump(),
        R"({"app":"g.exe","bytes":2,"flows":3,"packets":1,"port":3478,"prefix":"203.0.113.0/24","proto":"udp"})");
}

TEST(StatusLine, InvalidUtf8IsReplacedNotThrown) {
    Status s;
    s.State = "running";
    // The byte ff cannot occur in valid UTF-8; ef bf bd, looked for below, is U+FFFD.
    s.Apps = {{std::string("g\xff.exe"), "", 1, 0}};
    EXPECT_NE(statusLine(s).find("\xef\xbf\xbd"), std::string::npos);
}

TEST(KeyPairLine, PrivateThenPublic) {
    EXPECT_EQ(keyPairLine({"p=", "q="}), R"({"private":"p=","public":"q="})");
}

TEST(ErrorLogLine, Form) {
    auto l = errorLogLine("handshake failed");
    EXPECT_TRUE(l.starts_with("ERROR: kestrivon: ")) << l;
    EXPECT_TRUE(l.ends_with(" handshake failed")) << l;
    // The stamp has a fixed width, so the length can be checked without knowing the time.
    EXPECT_EQ(l.size(), std::string("ERROR: kestrivon: 2026/01/02 03:04:05 handshake failed").size());
}

// The unknown member "x" must be ignored, and a missing "config" must give an empty string.
TEST(DecodeStart, Fields) {
    auto s = decodeStart(
        R"({"config":{"ready":true},"private_key":"k=","kill_switch":true,"apps":["A.exe"],"x":1})");
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(s->Config, R"({"ready":true})");
    EXPECT_EQ(s->PrivateKey, "k=");
    EXPECT_TRUE(s->KillSwitch);
    EXPECT_EQ(s->Apps, (std::vector<std::string>{"A.exe"}));
    auto empty = decodeStart("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->Config, "");
}

// The key is decoded aside from the JSON reader: escapes as the reader
// reads them, the last of repeated members, and only the top level's.
TEST(DecodeStart, PrivateKeyAsTheReaderWouldReadIt) {
    struct Row {
        const char* line;
        const char* key;
    };
    // The rows cover escapes in the value and in the member's name, a repeated member, a nested
    // one, a surrogate pair that becomes four UTF-8 bytes, and the key's name used as a plain
    // string in a list.
    const Row rows[] = {
        {R"({"private_key":"ab\/cd\u0041\n"})", "ab/cdA\n"},
        {R"({"private_key":"first","private_key":"second"})", "second"},
        {R"({"config":{"private_key":"inner"},"private_key":"outer"})", "outer"},
        {R"({ "private\u005fkey" : "escaped name" })", "escaped name"},
        {R"({"private_key":"\u00e9\ud83d\ude00"})", "\xc3\xa9\xf0\x9f\x98\x80"},
        {R"({"apps":["private_key"],"private_key":""})", ""},
    };
    for (const Row& r : rows) {
        auto s = decodeStart(r.line);
        ASSERT_TRUE(s.ok()) << r.line << ": " << s.error().text();
        EXPECT_EQ(s->PrivateKey, r.key) << r.line;
    }
    // A nested key is ordinary config text: it stays in Config and does not fill PrivateKey.
    auto inner = decodeStart(R"({"config":{"private_key":"inner"}})");
    ASSERT_TRUE(inner.ok());
    EXPECT_EQ(inner->Config, R"({"private_key":"inner"})");
    EXPECT_TRUE(inner->PrivateKey.empty());
}

// The marker word stands in the key and also in places with a wrong type or broken syntax, so both
// the parser's messages and the type errors are checked for it.
TEST(DecodeStart, ErrorsNeverQuoteTheLine) {
    const char* lines[] = {
        R"({"private_key":"SECRETSECRET","config":)",
        R"({"private_key":"SECRETSECRET" "config":1})",
        R"({"private_key":"SECRETSECRET","apps":"SECRETSECRET"})",
        R"({"private_key":"SECRETSECRET","kill_switch":"SECRETSECRET"})",
        R"(["SECRETSECRET"])",
        R"(SECRETSECRET)",
    };
    for (auto l : lines) {
        auto s = decodeStart(l);
        ASSERT_FALSE(s.ok()) << l;
        EXPECT_TRUE(s.error().text().starts_with("start line: json: ")) << s.error().text();
        EXPECT_EQ(s.error().text().find("SECRET"), std::string::npos) << s.error().text();
    }
    // Bytes are counted from 1: the x is the eighth character.
    EXPECT_EQ(decodeStart(R"({"a":1 x})").error().text(), "start line: json: syntax error at byte 8");
}

// decodes tells whether a result is expected at all; the last three tell which of its fields are
// set, and are not looked at when decodes is false.
struct ControlCase {
    const char* line;
    bool decodes;
    bool apps, kill, dns;
};

TEST(DecodeControl, Table) {
    // Null members count as absent, while an empty list counts as present. Several rows pair a
    // good "apps" with a bad "dns" to show that nothing of such a line survives. "AAE" fails for
    // its missing padding.
    ControlCase cases[] = {
        {"", false, false, false, false},
        {"   ", false, false, false, false},
        {"null", true, false, false, false},
        {"{}", true, false, false, false},
        {R"({"apps":null,"kill_switch":null,"dns":null})", true, false, false, false},
        {R"({"apps":[]})", true, true, false, false},
        {R"({"apps":["a.exe"],"kill_switch":true,"dns":"AAE="})", true, true, true, true},
        {R"({"apps":["a.exe"],"dns":"not base64!"})", false, false, false, false},
        {R"({"apps":["a.exe"],"dns":"AAE"})", false, false, false, false},
        {R"({"apps":["a.exe"],"dns":5})", false, false, false, false},
        {R"({"apps":"a.exe"})", false, false, false, false},
        {R"({"kill_switch":1})", false, false, false, false},
        {R"({"apps":[1]})", false, false, false, false},
        {R"({"apps":["a.exe"])", false, false, false, false},
        {R"([1])", false, false, false, false},
    };
    for (auto& c : cases) {
        auto got = decodeControl(c.line);
        ASSERT_EQ(got.has_value(), c.decodes) << c.line;
        if (!got)
            continue;
        EXPECT_EQ(got->Apps.has_value(), c.apps) << c.line;
        EXPECT_EQ(got->KillSwitch.has_value(), c.kill) << c.line;
        EXPECT_EQ(got->Dns.has_value(), c.dns) << c.line;
    }
    auto d = decodeControl(R"({"dns":"AAE="})");
    // A, A and E are 0, 0 and 4 in six bits each: the first 16 bits are the bytes 0 and 1, and the
    // two left over are zero.
    EXPECT_EQ(*d->Dns, (std::vector<std::uint8_t>{0, 1}));
}

TEST(ExeNames, BaseNamesInLowerCase) {
    // The entries cover a drive with a path, a path with slashes, a drive without a slash, a bare
    // name, a trailing backslash, and an empty entry that becomes ".".
    EXPECT_EQ(exeNames({"C:\\Games\\Game.EXE", "/opt/x/Other", "D:Thing.exe", "plain.exe", "dir\\", ""}),
              (std::vector<std::string>{"game.exe", "other", "thing.exe", "plain.exe", "dir", "."}));
    // Non-ASCII capitals are lowered as the owners' names are.
    EXPECT_EQ(exeNames({"D:\\Spiele\\GRÖSSE.EXE", "C:\\Игры\\Игра.exe"}),
              (std::vector<std::string>{"grösse.exe", "игра.exe"}));
}

// A source that hands out at most one part per call, so the test decides where reads break; a part
// longer than n is spread over several calls. Parts must not be empty, because a return of 0 is
// also how the end is told. The state is shared, so copies of the callable continue from the same
// position.
LineReader::Source chunks(std::vector<std::string> parts) {
    auto state = std::make_shared<std::pair<std::vector<std::string>, std::size_t>>(std::move(parts), 0);
    return [state](char* buf, std::size_t n) -> Result<std::size_t> {
        auto& [ps, i] = *state;
        if (i >= ps.size())
            return std::size_t(0);
        auto& p = ps[i];
        std::size_t k = std::min(n, p.size());
        std::memcpy(buf, p.data(), k);
        p.erase(0, k);
        if (p.empty())
            ++i;
        return k;
    };
}

TEST(LineReader, LinesAcrossReadsAndTheUnterminatedTail) {
    // The first line is split over two reads, the second read holds several line ends, one of them
    // for an empty line, and the 5000-character line checks a long one.
    LineReader r(chunks({"{\"a\"", ":1}\n{}\n\n", std::string(5000, 'x') + "\nlast"}));
    EXPECT_EQ(*r.readLine(), "{\"a\":1}");
    EXPECT_EQ(*r.readLine(), "{}");
    EXPECT_EQ(*r.readLine(), "");
    EXPECT_EQ(r.readLine()->size(), 5000u);
    // Text without a line feed is not returned as a line: it arrives in tail, next to the
    // end-of-input error.
    SecretText tail;
    auto end = r.readLine(&tail);
    ASSERT_FALSE(end.ok());
    EXPECT_EQ(end.error().code(), ErrorCode::endOfInput);
    EXPECT_EQ(end.error().text(), "EOF");
    EXPECT_EQ(tail, "last");
}

TEST(LineReader, SkipsALineOverTheBoundToItsLineFeed) {
    // With a bound of 64, the 10000 characters from two parts are one overlong line. It must give
    // a single error, and the next call must start cleanly at "next".
    LineReader r(chunks({"short\n", std::string(5000, 'x'), std::string(5000, 'y') + "\nnext\n",
                         std::string(100, 'z')}),
                 64);
    EXPECT_EQ(*r.readLine(), "short");
    auto bad = r.readLine();
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code(), ErrorCode::lineTooLong);
    EXPECT_EQ(bad.error().text(), "line too long");
    EXPECT_EQ(*r.readLine(), "next");
    SecretText tail;
    auto end = r.readLine(&tail); // an overlong unterminated tail is dropped
    EXPECT_EQ(end.error().code(), ErrorCode::endOfInput);
    EXPECT_TRUE(tail.empty());
}

TEST(LineReader, ZeroesWhatItTookFromTheSource) {
    std::vector<char> seen;
    char* last = nullptr;
    // The lambda keeps the address of the buffer it was given, so the test can look at that memory
    // after the line was taken. Its second call reports the end.
    LineReader r([&, calls = 0](char* buf, std::size_t n) mutable -> Result<std::size_t> {
        last = buf;
        if (calls++)
            return std::size_t(0);
        const std::string text = "{\"private_key\":\"secret\"}\nrest";
        std::memcpy(buf, text.data(), std::min(n, text.size()));
        return text.size();
    });
    ASSERT_TRUE(r.readLine().ok());
    // The line and its feed take 25 bytes and "rest" the next 4, so 32 bytes cover both. The view
    // is valid only while the reader and its buffer live.
    const std::string_view left(last, 32);
    EXPECT_EQ(left.find("secret"), std::string_view::npos);
    EXPECT_NE(left.find("rest"), std::string_view::npos); // not taken yet
}

TEST(RunControl, AppliesGoodLinesInOrderAndTheUnterminatedLast) {
    // In order: null applies as an empty change, the blank line is skipped, bad base64 discards
    // its line along with "a.exe", and then three good lines follow, the last without a line feed.
    LineReader r(chunks({"null\n\n{\"apps\":[\"a.exe\"],\"dns\":\"!!\"}\n{\"kill_switch\":true}\n",
                         "{\"apps\":[]}\n{\"apps\":[\"b.exe\"]}"}));
    std::vector<std::string> seen;
    // Each applied line leaves one word, so the vector shows both which lines got through and
    // their order.
    runControl(r, [&](const ControlLine& c) {
        if (c.KillSwitch)
            seen.push_back("kill");
        else if (c.Apps)
            seen.push_back(c.Apps->empty() ? "all" : (*c.Apps)[0]);
        else
            seen.push_back("nothing");
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"nothing", "kill", "all", "b.exe"}));
}

} // namespace
} // namespace kestrivon
