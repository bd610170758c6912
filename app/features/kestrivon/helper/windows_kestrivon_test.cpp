#include "app/features/kestrivon/helper/windows_kestrivon.h"

#include "app/core/async_completion.h"
#include "app/core/detached.h"
#include "app/features/dns/dns_thread.h"
#include "tests/support/qt_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::await;

// The helper, played by a shell script: it keeps its start line in "start"
// and its control lines in "control" beside itself.
class Helper {
public:
    explicit Helper(const QString& body) {
        _path = _dir.filePath("kestrivon-win");
        QFile f(_path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + body.toUtf8() + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    WindowsKestrivon::Options options(std::chrono::milliseconds runningLimit = 10s) const {
        WindowsKestrivon::Options o;
        o.exe = _path;
        o.link = makeChildHelperLink;
        o.runningLimit = runningLimit;
        o.stopLimit = 2s;
        return o;
    }
    QByteArray file(const char* name) const {
        QFile f(_dir.filePath(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    QTemporaryDir _dir;
    QString _path;
};

const KestrivonStart record{QStringLiteral(R"({"device_id":7,"mtu":1400})"),
                            QStringLiteral("cHJpdmF0ZWtleXByaXZhdGVrZXlwcml2YXRla2V5MDA="),
                            true,
                            {QStringLiteral("game.exe")}};

const char* running =
    R"(echo '{"state":"running","up":true,"rate_up":12.7,"rate_down":3,"apps":[{"app":"game.exe","profile":"p","up":5,"down":2},{"app":1}]}')";

struct StartCase {
    const char* name;
    QString script;
    bool started;
    const char* lastError;
    // Only the case that waits for the limit has a short one; the others end on
    // what the helper says, however slowly a loaded machine runs it.
    std::chrono::milliseconds runningLimit = 60s;
};

class DriverStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(DriverStart, EndsAsTheHelperSays) {
    const auto& c = GetParam();
    Helper helper(c.script);
    WindowsKestrivon driver(helper.options(c.runningLimit));
    EXPECT_EQ(await(driver.start(record)), c.started);
    EXPECT_EQ(driver.lastError(), QString::fromLatin1(c.lastError));
    EXPECT_EQ(driver.running(), c.started);
    await(driver.stop());
    EXPECT_FALSE(driver.running());
    EXPECT_EQ(driver.lastError(), QString::fromLatin1(c.lastError)) << "a stop keeps the reason";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DriverStart,
    ::testing::Values(StartCase{"running", QString("read l\n%1\ncat >/dev/null").arg(running), true, ""},
                      StartCase{"fragmented", R"(read l
printf '{"state":"sta'; sleep 0.05; printf 'rting"}\r'; sleep 0.05
printf 'not json\r\n{"state":"runn'; sleep 0.1; printf 'ing","up":false}\n'
cat >/dev/null)",
                                true, ""},
                      StartCase{"failed", R"(read l
echo '{"state":"failed","error":"kestrivon: adapter: denied"}'; sleep 0.2; exit 1)",
                                false, "start"},
                      StartCase{"exit_before_running", "exit 3", false, "exited"},
                      // "running" comes only after a line that is never sent.
                      StartCase{"no_running_in_time",
                                R"(read l; read never; echo '{"state":"running","up":true}'; cat >/dev/null)",
                                false, "start", 300ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Driver, WritesTheStartLineAndReadsUsage) {
    Helper helper(QString("read l; echo \"$l\" > start\n%1\ncat >/dev/null").arg(running));
    WindowsKestrivon driver(helper.options());
    ASSERT_TRUE(await(driver.start(record)));
    EXPECT_TRUE(driver.up());
    const QJsonObject line = QJsonDocument::fromJson(helper.file("start")).object();
    EXPECT_EQ(line.keys(), (QStringList{"apps", "config", "kill_switch", "private_key"}));
    EXPECT_EQ(line.value("config").toObject().value("device_id").toInt(), 7);
    EXPECT_EQ(line.value("private_key").toString(), record.privateKey);
    EXPECT_TRUE(line.value("kill_switch").toBool());
    EXPECT_EQ(line.value("apps").toArray().first().toString(), "game.exe");
    ASSERT_TRUE(driver.usage());
    EXPECT_EQ(driver.usage()->rateUp, 12);
    EXPECT_EQ(driver.usage()->rateDown, 3);
    ASSERT_EQ(driver.usage()->apps.size(), 2);
    EXPECT_EQ(driver.usage()->apps[0], (KestrivonUsageRow{"game.exe", 2, "p", 5}));
    EXPECT_EQ(driver.usage()->apps[1], (KestrivonUsageRow{"1", 0, "", 0}));
    await(driver.stop());
    EXPECT_FALSE(driver.usage());
}

// A link whose start waits until the test lets it finish; it notes what it is asked.
class HeldStartLink : public HelperLink {
public:
    explicit HeldStartLink(QStringList* log)
        : _log(log) {}
    AsyncCompletion<bool> started;
    QCoro::Task<std::optional<QString>> start(QString) override {
        _log->push_back("start");
        AsyncCompletion<bool> s = started;
        co_await s;
        co_return std::nullopt;
    }
    QCoro::Task<bool> write(QByteArray bytes, std::chrono::milliseconds) override {
        _log->push_back(bytes.contains("private_key") ? "start line" : "line");
        co_return true;
    }
    qint64 queuedInput() const override { return 0; }
    void closeInput() override { _log->push_back("close input"); }
    QCoro::Task<bool> waitForExit(std::chrono::milliseconds) override { co_return false; }
    void kill() override { _log->push_back("kill"); }

private:
    QStringList* _log;
};

TEST(Driver, AStopWhileTheHelperStartsWritesNothingAndEndsIt) {
    Helper helper("cat >/dev/null");
    QStringList log;
    HeldStartLink* link = nullptr;
    WindowsKestrivon::Options o = helper.options();
    o.link = [&]() -> std::unique_ptr<HelperLink> {
        auto l = std::make_unique<HeldStartLink>(&log);
        link = l.get();
        return l;
    };
    WindowsKestrivon driver(o);
    auto started = test::startTask(driver.start(record));
    ASSERT_TRUE(test::spinUntil([&] { return link != nullptr; }));
    await(driver.stop());
    link->started.complete(true); // the helper's elevated start ends after the stop
    ASSERT_TRUE(test::spinUntil([&] { return started->done; }));
    ASSERT_TRUE(started->value);
    EXPECT_FALSE(*started->value);
    EXPECT_FALSE(log.contains("start line")) << log.join(", ").toStdString();
    EXPECT_TRUE(log.contains("kill")) << log.join(", ").toStdString();
    EXPECT_FALSE(driver.running());
}

TEST(Driver, ALateRunningAfterTheLimitChangesNothing) {
    Helper helper(R"(read l; sleep 1; echo '{"state":"running","up":true}'; cat >/dev/null)");
    WindowsKestrivon driver(helper.options(300ms));
    int changes = 0;
    driver.onChange = [&] { ++changes; };
    EXPECT_FALSE(await(driver.start(record)));
    test::spinFor(1500ms);
    EXPECT_FALSE(driver.running());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(driver.lastError(), "start");
}

TEST(Driver, AnExitAfterRunningIsReported) {
    Helper helper(QString("read l\n%1\nsleep 0.3; exit 0").arg(running));
    WindowsKestrivon driver(helper.options());
    int changes = 0;
    driver.onChange = [&] { ++changes; };
    ASSERT_TRUE(await(driver.start(record)));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(test::spinUntil([&] { return !driver.running(); }, 5s));
    EXPECT_EQ(driver.lastError(), "exited");
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(driver.usage());
}

TEST(Driver, LearnAndAppsReachOnlyARunningHelper) {
    Helper helper(
        QString("read l\nsleep 0.4\n%1\nwhile read x; do echo \"$x\" >> control; done").arg(running));
    WindowsKestrivon driver(helper.options());
    await(driver.learn(QByteArray("\x09", 1))); // nothing runs yet
    EXPECT_FALSE(await(driver.setApps({"a.exe"})));
    auto started = test::startTask(driver.start(record));
    test::spinFor(150ms); // started, not running yet
    ASSERT_FALSE(started->done);
    await(driver.learn(QByteArray("\x09", 1)));
    EXPECT_FALSE(await(driver.setApps({"b.exe"})));
    ASSERT_TRUE(test::spinUntil([&] { return started->done; }));
    ASSERT_TRUE(*started->value);
    await(driver.learn(QByteArray("\x01\x02", 2)));
    EXPECT_TRUE(await(driver.setApps({})));
    ASSERT_TRUE(test::spinUntil([&] { return helper.file("control").count('\n') == 2; }, 5s));
    EXPECT_EQ(helper.file("control"), "{\"dns\":\"AQI=\"}\n{\"apps\":[]}\n");
    await(driver.stop());
    EXPECT_FALSE(await(driver.setApps({"a.exe"})));
}

// The DNS thread hands the helper an answer while the main thread is blocked:
// the line is in the helper's pipe when the learner returns there, so the
// asker's answer, sent after it, cannot overtake it.
TEST(Driver, ALearnerOnTheDnsThreadReachesTheHelperWithoutTheMainThread) {
    Helper helper(QString("read l\n%1\nwhile read x; do echo \"$x\" >> control; done").arg(running));
    WindowsKestrivon driver(helper.options());
    ASSERT_TRUE(await(driver.start(record)));
    const WindowsKestrivon::Learner learn = driver.learner();
    auto thread = DnsThread::acquire();
    std::atomic<int> returned{0};
    const std::function<QCoro::Task<>(WindowsKestrivon::Learner, QByteArray)> once =
        [&returned](WindowsKestrivon::Learner l, QByteArray answer) -> QCoro::Task<> {
        co_await l(std::move(answer));
        ++returned;
    };
    thread->post([&] {
        runDetached(once(learn, QByteArray("\x01\x02", 2)), "test learner");
        runDetached(once(learn, QByteArray("\x03", 1)), "test learner");
    });
    // No event of the main thread runs meanwhile.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until &&
           (returned < 2 || helper.file("control").count('\n') < 2))
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(returned, 2);
    EXPECT_EQ(helper.file("control"), "{\"dns\":\"AQI=\"}\n{\"dns\":\"Aw==\"}\n");
    await(driver.stop());
    // A stopped helper hears nothing more.
    thread->post([&] { runDetached(once(learn, QByteArray("\x04", 1)), "test learner"); });
    ASSERT_TRUE(test::spinUntil([&] { return returned == 3; }));
    EXPECT_EQ(helper.file("control").count('\n'), 2);
}

// The child link, noting the most input it ever held unread.
class WatchedLink : public HelperLink {
public:
    explicit WatchedLink(qint64* most)
        : _inner(makeChildHelperLink())
        , _most(most) {
        connect(_inner.get(), &HelperLink::output, this, &HelperLink::output);
        connect(_inner.get(), &HelperLink::exited, this, &HelperLink::exited);
    }
    QCoro::Task<std::optional<QString>> start(QString exe) override { return _inner->start(exe); }
    QCoro::Task<bool> write(QByteArray bytes, std::chrono::milliseconds limit) override {
        auto written = _inner->write(bytes, limit);
        *_most = std::max(*_most, _inner->queuedInput());
        return written;
    }
    qint64 queuedInput() const override { return _inner->queuedInput(); }
    void closeInput() override { _inner->closeInput(); }
    QCoro::Task<bool> waitForExit(std::chrono::milliseconds limit) override {
        return _inner->waitForExit(limit);
    }
    void kill() override { _inner->kill(); }

private:
    std::unique_ptr<HelperLink> _inner;
    qint64* _most;
};

TEST(Driver, AHelperThatStopsReadingIsBoundedThenEndedAsFailed) {
    Helper helper(QString("read l\n%1\nexec sleep 30").arg(running));
    auto options = helper.options();
    qint64 most = 0;
    options.link = [&most] { return std::make_unique<WatchedLink>(&most); };
    options.writeLimit = 400ms;
    options.inputLimit = 32 * 1024;
    WindowsKestrivon driver(options);
    int changes = 0;
    driver.onChange = [&] { ++changes; };
    ASSERT_TRUE(await(driver.start(record)));
    // One answer per lookup, lookups all the time: far more than the pipe holds.
    const QByteArray answer(3000, 'a');
    std::vector<std::shared_ptr<test::TaskProbe<bool>>> lookups;
    const auto lookup = [](WindowsKestrivon& d, QByteArray a) -> QCoro::Task<bool> {
        co_await d.learn(a);
        co_return true;
    };
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (int i = 0; i < 10; ++i)
                lookups.push_back(test::startTask(lookup(driver, answer)));
            test::spinFor(10ms);
            return !driver.running();
        },
        5s))
        << "a helper that reads nothing keeps running";
    EXPECT_GT(lookups.size(), 30u) << "more than the pipe and the bound hold";
    EXPECT_LE(most, options.inputLimit);
    EXPECT_EQ(driver.lastError(), "exited");
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(test::spinUntil(
        [&] { return std::all_of(lookups.begin(), lookups.end(), [](const auto& l) { return l->done; }); }));
}

TEST(Driver, StopKillsAHelperThatIgnoresTheEndOfItsInput) {
    Helper helper(QString("trap '' TERM\nread l\n%1\nwhile true; do sleep 0.1; done").arg(running));
    auto options = helper.options();
    options.stopLimit = 300ms;
    WindowsKestrivon driver(options);
    ASSERT_TRUE(await(driver.start(record)));
    await(driver.stop());
    EXPECT_FALSE(driver.running());
    EXPECT_EQ(driver.lastError(), "");
}

TEST(Driver, AHelperThatFloodsItsOutputIsEndedAsFailed) {
    // Running, then one line that never ends.
    Helper helper(QString("read l\n%1\nhead -c 3000000 /dev/zero | tr '\\0' a\nexec sleep 30").arg(running));
    WindowsKestrivon driver(helper.options());
    int changes = 0;
    driver.onChange = [&] { ++changes; };
    ASSERT_TRUE(await(driver.start(record)));
    EXPECT_TRUE(test::spinUntil([&] { return !driver.running(); }, 20s)) << "a flooding helper runs on";
    EXPECT_EQ(driver.lastError(), "flooded");
    EXPECT_EQ(changes, 2);
}

TEST(Driver, AHelperThatFloodsBeforeRunningFailsItsStart) {
    // The start's own limit is far away: the flood ends it first.
    Helper helper("read l; head -c 3000000 /dev/zero | tr '\\0' a; exec sleep 30");
    WindowsKestrivon driver(helper.options(60s));
    EXPECT_FALSE(await(driver.start(record)));
    EXPECT_EQ(driver.lastError(), "flooded");
    EXPECT_FALSE(driver.running());
}

TEST(Driver, AMissingDriverBesideTheHelperIsNamedAndNothingStarts) {
    Helper helper(QString("read l\necho \"$l\" >start\n%1\ncat >/dev/null").arg(running));
    auto options = helper.options();
    options.driverFile = QStringLiteral("wintun.dll");
    {
        WindowsKestrivon driver(options);
        EXPECT_FALSE(await(driver.start(record)));
        EXPECT_EQ(driver.lastError(), "driver");
        EXPECT_TRUE(helper.file("start").isEmpty()) << "the helper was started";
    }
    QFile dll(QFileInfo(options.exe).dir().filePath("wintun.dll"));
    ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
    dll.close();
    WindowsKestrivon driver(options);
    EXPECT_TRUE(await(driver.start(record)));
    EXPECT_EQ(driver.lastError(), "");
    await(driver.stop());
}

TEST(Driver, AMissingHelperIsNamed) {
    WindowsKestrivon::Options o;
    o.exe = QStringLiteral("/nonexistent/kestrivon-win");
    WindowsKestrivon driver(o);
    EXPECT_FALSE(await(driver.start(record)));
    EXPECT_EQ(driver.lastError(), "missing");
}

TEST(Driver, ObservationReportsMergeInQueueOrderAndTheQueueHolds24) {
    QString lines;
    for (int i = 1; i <= 26; ++i)
        lines +=
            QString(
                R"(echo '{"state":"running","up":true,"observations":{"since":%1,"until":%2,"dropped":%3,"rows":[{"app":"a%1"}]}}')"
                "\n")
                .arg(i * 10)
                .arg(i * 10 + 5)
                .arg(i == 2 ? "2.9" : "1");
    Helper helper("read l\n" + lines + "cat >/dev/null");
    WindowsKestrivon driver(helper.options());
    ASSERT_TRUE(await(driver.start(record)));
    ASSERT_TRUE(test::spinUntil([&] { return driver.queuedReports() == 24; }, 5s));
    test::spinFor(100ms);
    const auto merged = driver.takeObservations();
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->value("since").toInt(), 10);
    EXPECT_EQ(merged->value("until").toInt(), 245);
    EXPECT_EQ(merged->value("dropped").toInt(), 25); // 23 × 1 + 2 (2.9 cut)
    EXPECT_EQ(merged->value("rows").toArray().size(), 24);
    EXPECT_EQ(merged->value("rows").toArray().first().toObject().value("app").toString(), "a10");
    EXPECT_FALSE(driver.takeObservations());
    await(driver.stop());
}

