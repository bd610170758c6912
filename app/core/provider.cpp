#include "app/core/provider.h"

#include <algorithm>

namespace quelbor {

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        _scope = std::exchange(other._scope, nullptr);
        _state = std::move(other._state);
        _provider = std::exchange(other._provider, nullptr);
        _id = std::exchange(other._id, 0);
        _holds = std::exchange(other._holds, false);
    }
    return *this;
}

void ProviderSubscription::cancel() {
    if (_provider && !_state.expired())
        _scope->release(_provider, _id, _holds);
    _provider = nullptr;
    _state.reset();
}

std::shared_ptr<void> ProviderScope::build(const ProviderBase& provider,
                                           const std::function<std::shared_ptr<void>()>& make) {
    if (std::find(_state->building.begin(), _state->building.end(), &provider) != _state->building.end())
        throw std::logic_error(provider.name() + " depends on itself");
    _state->building.push_back(&provider);
    std::shared_ptr<void> value;
    try {
        value = make();
    } catch (...) {
        _state->building.pop_back();
        _pendingDeps().erase(&provider);
        throw;
    }
    _state->building.pop_back();
    if (!value)
        throw std::logic_error(provider.name() + " created no value");

    auto& entry = _state->entries[&provider];
    entry.value = value;
    entry.order = _state->nextOrder++;
    // Dependencies were recorded against this provider while it was being built.
    if (auto pending = _pendingDeps().find(&provider); pending != _pendingDeps().end()) {
        entry.dependencies = std::move(pending->second);
        _pendingDeps().erase(pending);
    }
    return value;
}

// Dependencies of factories still running, keyed by the provider being built.
// Kept outside ScopeState's entries so a failed build leaves no entry behind.
std::unordered_map<const ProviderBase*, std::vector<const ProviderBase*>>& ProviderScope::_pendingDeps() {
    return _state->pendingDependencies;
}

void ProviderScope::noteDependency(const ProviderBase& provider) {
    if (_state->building.empty())
        return;
    const ProviderBase* dependent = _state->building.back();
    auto& list = _pendingDeps()[dependent];
    if (std::find(list.begin(), list.end(), &provider) == list.end())
        list.push_back(&provider);
}

std::vector<const ProviderBase*> ProviderScope::reach(const ProviderBase* provider) const {
    std::vector<const ProviderBase*> out;
    if (!_state->entries.count(provider))
        return out;
    out.push_back(provider);
    for (size_t i = 0; i < out.size(); ++i) {
        for (const auto& [key, entry] : _state->entries) {
            const auto& deps = entry.dependencies;
            if (std::find(deps.begin(), deps.end(), out[i]) != deps.end() &&
                std::find(out.begin(), out.end(), key) == out.end())
                out.push_back(key);
        }
    }
    return out;
}

void ProviderScope::invalidate(const ProviderBase& provider) {
    for (const auto* p : reach(&provider)) {
        if (_state->entries.at(p).holders > 0)
            throw std::logic_error("invalidating " + provider.name() + " would dispose " + p->name() +
                                   ", which is held outside the scope");
    }
    std::vector<std::function<void()>> notify;
    dispose(&provider, notify);
    for (auto& f : notify)
        f();
}

void ProviderScope::dispose(const ProviderBase* provider, std::vector<std::function<void()>>& notify) {
    auto it = _state->entries.find(provider);
    if (it == _state->entries.end())
        return;
    // Dependents first: they were built from this value.
    std::vector<const ProviderBase*> dependents;
    for (auto& [key, entry] : _state->entries) {
        if (std::find(entry.dependencies.begin(), entry.dependencies.end(), provider) !=
            entry.dependencies.end())
            dependents.push_back(key);
    }
    for (auto* d : dependents)
        dispose(d, notify);

    it = _state->entries.find(provider);
    if (it == _state->entries.end())
        return;
    for (auto& [id, f] : it->second.onInvalidate)
        notify.push_back(f);
    // Move the value out before erasing, so its destructor runs with the map consistent.
    auto value = std::move(it->second.value);
    _state->entries.erase(it);
    value.reset();
}

void ProviderScope::release(const ProviderBase* provider, std::uint64_t id, bool holds) {
    auto it = _state->entries.find(provider);
    if (it == _state->entries.end())
        return;
    it->second.onInvalidate.erase(id);
    if (holds)
        --it->second.holders;
    if (--it->second.listeners <= 0 && provider->lifetime() == ProviderLifetime::autoDispose) {
        std::vector<std::function<void()>> notify; // nobody listens: nobody to tell
        dispose(provider, notify);
    }
}

void ProviderScope::disposeAll() {
    // Newest first: a value may hold references to those it was built from.
    std::vector<std::pair<std::uint64_t, const ProviderBase*>> order;
    for (auto& [key, entry] : _state->entries)
        order.emplace_back(entry.order, key);
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [_, key] : order) {
        auto it = _state->entries.find(key);
        if (it == _state->entries.end())
            continue;
        auto value = std::move(it->second.value);
        _state->entries.erase(it);
        value.reset();
    }
}

} // namespace quelbor
