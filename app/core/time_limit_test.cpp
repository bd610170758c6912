#include "app/core/async_completion.h"
#include "app/core/deadline.h"

#include "tests/support/qt_test.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::await;

// A call that ends from the event loop, after its caller started waiting.
QCoro::Task<int> endsSoon() {
    AsyncCompletion<int> gate;
    QMetaObject::invokeMethod(
        qApp, [gate] { gate.complete(7); }, Qt::QueuedConnection);
    co_return co_await gate;
}

QCoro::Task<int> endsAt(AsyncCompletion<int> gate) {
    co_return co_await gate;
}

QCoro::Task<> dropped(QCoro::Task<int> call) {
    co_await std::move(call);
}

struct LimitCase {
    const char* name;
    // Waits under `limit` for `call`; true when it ended in time.
    std::function<bool(QCoro::Task<int> call, std::chrono::milliseconds limit)> endedInTime;
    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class TimeLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TimeLimits, ALimitWhoseCallEndedDoesNotWakeTheThreadLater) {
    const auto limit = 31ms;
    ASSERT_TRUE(GetParam().endedInTime(endsSoon(), limit));
    EXPECT_EQ(test::oneShotTimersWithin(limit * 4, limit), 0);
}

TEST_P(TimeLimits, ACallThatDoesNotEndIsCutAtTheLimit) {
    AsyncCompletion<int> gate;
    EXPECT_FALSE(GetParam().endedInTime(endsAt(gate), 20ms));
    gate.complete(1); // the late end is dropped
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TimeLimits,
    ::testing::Values(LimitCase{"withTimeout",
                                [](QCoro::Task<int> call, auto limit) {
                                    return await(withTimeout(std::move(call), limit)).has_value();
                                }},
                      LimitCase{"finishesWithin",
                                [](QCoro::Task<int> call, auto limit) {
                                    return await(finishesWithin(dropped(std::move(call)), limit));
                                }},
                      LimitCase{"withDeadline",
                                [](QCoro::Task<int> call, auto limit) {
                                    try {
                                        return await(withDeadline(std::move(call), limit, "the call")) == 7;
                                    } catch (const DeadlineExceeded&) {
                                        return false;
                                    }
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quelbor
