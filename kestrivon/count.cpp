#include "kestrivon/count.h"

#include <algorithm>

namespace kestrivon {

void Counter::roll() {
    auto now = _now();
    // The zero time is infinitely old: the first roll starts the first window.
    auto elapsed = _started ? now - _window : Clock::duration::max();
    if (elapsed < std::chrono::seconds(1))
        return;
    _rateUp = _winUp;
    _rateDown = _winDown;
    if (elapsed >= std::chrono::seconds(2))
        _rateUp = _rateDown = 0;
    _winUp = _winDown = 0;
    _window = now;
    _started = true;
}

void Counter::Add(const std::string& app, const std::string& profile, bool up, std::int64_t n) {
    std::lock_guard lock(_mu);
    _keyBuf.assign(app);
    _keyBuf.push_back('\0');
    _keyBuf.append(profile);
    auto it = _byKey.find(std::string_view(_keyBuf));
    if (it == _byKey.end())
        it = _byKey.emplace(_keyBuf, Usage{app, profile, 0, 0}).first;
    roll();
    if (up) {
        it->second.Up += n;
        _winUp += n;
    } else {
        it->second.Down += n;
        _winDown += n;
    }
}

std::pair<std::int64_t, std::int64_t> Counter::Rates() {
    std::lock_guard lock(_mu);
    roll();
    return {_rateUp, _rateDown};
}

std::vector<Usage> Counter::Snapshot() const {
    std::vector<Usage> rows;
    {
        std::lock_guard lock(_mu);
        rows.reserve(_byKey.size());
        for (auto& [k, u] : _byKey)
            rows.push_back(u);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Usage& a, const Usage& b) { return a.Up + a.Down > b.Up + b.Down; });
    return rows;
}

} // namespace kestrivon
