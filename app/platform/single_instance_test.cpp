#include "app/platform/single_instance.h"

#include "tests/support/qt_test.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace quelbor {
namespace {

// The children below are this test program started again by the tests, as a
// second start of the application would be.
const char* const childName = "QUELBOR_INSTANCE_CHILD";

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_runtime.isValid());
        _saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", _saved); }

    // Runs one of the children to its end; its exit code.
    int runChild(const char* test) {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(childName, name);
        env.insert("XDG_RUNTIME_DIR", _runtime.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SingleInstanceChild.") + test});
        EXPECT_TRUE(child.waitForStarted());
        // The event loop runs meanwhile: the first instance takes the hand-off.
        EXPECT_TRUE(
            test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    QString name = QStringLiteral("quelbor_dns-test");
    QTemporaryDir _runtime;
    QByteArray _saved;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsArgumentsToTheFirst) {
    SingleInstance first(name);
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::activated, [&](const QStringList& a) { received << a; });
    ASSERT_EQ(first.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    EXPECT_TRUE(QFile::exists(_runtime.filePath(name + ".lock")));

    EXPECT_EQ(runChild("HandsOver"), 0);
    ASSERT_TRUE(test::spinUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first(), (QStringList{"quelbor_dns", "--minimised"}));

    // In the same process too, with a second object.
    SingleInstance second(name);
    EXPECT_EQ(second.claim({"quelbor_dns", "again"}), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.last(), (QStringList{"quelbor_dns", "again"}));
}

TEST_F(SingleInstanceTest, ACrashedInstancesLockIsTakenOver) {
    // A first instance dies holding the lock and its channel.
    EXPECT_EQ(runChild("CrashesHoldingTheLock"), -1);
    ASSERT_TRUE(QFile::exists(_runtime.filePath(name + ".lock"))) << "the crash left its lock";

    SingleInstance next(name);
    ASSERT_EQ(next.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    QStringList received;
    QObject::connect(&next, &SingleInstance::activated, [&](const QStringList& a) { received = a; });
    SingleInstance later(name);
    EXPECT_EQ(later.claim({"quelbor_dns", "x"}), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(test::spinUntil([&] { return !received.isEmpty(); }));
}

TEST_F(SingleInstanceTest, AnEndedInstanceLeavesTheWayFreeAndNonsenseIsIgnored) {
    {
        SingleInstance gone(name);
        ASSERT_EQ(gone.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    }
    SingleInstance first(name);
    ASSERT_EQ(first.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });
    QLocalSocket stranger;
    stranger.connectToServer(InstanceLock::channel(name));
    ASSERT_TRUE(stranger.waitForConnected(1000));
    stranger.write("{\"not\": \"a start\"}\n");
    stranger.waitForBytesWritten(1000);
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(activations, 0);
}

// The children: skipped unless started by the tests above.
TEST(SingleInstanceChild, HandsOver) {
    const QString name = qEnvironmentVariable(childName);
    if (name.isEmpty())
        GTEST_SKIP() << "started by SingleInstanceTest only";
    SingleInstance instance(name);
    ASSERT_EQ(instance.claim({"quelbor_dns", "--minimised"}), SingleInstance::Outcome::handedOver);
}

TEST(SingleInstanceChild, CrashesHoldingTheLock) {
    const QString name = qEnvironmentVariable(childName);
    if (name.isEmpty())
        GTEST_SKIP() << "started by SingleInstanceTest only";
    SingleInstance instance(name);
    ASSERT_EQ(instance.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    std::raise(SIGKILL);
}

} // namespace
} // namespace quelbor
