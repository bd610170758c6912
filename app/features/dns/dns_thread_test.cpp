#include "app/features/dns/dns_thread.h"

#include "tests/support/qt_test.h"

#include <QAbstractEventDispatcher>
#include <gtest/gtest.h>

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
