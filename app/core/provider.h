#pragma once
// The provider container: the one place shared state lives.
//
//   inline const Provider<DnsEngine> dnsEngineProvider{"dnsEngineProvider",
//       [](ProviderScope& scope) { return std::make_shared<DnsEngine>(scope.read(apiClientProvider)); }};
//
//   ProviderScope scope;
//   scope.overrideWithValue(apiClientProvider, client);  // start-up results, test fakes
//   DnsEngine& engine = scope.read(dnsEngineProvider);   // created on first read
//   auto sub = scope.watch(profileProvider, [] { /* re-read: it was rebuilt */ });
//
// Values are created lazily and live as long as the scope (keepAlive) or while
// somebody watches them (autoDispose). Reading a provider inside another's
// factory makes the second depend on the first: invalidating the first drops the
// second too. Families give one provider per argument. Single-threaded: the UI
// thread owns the scope.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quelbor {

class ProviderScope;

enum class ProviderLifetime { keepAlive, autoDispose };

// Thrown by providers that exist only to be overridden (start-up results).
class UnimplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ProviderBase {
public:
    ProviderBase(std::string name, ProviderLifetime lifetime)
        : _name(std::move(name))
        , _lifetime(lifetime) {}
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;

    const std::string& name() const { return _name; }
    ProviderLifetime lifetime() const { return _lifetime; }

private:
    std::string _name;
    ProviderLifetime _lifetime;
};

template <class T> class Provider : public ProviderBase {
public:
    using Create = std::function<std::shared_ptr<T>(ProviderScope&)>;

    Provider(std::string name, Create create, ProviderLifetime lifetime = ProviderLifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime)
        , _create(std::move(create)) {}

    // A provider whose value only the scope's owner can give (main, or a test).
    static Create mustOverride(std::string name) {
        return [name = std::move(name)](ProviderScope&) -> std::shared_ptr<T> {
            throw UnimplementedError(name + " must be overridden in ProviderScope");
        };
    }

    std::shared_ptr<T> create(ProviderScope& scope) const { return _create(scope); }

private:
    Create _create;
};

// One provider per argument. The member for an argument is made once and keeps
// its identity, so the scope can tell families' members apart.
template <class T, class Arg> class ProviderFamily {
public:
    using Create = std::function<std::shared_ptr<T>(ProviderScope&, const Arg&)>;

    ProviderFamily(std::string name, Create create, ProviderLifetime lifetime = ProviderLifetime::keepAlive)
        : _name(std::move(name))
        , _create(std::move(create))
        , _lifetime(lifetime) {}
    ProviderFamily(const ProviderFamily&) = delete;
    ProviderFamily& operator=(const ProviderFamily&) = delete;

    const Provider<T>& operator()(const Arg& arg) const {
        auto it = _members.find(arg);
        if (it == _members.end()) {
            auto create = [c = _create, arg](ProviderScope& scope) { return c(scope, arg); };
            it = _members.emplace(arg, std::make_unique<Provider<T>>(_name, create, _lifetime)).first;
        }
        return *it->second;
    }

private:
    std::string _name;
    Create _create;
    ProviderLifetime _lifetime;
    mutable std::map<Arg, std::unique_ptr<Provider<T>>> _members;
};

namespace detail {

struct ProviderEntry {
    std::shared_ptr<void> value;
    std::uint64_t order = 0; // creation order, for disposal in reverse
    int listeners = 0;
    int holders = 0;                               // owners outside the scope that keep a plain pointer (QML)
    std::vector<const ProviderBase*> dependencies; // read while this one was built
    std::map<std::uint64_t, std::function<void()>> onInvalidate;
};

struct ScopeState {
    std::function<std::optional<std::chrono::milliseconds>(int, std::exception_ptr)> retryRule;
    std::unordered_map<const ProviderBase*, ProviderEntry> entries;
    std::unordered_map<const ProviderBase*, std::function<std::shared_ptr<void>(ProviderScope&)>> overrides;
    std::vector<const ProviderBase*> building; // the factories running now, innermost last
    std::unordered_map<const ProviderBase*, std::vector<const ProviderBase*>> pendingDependencies;
    std::uint64_t nextOrder = 1;
    std::uint64_t nextListener = 1;
};

} // namespace detail

// Keeps a watched provider alive (autoDispose) and hears of its invalidation.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderSubscription&& other) noexcept { *this = std::move(other); }
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;
    ~ProviderSubscription() { cancel(); }

    void cancel();
    bool active() const { return _provider != nullptr && !_state.expired(); }

