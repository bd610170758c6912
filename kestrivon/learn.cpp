#include "kestrivon/learn.h"

#include <algorithm>
#include <cctype>

namespace kestrivon {

namespace {

std::string lower(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return r;
}

bool matches(std::string_view name, std::string_view entry) {
    if (name == entry)
        return true;
    return name.size() > entry.size() && name.ends_with(entry) && name[name.size() - entry.size() - 1] == '.';
}

// Our own reader of the parts of a DNS message that learning needs. Every
// read is bounds-checked; compression pointers must point strictly backwards
// (so they cannot loop) and names stay within 255 bytes.
class DnsReader {
public:
    explicit DnsReader(std::span<const std::uint8_t> m)
        : _m(m) {}

    bool u16(std::size_t& off, std::uint16_t& v) const {
        if (off + 2 > _m.size())
            return false;
        v = std::uint16_t(_m[off] << 8 | _m[off + 1]);
        off += 2;
        return true;
    }
    bool u32(std::size_t& off, std::uint32_t& v) const {
        if (off + 4 > _m.size())
            return false;
        v = std::uint32_t(_m[off]) << 24 | std::uint32_t(_m[off + 1]) << 16 |
            std::uint32_t(_m[off + 2]) << 8 | _m[off + 3];
        off += 4;
        return true;
    }

    // Reads a name at off (advancing past it in the message); text gets the
    // dotted form with its final dot ("." for the root) when asked for.
    bool name(std::size_t& off, std::string* text) const {
        std::size_t pos = off;
        std::size_t wire = 0;
        bool jumped = false;
        std::size_t limit = off; // a pointer must point before this
        if (text)
            text->clear();
        for (int steps = 0; steps < 256; ++steps) {
            if (pos >= _m.size())
                return false;
            std::uint8_t len = _m[pos];
            if ((len & 0xc0) == 0xc0) {
                if (pos + 2 > _m.size())
                    return false;
                std::size_t target = std::size_t(len & 0x3f) << 8 | _m[pos + 1];
                if (!jumped)
                    off = pos + 2;
                if (target >= limit)
                    return false;
                limit = target;
                pos = target;
                jumped = true;
                continue;
            }
            if (len & 0xc0)
                return false; // reserved label types
            if (len == 0) {
                if (!jumped)
                    off = pos + 1;
                if (text && text->empty())
                    *text = ".";
                return wire + 1 <= 255;
            }
            if (pos + 1 + len > _m.size())
                return false;
            wire += 1 + len;
            if (wire > 255)
                return false;
            if (text) {
                text->append(reinterpret_cast<const char*>(&_m[pos + 1]), len);
                text->push_back('.');
            }
            pos += 1 + len;
        }
        return false;
    }

