#include "app/platform/single_instance.h"

#include "app/platform/connection_guard.h"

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
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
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

// Takes the machine-wide name as anyone could: bound and listening, and never
// answering as a running copy does. The socket; -1 when the name is taken.
int squat(const QString& machineName) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = machineName.toUtf8();
    std::memcpy(address.sun_path + 1, bytes.constData(), size_t(bytes.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Any account may take the connection's name first (on Windows, create the
// named mutex): a name that no running copy holds stops no start, of this
// account or another, and a running copy that comes later is still found.
TEST_F(SingleInstanceTest, ANameTakenByAnythingButARunningCopyStopsNoOne) {
    const int squatter = squat(machineName);
    ASSERT_GE(squatter, 0);
    {
        SingleInstance first(name, machineName);
        EXPECT_EQ(first.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
        // The same profile still finds this one running.
        SingleInstance second(name, machineName);
        EXPECT_EQ(second.claim({"quelbor_dns"}), SingleInstance::Outcome::handedOver);
    }
    ::close(squatter);

    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "another account's squatter needs root and setpriv";
    QProcess other;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(childMachineName, machineName);
    other.setProcessEnvironment(env);
    other.start("setpriv",
                {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                 "--gtest_filter=SingleInstanceChild.SquatsTheConnection"});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(test::spinUntil([&] { return other.readAllStandardOutput().contains("squatting"); },
                                std::chrono::seconds(20)));
    {
        SingleInstance first(name, machineName);
        EXPECT_EQ(first.claim({"quelbor_dns"}), SingleInstance::Outcome::first);
    }
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(20000));
}

// The decision both platforms make from what the guard's channel said (the
// pipe on Windows) and who serves it: only the whole handshake line from our
// own program is a running copy, and whose it is comes from the system, not
// from the line.
struct GuardCase {
    const char* name;
    QByteArray line;
    std::optional<QString> image;
    bool sameAccount;
    InstanceLock::Holder holder;
};

class ConnectionGuardCases : public ::testing::TestWithParam<GuardCase> {};

const QString ourImage = QStringLiteral("C:\\Program Files\\Quelbor DNS\\quelbor_dns.exe");

TEST_P(ConnectionGuardCases, OnlyOurProgramsHandshakeIsARunningCopy) {
    const GuardCase& c = GetParam();
    EXPECT_EQ(connectionGuard::holderFrom(c.line, {c.image, c.sameAccount}, ourImage), c.holder);
}

using H = InstanceLock::Holder;
const QByteArray hello = connectionGuard::handshake();
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionGuardCases,
    ::testing::Values(
        GuardCase{"this_accounts_copy", hello, ourImage, true, H::thisAccount},
        GuardCase{"another_accounts_copy", hello, ourImage, false, H::otherAccount},
        GuardCase{"named_otherwise_by_case_and_separator", hello + "more",
                  QStringLiteral("c:/program files/quelbor dns/QUELBOR_DNS.EXE"), false, H::otherAccount},
        GuardCase{"another_program_of_this_account", hello, QStringLiteral("C:\\Users\\u\\squat.exe"), true,
                  H::notACopy},
        GuardCase{"another_program_of_another_account", hello,
                  QStringLiteral("C:\\Program Files\\Other\\quelbor_dns.exe"), false, H::notACopy},
        GuardCase{"this_account_unnamed", hello, std::nullopt, true, H::notACopy},
        GuardCase{"another_account_unnamed", hello, std::nullopt, false, H::otherAccount},
        GuardCase{"no_line", QByteArray(), ourImage, true, H::notACopy},
        GuardCase{"cut_line", hello.chopped(1), ourImage, true, H::notACopy},
        GuardCase{"another_line", QByteArray("hello\n"), ourImage, true, H::notACopy},
        GuardCase{"a_prefix_first", "x" + hello, ourImage, false, H::notACopy},
        GuardCase{"a_long_line", QByteArray(connectionGuard::maxLine, 'a'), ourImage, false, H::notACopy}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionGuard, AStartLineGoesOnlyToThisAccountsCopyOfOurProgram) {
    EXPECT_TRUE(connectionGuard::mayHandOverTo({ourImage, true}, ourImage));
    EXPECT_FALSE(connectionGuard::mayHandOverTo({ourImage, false}, ourImage)) << "another account's copy";
    EXPECT_FALSE(connectionGuard::mayHandOverTo({QStringLiteral("C:\\Users\\u\\squat.exe"), true}, ourImage));
    EXPECT_FALSE(connectionGuard::mayHandOverTo({std::nullopt, true}, ourImage));
    EXPECT_FALSE(connectionGuard::mayHandOverTo({QString(), true}, QString()));
}

// Whether socat (started with -d -d) came to listen.
::testing::AssertionResult listening(QProcess& socat) {
    if (!socat.waitForStarted())
        return ::testing::AssertionFailure() << "socat did not start";
    QByteArray said;
    if (!test::spinUntil([&] { return (said += socat.readAllStandardError()).contains("listening"); },
                         std::chrono::seconds(20)))
        return ::testing::AssertionFailure() << said.toStdString();
    return ::testing::AssertionSuccess();
}

// Another program (socat here, as anything could) holds the connection's
// name and answers with the handshake: it is no running copy, of this account
// or, started as another account, of that one; this start runs.
TEST_F(SingleInstanceTest, AnotherProgramAnsweringTheHandshakeStopsNoOne) {
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        GTEST_SKIP() << "socat is not installed";
    const bool root = ::geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty();
    for (const bool otherAccount : {false, true}) {
        if (otherAccount && !root)
            GTEST_SKIP() << "another account's squatter needs root and setpriv";
        // Its answer: the handshake line, to the byte.
        QTemporaryDir open; // readable by the other account too
        ASSERT_TRUE(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther));
        const QString answer = open.filePath("answer");
        QFile line(answer);
        ASSERT_TRUE(line.open(QIODevice::WriteOnly));
        line.write(connectionGuard::handshake());
        line.close();
        line.setPermissions(QFile::ReadOwner | QFile::ReadOther | QFile::ReadGroup);
        QProcess squatter;
        const QStringList socatArgs{"-d", "-d", "ABSTRACT-LISTEN:" + machineName + ",fork",
                                    "OPEN:" + answer + ",rdonly"};
        if (otherAccount)
            squatter.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", socat} +
                                          socatArgs);
        else
            squatter.start(socat, socatArgs);
        ASSERT_TRUE(listening(squatter));
        {
            SingleInstance first(name, machineName);
            EXPECT_EQ(first.claim({"quelbor_dns"}), SingleInstance::Outcome::first) << otherAccount;
        }
        squatter.kill();
        squatter.waitForFinished(5000);
    }
}

