#include "kestrivon/direct/tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrivon::direct {
namespace {

TEST(TaskGroup, ReportsTasksThatEndByAnException) {
    std::mutex mu;
    std::vector<std::string> seen;
    TaskGroup g([&](std::string_view what) {
        std::lock_guard lock(mu);
        seen.emplace_back(what);
    });
    ASSERT_TRUE(g.spawn([] {}));
    ASSERT_TRUE(g.spawn([] { throw std::runtime_error("relay broke"); }));
    ASSERT_TRUE(g.spawn([] { throw 7; }));
    g.wait();
    EXPECT_EQ(g.running(), 0u);
    EXPECT_EQ(g.failed(), 2u);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"relay broke", "unknown exception"}));
}

} // namespace
} // namespace kestrivon::direct
