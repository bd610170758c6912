#include "app/core/provider.h"
#include "app/core/retrying.h"

#include "tests/support/qt_test.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

struct Counter {
    explicit Counter(int v, int* disposed = nullptr)
        : value(v)
        , _disposed(disposed) {}
    ~Counter() {
        if (_disposed)
            ++*_disposed;
    }
    int value;
    int* _disposed;
};

int built = 0;
int disposed = 0;

const Provider<Counter> baseProvider{"baseProvider", [](ProviderScope&) {
                                         ++built;
                                         return std::make_shared<Counter>(1, &disposed);
                                     }};
const Provider<Counter> doubledProvider{
    "doubledProvider",
    [](ProviderScope& s) { return std::make_shared<Counter>(s.read(baseProvider).value * 2, &disposed); }};
const Provider<Counter> transientProvider{
    "transientProvider", [](ProviderScope&) { return std::make_shared<Counter>(7, &disposed); },
    ProviderLifetime::autoDispose};
const Provider<Counter> unsetProvider{"unsetProvider", Provider<Counter>::mustOverride("unsetProvider")};
const ProviderFamily<Counter, int> squareFamily{
    "squareFamily", [](ProviderScope&, const int& n) { return std::make_shared<Counter>(n * n); }};

class ProviderScopeTest : public ::testing::Test {
protected:
    void SetUp() override { built = disposed = 0; }
};

TEST_F(ProviderScopeTest, CreatesLazilyOnceAndDisposesWithTheScope) {
    {
        ProviderScope scope;
        EXPECT_EQ(built, 0);
        EXPECT_EQ(scope.read(baseProvider).value, 1);
        EXPECT_EQ(&scope.read(baseProvider), &scope.read(baseProvider));
        EXPECT_EQ(built, 1);
    }
    EXPECT_EQ(disposed, 1);
}

TEST_F(ProviderScopeTest, OverrideReplacesTheFactory) {
    ProviderScope scope;
    scope.overrideWithValue(baseProvider, std::make_shared<Counter>(5));
    EXPECT_EQ(scope.read(doubledProvider).value, 10);
    EXPECT_EQ(built, 0);
}

TEST_F(ProviderScopeTest, MustOverrideThrowsItsMessageAndLeavesNothing) {
    ProviderScope scope;
    try {
        scope.read(unsetProvider);
        FAIL();
    } catch (const UnimplementedError& e) {
        EXPECT_STREQ(e.what(), "unsetProvider must be overridden in ProviderScope");
    }
    EXPECT_FALSE(scope.contains(unsetProvider));
}

TEST_F(ProviderScopeTest, InvalidationRebuildsDependentsAndTellsListeners) {
    ProviderScope scope;
    int told = 0;
    auto sub = scope.watch(doubledProvider, [&] { ++told; });
    EXPECT_EQ(built, 1);
    scope.invalidate(baseProvider);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(scope.contains(doubledProvider));
    EXPECT_EQ(scope.read(doubledProvider).value, 2);
    EXPECT_EQ(built, 2);
}

TEST_F(ProviderScopeTest, AutoDisposeLivesWhileWatched) {
    ProviderScope scope;
    {
        auto a = scope.watch(transientProvider);
        auto b = scope.watch(transientProvider);
        a.cancel();
        EXPECT_TRUE(scope.contains(transientProvider));
    }
    EXPECT_FALSE(scope.contains(transientProvider));
    EXPECT_EQ(disposed, 1);
}

// A held value (a QML singleton's) is never disposed under its holder: an
// invalidation that would reach it, directly or through what it was built
// from, is refused whole, and allowed again once the hold ends.
TEST_F(ProviderScopeTest, HeldValuesAreNeverDisposedUnderTheirHolder) {
    ProviderScope scope;
    auto hold = scope.hold(doubledProvider);
    Counter* held = &scope.read(doubledProvider);
    EXPECT_TRUE(scope.held(doubledProvider));
    EXPECT_FALSE(scope.held(baseProvider));
    for (const ProviderBase* p :
         std::initializer_list<const ProviderBase*>{&baseProvider, &doubledProvider}) {
        EXPECT_THROW(scope.invalidate(*p), std::logic_error) << p->name();
        EXPECT_TRUE(scope.contains(baseProvider));
        EXPECT_EQ(&scope.read(doubledProvider), held);
    }
    EXPECT_THROW(scope.overrideWithValue(baseProvider, std::make_shared<Counter>(5)), std::logic_error);
    EXPECT_EQ(scope.read(doubledProvider).value, 2);
    EXPECT_EQ(disposed, 0);

    hold.cancel();
    EXPECT_TRUE(scope.contains(doubledProvider)); // keepAlive: still there, no longer held
    EXPECT_FALSE(scope.held(doubledProvider));
    scope.invalidate(baseProvider);
    EXPECT_FALSE(scope.contains(doubledProvider));
    EXPECT_EQ(disposed, 2);
}

TEST_F(ProviderScopeTest, AHeldAutoDisposeValueOutlivesItsWatchers) {
    ProviderScope scope;
    auto hold = scope.hold(transientProvider);
    scope.watch(transientProvider).cancel();
    EXPECT_TRUE(scope.contains(transientProvider));
    auto moved = std::move(hold); // the hold goes with its subscription
    EXPECT_TRUE(scope.held(transientProvider));
    moved.cancel();
    EXPECT_FALSE(scope.contains(transientProvider));
    EXPECT_EQ(disposed, 1);
}

TEST_F(ProviderScopeTest, FamilyMembersAreDistinctAndStable) {
    ProviderScope scope;
    EXPECT_EQ(&squareFamily(3), &squareFamily(3));
    EXPECT_EQ(scope.read(squareFamily(3)).value, 9);
    EXPECT_EQ(scope.read(squareFamily(4)).value, 16);
    scope.invalidate(squareFamily(3));
    EXPECT_FALSE(scope.contains(squareFamily(3)));
    EXPECT_TRUE(scope.contains(squareFamily(4)));
}

TEST_F(ProviderScopeTest, SubscriptionOutlivingTheScopeIsHarmless) {
    ProviderSubscription sub;
    {
        ProviderScope scope;
        sub = scope.watch(transientProvider);
    }
    EXPECT_FALSE(sub.active());
}

TEST(ProviderScope, AsynchronousLoadsFollowTheScopesRetryRule) {
    ProviderScope scope;
    QList<int> asked;
    scope.setRetryRule([&asked](int retry, std::exception_ptr) -> std::optional<std::chrono::milliseconds> {
        asked << retry;
        if (retry < 3)
            return std::chrono::milliseconds(1);
        return std::nullopt;
    });
    int calls = 0;
    const auto flaky = [&calls]() -> QCoro::Task<int> {
        if (++calls < 3)
            throw std::runtime_error("not yet");
        co_return calls;
    };
    EXPECT_EQ(test::await(loadWithRetry<int>(scope.retryRule(), flaky)), 3);
    EXPECT_EQ(asked, (QList<int>{0, 1}));

    calls = -10;
    asked.clear();
    EXPECT_THROW(test::await(loadWithRetry<int>(scope.retryRule(), flaky)), std::runtime_error);
    EXPECT_EQ(asked, (QList<int>{0, 1, 2, 3})) << "four tries in all, then the last error";

    ProviderScope plain;
    calls = 0;
    EXPECT_THROW(test::await(loadWithRetry<int>(plain.retryRule(), flaky)), std::runtime_error);
    EXPECT_EQ(calls, 1) << "no rule: no retry";
}

} // namespace
} // namespace quelbor
