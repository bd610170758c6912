#include "app/features/dns/dns_thread.h"

#include "tests/support/qt_test.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace quelbor;
using quelbor::test::await;

// GLib's loop writes to its wake-up descriptor for every socket notifier that
// a read or write switches, several system calls a query (see dns_thread.cpp).
TEST(DnsThread, RunsQtsOwnEventLoopRatherThanGLibs) {
    auto thread = DnsThread::acquire();
    const QString dispatcher = await(thread->run<QString>([]() -> QCoro::Task<QString> {
        co_return QString::fromLatin1(QAbstractEventDispatcher::instance()->metaObject()->className());
    }));
    EXPECT_FALSE(dispatcher.isEmpty());
    EXPECT_FALSE(dispatcher.contains(QLatin1String("Glib"), Qt::CaseInsensitive)) << dispatcher.toStdString();
}

// Ended (as the application object is destroyed, whoever still holds it):
// what was posted before still runs there, later work is dropped and run()
// fails at once, and the end can be asked again.
TEST(DnsThread, EndsOnceWhatWasPostedHasRunAndThenTakesNoMore) {
    auto thread = DnsThread::acquire();
    std::atomic<int> ran = 0;
    for (int i = 0; i < 3; ++i)
        thread->post([&ran] {
            QThread::msleep(20);
            ++ran;
        });
    thread->end();
    EXPECT_TRUE(thread->ended());
    EXPECT_EQ(ran.load(), 3);
    EXPECT_TRUE(thread->thread()->isFinished());
    thread->post([&ran] { ++ran; });
    EXPECT_THROW(await(thread->run<int>([]() -> QCoro::Task<int> { co_return 1; })), std::runtime_error);
    thread->end();
    EXPECT_EQ(ran.load(), 3);
}
