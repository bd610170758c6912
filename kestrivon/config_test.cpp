#include "kestrivon/config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrivon {
namespace config_test {

using nlohmann::json;

const char* zeroKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="; // 32 zero bytes

json base() {
    return json{{"device_id", 7},
                {"address", "10.8.0.2/32"},
                {"edge", {{"endpoint", "203.0.113.9:51820"}, {"public_key", zeroKey}}},
                {"ready", true},
                {"profiles", {{"version", 1}, {"profiles", json::array()}}}};
}

struct Case {
    const char* name;
    std::function<void(json&)> edit;
    const char* error; // empty: success
};

class ParseConfigErrors : public testing::TestWithParam<Case> {};

TEST_P(ParseConfigErrors, AcceptsOrGivesTheExactFailureText) {
    json j = base();
    GetParam().edit(j);
    auto c = ParseConfig(j.dump());
    if (std::string(GetParam().error).empty()) {
        EXPECT_TRUE(c.ok()) << c.error().text();
    } else {
        ASSERT_FALSE(c.ok());
        EXPECT_EQ(c.error().text(), GetParam().error);
    }
}

json profileWithUdp(json ports) {
    return json::array({{{"key", "g"}, {"udp_ports", ports}}});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseConfigErrors,
    testing::Values(
        Case{"ok", [](json&) {}, ""}, Case{"mtu1280", [](json& j) { j["mtu"] = 1280; }, ""},
        Case{"mtu1420", [](json& j) { j["mtu"] = 1420; }, ""},
        Case{"mtu1279", [](json& j) { j["mtu"] = 1279; }, "kestrivon: mtu 1279"},
        Case{"mtu1421", [](json& j) { j["mtu"] = 1421; }, "kestrivon: mtu 1421"},
        Case{"notReady", [](json& j) { j["ready"] = false; }, "kestrivon: the route is not open yet"},
        Case{"readyAbsent", [](json& j) { j.erase("ready"); }, "kestrivon: the route is not open yet"},
        Case{"noEndpoint", [](json& j) { j["edge"]["endpoint"] = ""; },
             "kestrivon: the route is not open yet"},
        Case{"badAddress", [](json& j) { j["address"] = "10.8.0.2"; },
             "kestrivon: address: ParsePrefix: no '/'"},
        Case{"hostEndpoint", [](json& j) { j["edge"]["endpoint"] = "edge.example.com:51820"; },
             "kestrivon: edge endpoint: ParseAddr: not an IPv4 address"},
        Case{"v6Endpoint", [](json& j) { j["edge"]["endpoint"] = "[2001:db8::1]:51820"; }, ""},
        Case{"v6Unbracketed", [](json& j) { j["edge"]["endpoint"] = "2001:db8::1:51820"; },
             "kestrivon: edge endpoint: IPv6 address without brackets"},
        Case{"noPort", [](json& j) { j["edge"]["endpoint"] = "203.0.113.9"; },
             "kestrivon: edge endpoint: not an ip:port"},
        Case{"edgePortZero", [](json& j) { j["edge"]["endpoint"] = "203.0.113.9:0"; },
             "kestrivon: edge endpoint: invalid port after host"},
        Case{"key31",
             [](json& j) { j["edge"]["public_key"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="; },
             "kestrivon: edge key"},
        Case{"key33",
             [](json& j) { j["edge"]["public_key"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"; },
             "kestrivon: edge key"},
        Case{"keyUrlSafe",
             [](json& j) { j["edge"]["public_key"] = "_-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="; },
             "kestrivon: edge key"},
        Case{"portZero", [](json& j) { j["profiles"]["profiles"] = profileWithUdp({0}); }, "port range 0-0"},
        Case{"portReversed",
             [](json& j) {
                 j["profiles"]["profiles"] = profileWithUdp({{10, 5}});
             },
             "port range 10-5"},
        Case{"portHigh",
             [](json& j) {
                 j["profiles"]["profiles"] = profileWithUdp({{1, 65536}});
             },
             "port range 1-65536"},
        Case{"portThree",
             [](json& j) {
                 j["profiles"]["profiles"] = profileWithUdp({{1, 2, 3}});
             },
             "port: want 443 or [lo, hi], got [1,2,3]"},
        Case{"portString", [](json& j) { j["profiles"]["profiles"] = profileWithUdp({"443"}); },
             "port: want 443 or [lo, hi], got \"443\""},
        Case{"wrongType", [](json& j) { j["mtu"] = "1400"; }, "json: mtu: want an integer, got string"},
        Case{"nullIsAbsent",
             [](json& j) {
                 j["mtu"] = nullptr;
                 j["observe"] = nullptr;
             },
             ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A bad port span is quoted as the config text writes it, not as the reader
// would write the value again.
class PortSpanQuote : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(PortSpanQuote, QuotesTheValueAsSent) {
    const auto [written, quoted] = GetParam();
    json j = base();
    // A second profile, so that the value is found by its place and not by
    // its name alone; the earlier span with the same place in the first
    // profile is a good one.
    j["profiles"]["profiles"] =
        json::array({{{"key", "a"}, {"udp_ports", {53, 80}}}, {{"key", "g"}, {"udp_ports", {443, "@"}}}});
    std::string text = j.dump(1);
    text.replace(text.find("\"@\""), 3, written);
    auto c = ParseConfig(text);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().text(), std::string("port: want 443 or [lo, hi], got ") + quoted);
}

INSTANTIATE_TEST_SUITE_P(Written, PortSpanQuote,
                         testing::Values(std::pair{"[1, 2, 3]", "[1, 2, 3]"}, std::pair{"443.5", "443.5"},
                                         std::pair{"443.50", "443.50"}, std::pair{"1000.0", "1000.0"},
                                         std::pair{"1e3", "1e3"}, std::pair{"[ 1 ,\n 2.0 ]", "[ 1 ,\n 2.0 ]"},
                                         std::pair{"\"4\\u00343\"", "\"4\\u00343\""},
                                         std::pair{"{\"lo\": 1}", "{\"lo\": 1}"}));

TEST(PortSpanQuote, TheLastOfTwoSameNamedMembersIsQuoted) {
    std::string text = base().dump();
    text.replace(
        text.rfind('}'), 1,
        R"(, "profiles": {"profiles": [{"udp_ports": [1.5]}], "profiles": [{"udp_ports": [2.5]}]}})");
    auto c = ParseConfig(text);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().text(), "port: want 443 or [lo, hi], got 2.5");
}

TEST(ParseConfig, DefaultsAndNormalises) {
    json j = base();
    j["profiles"]["profiles"] =
        json::array({{{"key", "g"},
                      {"domains", {"Example.COM.", "play.test"}},
                      {"direct_domains", {"Cdn.Example.COM."}},
                      {"ranges", {"10.0.0.0/8", "not a prefix"}},
                      {"tcp_ports", {443, 70000}},
                      {"udp_ports", {443, {27000, 27100}}},
                      {"tls", {{"sni", {"x"}}, {"ports", {8443}}}},
                      {"apps", {{"windows", {"Game.exe"}}, {"android", {"com.game"}}}},
                      {"unknown", 1}}});
    auto c = ParseConfig(j.dump());
    ASSERT_TRUE(c.ok()) << c.error().text();
    EXPECT_EQ(c->MTU, 1420);
    EXPECT_EQ(c->DeviceID, 7);
    ASSERT_EQ(c->Profiles.List.size(), 1u);
    auto& p = c->Profiles.List[0];
    EXPECT_EQ(p.Domains, (std::vector<std::string>{"example.com", "play.test"}));
    EXPECT_EQ(p.Direct, (std::vector<std::string>{"Cdn.Example.COM."}));
    EXPECT_EQ(p.Ranges.size(), 2u); // unparsable entries are skipped by their users, not here
    EXPECT_EQ(p.TCPPorts, (std::vector<std::int64_t>{443, 70000}));
    EXPECT_EQ(p.UDPPorts, (std::vector<PortSpan>{{443, 443}, {27000, 27100}}));
    EXPECT_EQ(p.TLS.Ports, (std::vector<std::int64_t>{8443}));
    EXPECT_EQ(p.Apps.Windows, (std::vector<std::string>{"Game.exe"}));
}

TEST(ParseConfig, JsonErrorsGivePositionNotInput) {
    auto c = ParseConfig(R"({"address": "secretvalue)");
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().text().find("secretvalue"), std::string::npos) << c.error().text();
    EXPECT_EQ(ParseConfig("").error().text(), "json: unexpected end of input");
    EXPECT_EQ(ParseConfig("{\"a\":}").error().text(), "json: syntax error at byte 6");
    EXPECT_EQ(ParseConfig(std::string(1000, '[')).error().text(), "json: nested too deeply");
}

TEST(ValidKey, StandardBase64Of32BytesOnly) {
    EXPECT_TRUE(ValidKey(zeroKey));
    EXPECT_FALSE(ValidKey("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")); // no padding
    EXPECT_FALSE(ValidKey(""));
    EXPECT_FALSE(ValidKey(" AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="));
}

} // namespace config_test
} // namespace kestrivon
