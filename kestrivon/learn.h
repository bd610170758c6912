#pragma once
// Which profiles own a destination: statically by their ranges, and
// dynamically by the addresses that DNS answers give for their domains.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrivon/addr.h"
#include "kestrivon/config.h"

namespace kestrivon {

class Destinations {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxLearned = 4096;

    // never: addresses that are never learned (the edge endpoint's address);
    // loopback, link-local, multicast and unspecified ones never are either.
    explicit Destinations(std::vector<Profile> profiles, std::vector<Addr> never = {});

    // The profile whose domains list name, or empty; a direct domain of any
    // profile wins over every profile's domains.
    std::string profileOf(std::string_view name) const;

    // Learns the A and AAAA answers of one DNS response for the profile of its
    // first question. Malformed input stops learning and keeps what it has.
    // At most kMaxLearned entries are kept; the one that expires first goes,
    // and is noted for takeEvicted.
    std::vector<Addr> LearnAddrs(std::span<const std::uint8_t> message);

    // The addresses dropped to make room since the last call (not those
    // forgotten on expiry, nor those learned again since), for whoever
    // routes learned addresses. At most kMaxLearned are kept between calls.
    std::vector<Addr> takeEvicted();

    // Whether a is learned and unexpired.
    bool learned(const Addr& a) const;

    // Candidate profile keys: the unexpired learned one first, then profiles
    // whose ranges contain a, longest prefix first, ties in profile order.
    std::vector<std::string> Keys(const Addr& a) const;

    // Calls f(key) for each candidate of Keys in order until f returns true;
    // returns whether one did. No allocation.
    template <class F> bool visitKeys(const Addr& a, F&& f) const;

    // Whether and by which profile a destination is owned (learned first).
    std::string Of(const Addr& a) const;

    // Removes expired learned entries.
    void Forget();

    std::size_t learnedCount() const;
    void setClock(std::function<Clock::time_point()> now) { _now = std::move(now); }

private:
    struct Learnt {
        int key; // index into _keys
        Clock::time_point until;
    };
    struct RangeKey {
        Addr masked;
        int bits;
        bool operator==(const RangeKey&) const = default;
    };
    struct RangeHash {
        std::size_t operator()(const RangeKey& k) const noexcept {
            return AddrHash{}(k.masked) * 131 + std::size_t(k.bits);
        }
    };
    // Per family: every prefix length in use, longest first, and the keys
    // (in position order) owning a range of that exact masked prefix. IPv4
    // prefixes are keyed by length and masked value in one integer, which
    // keeps the per-packet lookups cheap.
    struct Table {
        std::vector<int> lengths;
        std::unordered_map<RangeKey, std::vector<int>, RangeHash> ranges;
    };
    struct Table4 {
        std::vector<int> lengths;
        std::unordered_map<std::uint64_t, std::vector<int>> ranges;
    };
    static std::uint64_t key4(std::uint32_t v, int bits) {
        std::uint32_t m = bits == 0 ? 0 : v & (~std::uint32_t(0) << (32 - bits));
        return std::uint64_t(bits) << 32 | m;
    }
    template <class F> bool visitRanges(const Addr& a, int first, F& f) const;

    bool learnable(const Addr& a) const;
    void evictOne(bool forRoom);

    mutable std::shared_mutex _mu;
    std::vector<Profile> _profiles;
    std::vector<std::string> _keys;   // distinct keys in order of first position
    std::vector<std::string> _direct; // every profile's direct domains, lower case
    Table4 _v4;
    Table _v6;
    std::unordered_map<Addr, Learnt, AddrHash> _learned;
    std::set<std::pair<Clock::time_point, Addr>> _byExpiry;
    std::unordered_set<Addr, AddrHash> _evicted;
    std::vector<Addr> _never;
    std::function<Clock::time_point()> _now = [] { return Clock::now(); };
};

template <class F> bool Destinations::visitKeys(const Addr& a, F&& f) const {
    std::shared_lock lock(_mu);
    int first = -1;
    if (auto it = _learned.find(a); it != _learned.end() && it->second.until > _now()) {
        first = it->second.key;
        if (f(std::string_view(_keys[std::size_t(first)])))
            return true;
    }
    if (!a.valid())
        return false;
    return visitRanges(a, first, f);
}

template <class F> bool Destinations::visitRanges(const Addr& a, int first, F& f) const {
    // A key is a candidate once, at its longest containing prefix.
    std::uint64_t seenSmall = 0;
    std::vector<bool> seenBig;
    auto seen = [&](int k) {
        if (k < 64) {
            bool was = seenSmall >> k & 1;
            seenSmall |= std::uint64_t(1) << k;
            return was;
        }
        if (seenBig.empty())
            seenBig.assign(_keys.size(), false);
        bool was = seenBig[std::size_t(k)];
        seenBig[std::size_t(k)] = true;
        return was;
    };
    auto each = [&](const std::vector<int>& owners) {
        for (int k : owners) {
            if (seen(k) || k == first)
                continue;
            if (f(std::string_view(_keys[std::size_t(k)])))
                return true;
        }
        return false;
    };
    if (a.is4()) {
        std::uint32_t v = a.v4Value();
        for (int bits : _v4.lengths)
            if (auto it = _v4.ranges.find(key4(v, bits)); it != _v4.ranges.end() && each(it->second))
                return true;
        return false;
    }
    for (int bits : _v6.lengths)
        if (auto it = _v6.ranges.find(RangeKey{Prefix{a, bits}.masked().addr, bits});
            it != _v6.ranges.end() && each(it->second))
            return true;
    return false;
}

} // namespace kestrivon
