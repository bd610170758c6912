#include "app/core/write_chain.h"

#include <gtest/gtest.h>

#include <memory>

namespace quelbor {
namespace {

QCoro::Task<> waitTurn(WriteChain::Place& place, bool& turned) {
    co_await place.turn();
    turned = true;
}

TEST(WriteChain, TheNextWriteWaitsForThePlaceBefore) {
    WriteChain chain;
    auto first = std::make_unique<WriteChain::Place>(chain.join());
    WriteChain::Place second = chain.join();
    bool turned = false;
    auto wait = waitTurn(second, turned);
    EXPECT_FALSE(turned);
    first.reset();
    EXPECT_TRUE(turned);
}

TEST(WriteChain, AMovedPlaceHoldsTheQueueUntilItsNewOwnerGoes) {
    WriteChain chain;
    std::unique_ptr<WriteChain::Place> owner;
    {
        WriteChain::Place place = chain.join();
        owner = std::make_unique<WriteChain::Place>(std::move(place));
    } // the moved-from place ends here
    WriteChain::Place next = chain.join();
    bool turned = false;
    auto wait = waitTurn(next, turned);
    EXPECT_FALSE(turned);
    owner.reset();
    EXPECT_TRUE(turned);
}

TEST(WriteChain, AMovedPlaceStillWaitsForTheOneBefore) {
    WriteChain chain;
    auto first = std::make_unique<WriteChain::Place>(chain.join());
    WriteChain::Place joined = chain.join();
    WriteChain::Place moved(std::move(joined));
    bool turned = false;
    auto wait = waitTurn(moved, turned);
    EXPECT_FALSE(turned);
    first.reset();
    EXPECT_TRUE(turned);
}

} // namespace
} // namespace quelbor
