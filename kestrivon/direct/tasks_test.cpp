/*
 * Checks the worker pool through its public calls: how failing jobs are counted and told, and how
 * many jobs run at once. Both tests declare the state their jobs touch before the pool, so it
 * outlives the threads, and read their final results after close(), when no job can still be
 * running.
 */
#include "kestrivon/direct/tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrivon::direct {
namespace {

TEST(WorkerPool, ReportsJobsThatEndByAnException) {
    std::mutex mu;
    std::vector<std::string> seen;
    WorkerPool g(4, [&](std::string_view what) {
        std::lock_guard lock(mu);
        seen.emplace_back(what);
    });
    ASSERT_TRUE(g.submit([] {}));
    ASSERT_TRUE(g.submit([] { throw std::runtime_error("relay broke"); }));
    // Not a std::exception, so it takes the catch-all branch and is reported as "unknown
    // exception".
    ASSERT_TRUE(g.submit([] { throw 7; }));
    g.close();
    EXPECT_EQ(g.pending(), 0u);
    EXPECT_EQ(g.threads(), 0u);
    EXPECT_EQ(g.failed(), 2u);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"relay broke", "unknown exception"}));
    EXPECT_FALSE(g.submit([] {})) << "closed";
}

// Jobs that wait run side by side up to the pool's size; the rest queue and
// still all run before close returns.
TEST(WorkerPool, WaitingJobsRunSideBySideUpToTheLimit) {
    constexpr int limit = 3, jobs = 8;
    std::mutex mu;
    std::condition_variable cv;
    int inside = 0, most = 0;
    bool release = false;
    std::atomic<int> ran{0};
    WorkerPool g(limit);
    for (int i = 0; i < jobs; ++i)
        ASSERT_TRUE(g.submit([&] {
            std::unique_lock lock(mu);
            most = std::max(most, ++inside);
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            --inside;
            ++ran;
        }));
    {
        std::unique_lock lock(mu);
        // Passes only once three jobs are blocked inside together. The other five find release
        // already true and don't wait, yet the three threads still cap them.
        cv.wait(lock, [&] { return inside == limit; });
        release = true;
    }
    cv.notify_all();
    g.close();
    EXPECT_EQ(ran.load(), jobs);
    EXPECT_EQ(most, limit);
    EXPECT_EQ(g.threads(), 0u);
}

} // namespace
} // namespace kestrivon::direct