// Something else serves this account's hand-off channel while the lock is
// held: it gets no start line, and the lock counts for nothing.
TEST_F(SingleInstanceTest, AStartLineGoesToNoOtherProgram) {
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        GTEST_SKIP() << "socat is not installed";
    auto held = InstanceLock::tryTake(name);
    ASSERT_TRUE(held);
    const QString received = _runtime.filePath("received");
    QProcess squatter;
    squatter.start(socat, {"-d", "-d", "UNIX-LISTEN:" + InstanceLock::channel(name) + ",fork",
                           "OPEN:" + received + ",creat,append"});
    ASSERT_TRUE(listening(squatter));
    SingleInstance later(name, machineName);
    EXPECT_EQ(later.claim({"quelbor_dns", "--secret"}), SingleInstance::Outcome::first);
    QFile f(received);
    EXPECT_TRUE(!f.open(QIODevice::ReadOnly) || f.readAll().isEmpty())
        << "the start line reached the squatter";
    squatter.kill();
    squatter.waitForFinished(5000);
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
    if (outcome == SingleInstance::Outcome::handedOver) {
        ASSERT_EQ(answer, qgetenv(childExpects));
    }
    std::exit(codeOf(outcome));
}

TEST(SingleInstanceChild, FindsTheConnectionHeld) {
    const QString name = qEnvironmentVariable(childName);
    if (name.isEmpty())
        GTEST_SKIP() << "started by SingleInstanceTest only";
    SingleInstance instance(name, qEnvironmentVariable(childMachineName));
    std::exit(codeOf(instance.claim({"quelbor_dns"})));
}

TEST(SingleInstanceChild, SquatsTheConnection) {
    const QString machine = qEnvironmentVariable(childMachineName);
    if (machine.isEmpty() || !qEnvironmentVariableIsEmpty(childName))
        GTEST_SKIP() << "started by SingleInstanceTest only";
    const int fd = squat(machine);
    ASSERT_GE(fd, 0);
    std::printf("squatting\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    ::close(fd);
    std::exit(0);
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