struct KeygenCase {
    const char* name;
    const char* script;
    bool skipped;
    bool ok;
};

class Keygen : public ::testing::TestWithParam<KeygenCase> {};

TEST_P(Keygen, TakesOnlyACompletePair) {
    Helper helper(GetParam().script);
    WindowsKestrivon driver(helper.options());
    auto probe = test::startTask(driver.keyPair());
    ASSERT_TRUE(test::spinUntil([&] { return probe->done; }));
    EXPECT_EQ(probe->value.has_value(), GetParam().ok);
    EXPECT_EQ(probe->errorAs<KestrivonSkipped>().has_value(), GetParam().skipped);
    if (auto s = probe->errorAs<KestrivonSkipped>()) {
        EXPECT_EQ(s->reason(), kestrivon_texts::keyPairFailed());
    }
    if (probe->value) {
        EXPECT_EQ(probe->value->privateKey, "cHJp");
        EXPECT_EQ(probe->value->publicKey, "cHVi");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Keygen,
    ::testing::Values(KeygenCase{"pair", R"([ "$1" = keygen ] && echo '{"private":"cHJp","public":"cHVi"}')",
                                 false, true},
                      KeygenCase{"exit_code_1", "exit 1", true, false},
                      KeygenCase{"no_public", R"(echo '{"private":"cHJp","public":null}')", true, false},
                      KeygenCase{"not_json", "echo nonsense", false, false},
                      KeygenCase{"keys_not_text", R"(echo '{"private":1,"public":2}')", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quelbor
