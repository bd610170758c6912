#include "app/platform/single_instance.h"

#include "tests/support/qt_test.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace quelbor {
namespace {

// The children below are this test program started again by the tests, as a
// second start of the application would be.
const char* const childName = "QUELBOR_INSTANCE_CHILD";
const char* const childMachineName = "QUELBOR_INSTANCE_CHILD_MACHINE";
const char* const childExpects = "QUELBOR_INSTANCE_CHILD_EXPECTS";
// The child's exit code for each outcome of its claim.
int codeOf(SingleInstance::Outcome o) {
    return 10 + int(o);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_runtime.isValid());
        _saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", _saved); }

    // Runs one of the children to its end; its exit code. `asUser`: run as
    // that account (this test runs as root), with a runtime folder of its own.
    int runChild(const char* test, const QString& expects = {}, std::optional<uid_t> asUser = {}) {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(childName, name);
        env.insert(childMachineName, machineName);
        env.insert(childExpects, expects);
        env.insert("XDG_RUNTIME_DIR", _runtime.path());
        QTemporaryDir theirs;
        QString program = QCoreApplication::applicationFilePath();
        QStringList arguments{QStringLiteral("--gtest_filter=SingleInstanceChild.") + test};
        if (asUser) {
            EXPECT_EQ(::chown(theirs.path().toLocal8Bit().constData(), *asUser, *asUser), 0);
            env.insert("XDG_RUNTIME_DIR", theirs.path());
            env.insert("HOME", theirs.path());
            arguments.prepend(program);
            arguments.prepend(QStringLiteral("--clear-groups"));
            arguments.prepend(QStringLiteral("--regid=%1").arg(*asUser));
            arguments.prepend(QStringLiteral("--reuid=%1").arg(*asUser));
            program = QStringLiteral("setpriv");
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, arguments);
        EXPECT_TRUE(child.waitForStarted());
        // The event loop runs meanwhile: the first instance takes the hand-off.
        EXPECT_TRUE(
            test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    QString name = QStringLiteral("quelbor_dns-test");
    // Machine-wide: unique to this run, so tests run side by side do not meet.
    QString machineName =
        QStringLiteral("quelbor_dns-test-connection-%1").arg(QCoreApplication::applicationPid());
    QTemporaryDir _runtime;
    QByteArray _saved;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsArgumentsToTheFirst) {
    SingleInstance first(name, machineName);
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::activated, [&](const QStringList& a) { received << a; });
    ASSERT_EQ(first.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    EXPECT_TRUE(QFile::exists(_runtime.filePath(name + ".lock")));

    EXPECT_EQ(runChild("HandsOver"), 0);
    ASSERT_TRUE(test::spinUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first(), (QStringList{"quelbor_dns", "--minimised"}));

    // In the same process too, with a second object.
    SingleInstance second(name, machineName);
    EXPECT_EQ(second.claim({"quelbor_dns", "again"}), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.last(), (QStringList{"quelbor_dns", "again"}));
}

TEST_F(SingleInstanceTest, ACrashedInstancesLockIsTakenOver) {
    // A first instance dies holding the lock and its channel.
    EXPECT_EQ(runChild("CrashesHoldingTheLock"), -1);
    ASSERT_TRUE(QFile::exists(_runtime.filePath(name + ".lock"))) << "the crash left its lock";

    SingleInstance next(name, machineName);
    ASSERT_EQ(next.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    QStringList received;
    QObject::connect(&next, &SingleInstance::activated, [&](const QStringList& a) { received = a; });
    SingleInstance later(name, machineName);
    EXPECT_EQ(later.claim({"quelbor_dns", "x"}), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(test::spinUntil([&] { return !received.isEmpty(); }));
}

TEST_F(SingleInstanceTest, AnEndedInstanceLeavesTheWayFreeAndNonsenseIsIgnored) {
    {
        SingleInstance gone(name, machineName);
        ASSERT_EQ(gone.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    }
    SingleInstance first(name, machineName);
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

// The installer's stop waits for the running one's answer, and only the
// starts that wait get it.
TEST_F(SingleInstanceTest, AWaitingStartGetsTheRunningOnesAnswer) {
    SingleInstance first(name, machineName);
    ASSERT_EQ(first.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::activated, [&](const QStringList& a) {
        received << a;
        // Answered after the event loop has turned, as a restore would be.
        if (a.contains("--restore-and-quit"))
            QTimer::singleShot(50, &first, [&first] { first.answerWaiting(R"({"restored":true})"); });
    });
    EXPECT_EQ(runChild("WaitsForTheAnswer", R"({"restored":true})"),
              codeOf(SingleInstance::Outcome::handedOver));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], (QStringList{"quelbor_dns", "--restore-and-quit"}));
}

TEST_F(SingleInstanceTest, AWaitingStartIsToldWhenNoAnswerComesInTime) {
    SingleInstance first(name, machineName);
    ASSERT_EQ(first.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    bool asked = false;
    QObject::connect(&first, &SingleInstance::activated, [&] { asked = true; });
    // The child waits one second (its bound); this one never answers.
    EXPECT_EQ(runChild("WaitsForTheAnswer"), codeOf(SingleInstance::Outcome::noAnswer));
    EXPECT_TRUE(asked);
}

// A running one that ends without an answer (an older build, a crash): the
// waiting start takes the locks over and does the work itself.
TEST_F(SingleInstanceTest, AWaitingStartTakesOverFromOneThatEndsWithoutAnswer) {
    auto first = std::make_unique<SingleInstance>(name, machineName);
    ASSERT_EQ(first->claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    QObject::connect(first.get(), &SingleInstance::activated,
                     [&] { QTimer::singleShot(0, [&] { first.reset(); }); });
    EXPECT_EQ(runChild("WaitsForTheAnswer"), codeOf(SingleInstance::Outcome::first));
    EXPECT_EQ(first, nullptr);
}

// One connection per computer: another data folder of this account, and
// another account, find it held and are told whose it is.
TEST_F(SingleInstanceTest, TheConnectionIsHeldForTheWholeMachine) {
    auto first = std::make_unique<SingleInstance>(name, machineName);
    ASSERT_EQ(first->claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    SingleInstance otherProfile(name + "-other-profile", machineName);
    EXPECT_EQ(otherProfile.claim({"quelbor_dns"}), SingleInstance::Outcome::otherCopy);
    EXPECT_EQ(
        otherProfile.claimAndWait({"quelbor_dns", "--restore-and-quit"}, std::chrono::seconds(1), nullptr),
        SingleInstance::Outcome::otherCopy);
    // A start of this profile still reaches the first.
    int activations = 0;
    QObject::connect(first.get(), &SingleInstance::activated, [&] { ++activations; });
    EXPECT_EQ(runChild("HandsOver"), 0);
    EXPECT_TRUE(test::spinUntil([&] { return activations == 1; }));

    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "another account's child needs root and setpriv";
    constexpr uid_t nobody = 65534;
    EXPECT_EQ(runChild("FindsTheConnectionHeld", {}, nobody), codeOf(SingleInstance::Outcome::otherAccount));
    // Freed when the first ends: the other account's copy then runs.
    first.reset();
    EXPECT_EQ(runChild("FindsTheConnectionHeld", {}, nobody), codeOf(SingleInstance::Outcome::first));
}

// The children: skipped unless started by the tests above.
TEST(SingleInstanceChild, WaitsForTheAnswer) {
    const QString name = qEnvironmentVariable(childName);
    if (name.isEmpty())
        GTEST_SKIP() << "started by SingleInstanceTest only";
    SingleInstance instance(name, qEnvironmentVariable(childMachineName));
    QByteArray answer;
    const auto outcome =
        instance.claimAndWait({"quelbor_dns", "--restore-and-quit"}, std::chrono::seconds(1), &answer);
    if (outcome == SingleInstance::Outcome::handedOver)
        ASSERT_EQ(answer, qgetenv(childExpects));
    std::exit(codeOf(outcome));
}

TEST(SingleInstanceChild, FindsTheConnectionHeld) {
    const QString name = qEnvironmentVariable(childName);
    if (name.isEmpty())
        GTEST_SKIP() << "started by SingleInstanceTest only";
    SingleInstance instance(name, qEnvironmentVariable(childMachineName));
    std::exit(codeOf(instance.claim({"quelbor_dns"})));
}

TEST(SingleInstanceChild, HandsOver) {
    const QString name = qEnvironmentVariable(childName);
    if (name.isEmpty())
        GTEST_SKIP() << "started by SingleInstanceTest only";
    SingleInstance instance(name, qEnvironmentVariable(childMachineName));
    ASSERT_EQ(instance.claim({"quelbor_dns", "--minimised"}), SingleInstance::Outcome::handedOver);
}

TEST(SingleInstanceChild, CrashesHoldingTheLock) {
    const QString name = qEnvironmentVariable(childName);
    if (name.isEmpty())
        GTEST_SKIP() << "started by SingleInstanceTest only";
    SingleInstance instance(name, qEnvironmentVariable(childMachineName));
    ASSERT_EQ(instance.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    std::raise(SIGKILL);
}

} // namespace
} // namespace quelbor