private:
    friend class ProviderScope;
    ProviderSubscription(ProviderScope* scope, std::weak_ptr<detail::ScopeState> state,
                         const ProviderBase* provider, std::uint64_t id, bool holds = false)
        : _scope(scope)
        , _state(std::move(state))
        , _provider(provider)
        , _id(id)
        , _holds(holds) {}

    ProviderScope* _scope = nullptr;
    std::weak_ptr<detail::ScopeState> _state;
    const ProviderBase* _provider = nullptr;
    std::uint64_t _id = 0;
    bool _holds = false;
};

class ProviderScope {
public:
    ProviderScope()
        : _state(std::make_shared<detail::ScopeState>()) {}
    ProviderScope(const ProviderScope&) = delete;
    ProviderScope& operator=(const ProviderScope&) = delete;
    ~ProviderScope() { disposeAll(); }

    // The value, created on first use. A factory's exception reaches the caller
    // and leaves nothing behind, so the next read tries again.
    template <class T> std::shared_ptr<T> get(const Provider<T>& provider) {
        noteDependency(provider);
        if (auto it = _state->entries.find(&provider); it != _state->entries.end())
            return std::static_pointer_cast<T>(it->second.value);
        return std::static_pointer_cast<T>(build(provider, [&provider, this]() -> std::shared_ptr<void> {
            if (auto o = _state->overrides.find(&provider); o != _state->overrides.end())
                return o->second(*this);
            return provider.create(*this);
        }));
    }

    template <class T> T& read(const Provider<T>& provider) { return *get(provider); }

    // Reads and keeps the value alive until the subscription ends; `onInvalidate`
    // runs after the value was dropped, so the listener can read it anew.
    template <class T>
    ProviderSubscription watch(const Provider<T>& provider, std::function<void()> onInvalidate = {}) {
        get(provider);
        auto& entry = _state->entries.at(&provider);
        ++entry.listeners;
        const auto id = _state->nextListener++;
        if (onInvalidate)
            entry.onInvalidate.emplace(id, std::move(onInvalidate));
        return ProviderSubscription(this, _state, &provider, id);
    }

    // Like watch, for an owner that keeps a plain pointer to the value (a QML
    // engine's singleton): while held, the value is never disposed. An
    // invalidation that would reach it throws std::logic_error and drops nothing.
    template <class T> ProviderSubscription hold(const Provider<T>& provider) {
        get(provider);
        auto& entry = _state->entries.at(&provider);
        ++entry.listeners;
        ++entry.holders;
        return ProviderSubscription(this, _state, &provider, _state->nextListener++, true);
    }
    bool held(const ProviderBase& provider) const {
        auto it = _state->entries.find(&provider);
        return it != _state->entries.end() && it->second.holders > 0;
    }

    template <class T> void overrideWith(const Provider<T>& provider, typename Provider<T>::Create create) {
        invalidate(provider);
        _state->overrides[&provider] =
            [create = std::move(create)](ProviderScope& s) -> std::shared_ptr<void> { return create(s); };
    }

    template <class T> void overrideWithValue(const Provider<T>& provider, std::shared_ptr<T> value) {
        overrideWith<T>(provider, [value = std::move(value)](ProviderScope&) { return value; });
    }

    // Drops the value and everything built from it; listeners are told, and the
    // next read builds it again. Refused (std::logic_error, nothing dropped) when
    // a held value would go.
    void invalidate(const ProviderBase& provider);

    bool contains(const ProviderBase& provider) const { return _state->entries.count(&provider) != 0; }

    // The rule for a provider whose asynchronous load failed: the delay before
    // the next try (`retryCount` tries made so far), or none to give up. main
    // gives the service client's rule; without one nothing is retried.
    using RetryRule =
        std::function<std::optional<std::chrono::milliseconds>(int retryCount, std::exception_ptr)>;
    void setRetryRule(RetryRule rule) { _state->retryRule = std::move(rule); }
    RetryRule retryRule() const {
        return _state->retryRule ? _state->retryRule : RetryRule([](int, std::exception_ptr) {
            return std::optional<std::chrono::milliseconds>();
        });
    }

private:
    friend class ProviderSubscription;

    std::shared_ptr<void> build(const ProviderBase& provider,
                                const std::function<std::shared_ptr<void>()>& make);
    void noteDependency(const ProviderBase& provider);
    std::unordered_map<const ProviderBase*, std::vector<const ProviderBase*>>& _pendingDeps();
    void release(const ProviderBase* provider, std::uint64_t id, bool holds);
    // The provider and every value built from it, directly or not.
    std::vector<const ProviderBase*> reach(const ProviderBase* provider) const;
    void dispose(const ProviderBase* provider, std::vector<std::function<void()>>& notify);
    void disposeAll();

    std::shared_ptr<detail::ScopeState> _state;
};

} // namespace quelbor
