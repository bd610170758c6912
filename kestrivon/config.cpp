#include "kestrivon/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

#include "kestrivon/addr.h"
#include "kestrivon/json_read.h"
#include "kestrivon/keys.h"

namespace kestrivon {

using jsonread::json;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// raw gives the value as the config text writes it, for the error.
Error readSpan(const json& v, PortSpan& out, const std::function<std::string()>& raw) {
    std::int64_t n = 0;
    if (jsonread::asInt(v, n))
        return out.set(n, n);
    if (v.is_array() && v.size() == 2) {
        std::int64_t lo = 0, hi = 0;
        if (jsonread::asInt(v[0], lo) && jsonread::asInt(v[1], hi))
            return out.set(lo, hi);
    }
    return Error("port: want 443 or [lo, hi], got " + raw());
}

// text is the whole config text and index the profile's place in its list.
Error readProfile(const json& p, std::string_view text, std::size_t index, Profile& out) {
    if (!p.is_object())
        return jsonread::typeError("profiles.profiles[]", "an object", p);
    using namespace jsonread;
    if (auto e = readString(p, "key", "profile.key", out.Key))
        return e;
    if (auto e = readString(p, "name", "profile.name", out.Name))
        return e;
    if (auto e = readStrings(p, "domains", "profile.domains", out.Domains))
        return e;
    if (auto e = readStrings(p, "direct_domains", "profile.direct_domains", out.Direct))
        return e;
    if (auto e = readStrings(p, "ranges", "profile.ranges", out.Ranges))
        return e;
    if (auto e = readInts(p, "tcp_ports", "profile.tcp_ports", out.TCPPorts))
        return e;
    if (auto v = find(p, "udp_ports")) {
        if (!v->is_array())
            return typeError("profile.udp_ports", "a list", *v);
        for (std::size_t k = 0; k < v->size(); ++k) {
            const json& s = (*v)[k];
            auto raw = [&] {
                const PathStep path[] = {"profiles", "profiles", index, "udp_ports", k};
                return std::string(rawValue(text, path).value_or(s.dump()));
            };
            PortSpan span;
            if (!s.is_null())
                if (auto e = readSpan(s, span, raw))
                    return e;
            out.UDPPorts.push_back(span);
        }
    }
    if (auto tls = find(p, "tls")) {
        if (!tls->is_object())
            return typeError("profile.tls", "an object", *tls);
        if (auto e = readStrings(*tls, "sni", "profile.tls.sni", out.TLS.SNI))
            return e;
        if (auto e = readInts(*tls, "ports", "profile.tls.ports", out.TLS.Ports))
            return e;
    }
    if (auto apps = find(p, "apps")) {
        if (!apps->is_object())
            return typeError("profile.apps", "an object", *apps);
        if (auto e = readStrings(*apps, "android", "profile.apps.android", out.Apps.Android))
            return e;
        if (auto e = readStrings(*apps, "windows", "profile.apps.windows", out.Apps.Windows))
            return e;
    }
    return {};
}

Error decode(const json& j, std::string_view text, Config& c) {
    using namespace jsonread;
    if (!j.is_object()) {
        if (j.is_null())
            return {};
        return typeError("config", "an object", j);
    }
    if (auto e = readInt(j, "device_id", "device_id", c.DeviceID))
        return e;
    if (auto e = readString(j, "address", "address", c.Address))
        return e;
    std::int64_t mtu = 0;
    if (auto e = readInt(j, "mtu", "mtu", mtu))
        return e;
    if (mtu < INT32_MIN || mtu > INT32_MAX)
        return Error("json: mtu: number out of range");
    c.MTU = int(mtu);
    if (auto edge = find(j, "edge")) {
        if (!edge->is_object())
            return typeError("edge", "an object", *edge);
        if (auto e = readString(*edge, "endpoint", "edge.endpoint", c.Edge.Endpoint))
            return e;
        if (auto e = readString(*edge, "public_key", "edge.public_key", c.Edge.PublicKey))
            return e;
        if (auto e = readInt(*edge, "keepalive", "edge.keepalive", c.Edge.Keepalive))
            return e;
    }
    if (auto e = readBool(j, "ready", "ready", c.Ready))
        return e;
    if (auto e = readBool(j, "observe", "observe", c.Observe))
        return e;
    if (auto ps = find(j, "profiles")) {
        if (!ps->is_object())
            return typeError("profiles", "an object", *ps);
        if (auto e = readInt(*ps, "version", "profiles.version", c.Profiles.Version))
            return e;
        if (auto list = find(*ps, "profiles")) {
            if (!list->is_array())
                return typeError("profiles.profiles", "a list", *list);
            for (std::size_t i = 0; i < list->size(); ++i) {
                const json& p = (*list)[i];
                Profile prof;
                if (!p.is_null())
                    if (auto e = readProfile(p, text, i, prof))
                        return e;
                c.Profiles.List.push_back(std::move(prof));
            }
        }
    }
    return {};
}

} // namespace

Error PortSpan::set(std::int64_t lo, std::int64_t hi) {
    if (lo <= 0 || hi > 65535 || hi < lo) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "port range %lld-%lld", (long long)lo, (long long)hi);
        return Error(buf);
    }
    Lo = std::uint16_t(lo);
    Hi = std::uint16_t(hi);
    return {};
}

bool ValidKey(std::string_view text) {
    return keyHex(text).ok();
}

Result<Config> ParseConfig(std::string_view bytes) {
    json j;
    if (auto e = jsonread::parse(bytes, j))
        return e;
    Config c;
    if (auto e = decode(j, bytes, c))
        return e;
    if (!c.Ready || c.Edge.Endpoint.empty())
        return Error("kestrivon: the route is not open yet");
    if (auto p = ParsePrefix(c.Address); !p)
        return p.error().wrap("kestrivon: address");
    if (auto ep = ParseAddrPort(c.Edge.Endpoint); !ep)
        return ep.error().wrap("kestrivon: edge endpoint");
    if (!ValidKey(c.Edge.PublicKey))
        return Error("kestrivon: edge key");
    if (c.MTU == 0)
        c.MTU = 1420;
    if (c.MTU < 1280 || c.MTU > 1420)
        return Error("kestrivon: mtu " + std::to_string(c.MTU));
    for (auto& p : c.Profiles.List)
        for (auto& d : p.Domains) {
            d = lower(std::move(d));
            if (!d.empty() && d.back() == '.')
                d.pop_back();
        }
    return c;
}

} // namespace kestrivon
