#include "app/features/kestrivon/helper/helper_drain.h"

#include "tests/support/qt_test.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

// The order a run's end reaches the link: output, its end, the exit.
TEST(HelperDrain, TheExitComesAfterTheLastOutputWhateverOrderTheyArrive) {
    for (const bool exitFirst : {true, false}) {
        SCOPED_TRACE(exitFirst ? "exit first" : "output's end first");
        HelperDrain drain(1h);
        QSignalSpy spy(&drain, &HelperDrain::drained);
        bool gaveUp = false;
        drain.onGiveUp = [&] { gaveUp = true; };
        if (exitFirst) {
            drain.processEnded(1);
            EXPECT_EQ(spy.count(), 0) << "the pipe may still hold the last lines";
            drain.outputEnded();
        } else {
            drain.outputEnded();
            EXPECT_EQ(spy.count(), 0);
            drain.processEnded(1);
        }
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy[0][0].toInt(), 1);
        EXPECT_FALSE(gaveUp);
        drain.outputEnded();
        drain.processEnded(2);
        EXPECT_EQ(spy.count(), 1) << "once per run";
    }
}

// A copy of the helper's end of the pipe lives on (a child of the helper
// holds it): the exit is reported after the bound, from the event loop, and
// the read is given up. Nothing blocks meanwhile: the loop keeps turning.
TEST(HelperDrain, AnOutputThatNeverEndsIsGivenUpAfterTheBound) {
    HelperDrain drain(200ms);
    QSignalSpy spy(&drain, &HelperDrain::drained);
    int gaveUp = 0;
    drain.onGiveUp = [&] {
        ++gaveUp;
        EXPECT_FALSE(drain.isDrained()) << "given up before the exit is told";
    };
    drain.processEnded(0);
    EXPECT_EQ(spy.count(), 0) << "processEnded returns at once";
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(1);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy[0][0].toInt(), 0);
    EXPECT_EQ(gaveUp, 1);
    EXPECT_GT(turns, 0) << "the event loop ran while the pipe drained";
    drain.outputEnded();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
} // namespace quelbor