    std::span<const std::uint8_t> bytes() const { return _m; }

private:
    std::span<const std::uint8_t> _m;
};

} // namespace

Destinations::Destinations(std::vector<Profile> profiles, std::vector<Addr> never)
    : _profiles(std::move(profiles))
    , _never(std::move(never)) {
    std::unordered_map<std::string, int> keyIndex;
    for (auto& p : _profiles) {
        int k;
        if (auto it = keyIndex.find(p.Key); it != keyIndex.end()) {
            k = it->second;
        } else {
            k = int(_keys.size());
            keyIndex.emplace(p.Key, k);
            _keys.push_back(p.Key);
        }
        for (auto& d : p.Direct)
            _direct.push_back(lower(d));
        for (auto& r : p.Ranges) {
            auto parsed = ParsePrefix(r);
            if (!parsed)
                continue;
            Prefix m = parsed->masked();
            auto add = [&](auto& t, auto key) {
                auto& owners = t.ranges[key];
                if (std::find(owners.begin(), owners.end(), k) == owners.end())
                    owners.insert(std::upper_bound(owners.begin(), owners.end(), k), k);
                if (std::find(t.lengths.begin(), t.lengths.end(), m.bits) == t.lengths.end())
                    t.lengths.push_back(m.bits);
            };
            if (m.addr.is4())
                add(_v4, key4(m.addr.v4Value(), m.bits));
            else
                add(_v6, RangeKey{m.addr, m.bits});
        }
    }
    std::sort(_v4.lengths.begin(), _v4.lengths.end(), std::greater<>());
    std::sort(_v6.lengths.begin(), _v6.lengths.end(), std::greater<>());
}

std::string Destinations::profileOf(std::string_view rawName) const {
    std::string name = lower(rawName);
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    for (auto& d : _direct)
        if (matches(name, d))
            return {};
    for (auto& p : _profiles)
        for (auto& d : p.Domains)
            if (matches(name, d))
                return p.Key;
    return {};
}

bool Destinations::learnable(const Addr& raw) const {
    Addr a = raw.unmap();
    if (a.isUnspecified() || a.isLoopback() || a.isLinkLocal() || a.isMulticast())
        return false;
    for (auto& n : _never)
        if (n.unmap() == a)
            return false;
    return true;
}

void Destinations::evictOne(bool forRoom) {
    if (_byExpiry.empty())
        return;
    auto it = _byExpiry.begin();
    if (forRoom) {
        if (_evicted.size() >= kMaxLearned)
            _evicted.clear(); // nobody took them: the routes' own cap covers these
        _evicted.insert(it->second);
    }
    _learned.erase(it->second);
    _byExpiry.erase(it);
}

std::vector<Addr> Destinations::takeEvicted() {
    std::unique_lock lock(_mu);
    std::vector<Addr> out(_evicted.begin(), _evicted.end());
    _evicted.clear();
    return out;
}

bool Destinations::learned(const Addr& a) const {
    std::shared_lock lock(_mu);
    auto it = _learned.find(a);
    return it != _learned.end() && it->second.until > _now();
}

std::vector<Addr> Destinations::LearnAddrs(std::span<const std::uint8_t> m) {
    std::vector<Addr> out;
    DnsReader r(m);
    std::size_t off = 0;
    std::uint16_t id, flags, qd, an, ns, ar;
    if (!r.u16(off, id) || !r.u16(off, flags) || !r.u16(off, qd) || !r.u16(off, an) || !r.u16(off, ns) ||
        !r.u16(off, ar))
        return out;
    if (!(flags & 0x8000) || (flags & 0x000f) != 0)
        return out;
    if (qd == 0)
        return out;
    std::string qname;
    std::uint16_t qtype, qclass;
    if (!r.name(off, &qname) || !r.u16(off, qtype) || !r.u16(off, qclass))
        return out;
    std::string profile = profileOf(qname);
    if (profile.empty())
        return out;
    for (int i = 1; i < qd; ++i)
        if (!r.name(off, nullptr) || !r.u16(off, qtype) || !r.u16(off, qclass))
            return out;
    int key = int(std::find(_keys.begin(), _keys.end(), profile) - _keys.begin());

    std::unique_lock lock(_mu);
    auto now = _now();
    for (int i = 0; i < an; ++i) {
        std::uint16_t type, cls, rdlen;
        std::uint32_t ttl;
        if (!r.name(off, nullptr) || !r.u16(off, type) || !r.u16(off, cls) || !r.u32(off, ttl) ||
            !r.u16(off, rdlen))
            break;
        if (off + rdlen > m.size())
            break;
        auto rdata = m.subspan(off, rdlen);
        off += rdlen;
        Addr a;
        if (type == 1) {
            if (rdlen != 4)
                break;
            a = Addr::fromBytes(rdata);
        } else if (type == 28) {
            if (rdlen != 16)
                break;
            a = Addr::fromBytes(rdata);
        } else {
            continue;
        }
        if (!learnable(a))
            continue;
        std::int64_t life = std::min<std::int64_t>(ttl, 86400);
        if (life <= 1800)
            life = 1800;
        auto until = now + std::chrono::seconds(life);
        if (auto it = _learned.find(a); it != _learned.end()) {
            _byExpiry.erase({it->second.until, a});
            it->second = {key, until};
        } else {
            while (_learned.size() >= kMaxLearned)
                evictOne(true);
            _learned.emplace(a, Learnt{key, until});
            _evicted.erase(a);
        }
        _byExpiry.insert({until, a});
        out.push_back(a);
    }
    return out;
}

std::vector<std::string> Destinations::Keys(const Addr& a) const {
    std::vector<std::string> out;
    visitKeys(a, [&](std::string_view k) {
        out.emplace_back(k);
        return false;
    });
    return out;
}

std::string Destinations::Of(const Addr& a) const {
    std::string out;
    visitKeys(a, [&](std::string_view k) {
        out = k;
        return true;
    });
    return out;
}

void Destinations::Forget() {
    std::unique_lock lock(_mu);
    auto now = _now();
    while (!_byExpiry.empty() && _byExpiry.begin()->first <= now)
        evictOne(false);
}

std::size_t Destinations::learnedCount() const {
    std::shared_lock lock(_mu);
    return _learned.size();
}

} // namespace kestrivon
