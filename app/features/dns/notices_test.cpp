#include "app/features/dns/notices.h"

#include "app/platform/recording_toast_backend.h"
#include "tests/support/qt_test.h"

#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace quelbor {
namespace notices_test {

using test::await;
using P = ConnectionPhase;

const QString kOnTitle = "محافظت فعال شد";
const QString kOffTitle = "محافظت خاموش شد";
const QString kFailTitle = "اتصال برقرار نشد";

EngineState stateOf(P phase, std::optional<QString> host = std::nullopt,
                    std::optional<QString> advice = std::nullopt) {
    EngineState s;
    s.phase = phase;
    s.dohHost = host;
    if (phase == P::failed) {
        s.fault = EngineFault::unknown;
        s.advice = advice;
    }
    return s;
}

struct Case {
    const char* name;
    std::vector<EngineState> states;
    bool foreground;
    std::optional<QString> title; // of the last notice posted; none: nothing posted
    std::optional<QString> body;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class NoticeTable : public ::testing::TestWithParam<Case> {};

TEST_P(NoticeTable, PostsWhatTheTableSays) {
    const Case& c = GetParam();
    auto backend = std::make_shared<RecordingToastBackend>();
    Notifier notifier(std::make_shared<LocalNoticeSink>(backend), NoticePreferences{});
    notifier.foreground = c.foreground;
    for (const auto& s : c.states)
        await(notifier.onEngineState(s));
    if (!c.title) {
        EXPECT_TRUE(backend->posted.isEmpty()) << backend->posted.first().title.toStdString();
        return;
    }
    ASSERT_EQ(backend->posted.size(), 1);
    EXPECT_EQ(backend->posted[0].id, 100);
    EXPECT_EQ(backend->posted[0].title, *c.title);
    EXPECT_EQ(backend->posted[0].body, *c.body);
}

const QString kHost = "dns.example.test";

INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeTable,
    ::testing::Values(
        Case{"FirstStateOnlyRecords", {stateOf(P::failed, {}, QString("x"))}, false, {}, {}},
        Case{"CountersAloneGiveNothing",
             {stateOf(P::connected), stateOf(P::connected).copyWith({.queriesAnswered = 5})},
             false,
             {},
             {}},
        Case{"ConnectedInBackground",
             {stateOf(P::starting), stateOf(P::connected, kHost)},
             false,
             kOnTitle,
             QString("از طریق ") + kHost},
        Case{"ConnectedWithoutHost",
             {stateOf(P::starting), stateOf(P::connected)},
             false,
             kOnTitle,
             QString("درخواست‌های DNS این دستگاه رمزنگاری می‌شود.")},
        Case{"ConnectedInForeground", {stateOf(P::starting), stateOf(P::connected, kHost)}, true, {}, {}},
        Case{"FailedInForeground",
             {stateOf(P::starting), stateOf(P::failed, {}, QString("advice"))},
             true,
             kFailTitle,
             QString("advice")},
        Case{"FailedWithoutAdvice",
             {stateOf(P::starting), stateOf(P::failed)},
             true,
             kFailTitle,
             QString("برنامه را باز کنید تا علت را ببینید.")},
        Case{"OrdinaryDisconnectIsQuiet",
             {stateOf(P::connected), stateOf(P::stopping), stateOf(P::off)},
             false,
             {},
             {}},
        Case{"StoppedUnderUs",
             {stateOf(P::connected), stateOf(P::off)},
             false,
             kOffTitle,
             QString("درخواست‌های DNS دیگر رمزنگاری نمی‌شود.")},
        Case{"StoppedUnderUsInForeground", {stateOf(P::connected), stateOf(P::off)}, true, {}, {}},
        Case{"BusyPhasesAreQuiet",
             {stateOf(P::off), stateOf(P::enrolling), stateOf(P::starting)},
             false,
             {},
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Notifier, ConnectionSwitchOffPostsNothingAndAccountNewsHasItsOwnId) {
    auto backend = std::make_shared<RecordingToastBackend>();
    auto sink = std::make_shared<LocalNoticeSink>(backend);
    Notifier quiet(sink, {.notifyConnection = false, .notifyAccount = true});
    await(quiet.onEngineState(stateOf(P::starting)));
    await(quiet.onEngineState(stateOf(P::failed)));
    EXPECT_TRUE(backend->posted.isEmpty());

    await(quiet.onAccountNews(7, "t", "b"));
    ASSERT_EQ(backend->posted.size(), 1);
    EXPECT_EQ(backend->posted[0], (RecordingToastBackend::Posted{1007, "t", "b"}));

    Notifier noAccount(sink, {.notifyConnection = true, .notifyAccount = false});
    await(noAccount.onAccountNews(8, "t", ""));
    EXPECT_EQ(backend->posted.size(), 1);
}

// A notice that no longer holds goes at the next change of phase; account
// news stays.
TEST(Notifier, AConnectionNoticeIsWithdrawnWhenItsPhaseEnds) {
    auto backend = std::make_shared<RecordingToastBackend>();
    Notifier notifier(std::make_shared<LocalNoticeSink>(backend), NoticePreferences{});
    notifier.foreground = false;
    await(notifier.onEngineState(stateOf(P::starting)));
    EXPECT_TRUE(backend->withdrawn.isEmpty()) << "nothing before a first change";
    await(notifier.onEngineState(stateOf(P::connected)));
    await(notifier.onAccountNews(7, "t", "b"));
    await(notifier.onEngineState(stateOf(P::connected).copyWith({.queriesAnswered = 5})));
    EXPECT_TRUE(backend->withdrawn.isEmpty()) << "the phase did not change";
    await(notifier.onEngineState(stateOf(P::stopping)));
    EXPECT_EQ(backend->withdrawn, QList<int>{100});
    await(notifier.onEngineState(stateOf(P::starting)));
    await(notifier.onEngineState(stateOf(P::failed)));
    ASSERT_EQ(backend->posted.size(), 3);
    EXPECT_EQ(backend->posted[2].title, kFailTitle) << "a new notice replaces, it is not withdrawn";
    EXPECT_EQ(backend->withdrawn, (QList<int>{100, 100}));
}

// One balloon for the tray's icon: the same id's is cleared before its
// successor, and a withdrawn id clears only its own balloon.
TEST(TrayBalloons, TheSameIdReplacesAndAWithdrawnIdTakesOnlyItsOwn) {
    QSystemTrayIcon icon;
    QStringList calls;
    TrayToastBackend backend(
        [&] { return &icon; },
        {[&](const QString& title, const QString&) { calls << "show " + title; }, [&] { calls << "clear"; }});
    backend.initialise("Quelbor DNS", "QuelborDNS.Client", "{}");
    backend.post(100, "a", "");
    backend.post(100, "b", "");
    EXPECT_EQ(calls, (QStringList{"show a", "clear", "show b"}));
    backend.post(1007, "news", "");
    backend.withdraw(100);
    EXPECT_EQ(calls.size(), 4) << "the account's balloon is on screen now";
    backend.post(100, "c", "");
    backend.withdraw(100);
    backend.withdraw(100);
    EXPECT_EQ(calls, (QStringList{"show a", "clear", "show b", "show news", "show c", "clear"}));
}

TEST(Notifier, RefusedSetUpIsRetriedByTheNextShow) {
    auto backend = std::make_shared<RecordingToastBackend>();
    LocalNoticeSink sink(backend);
    backend->refuseInitialise = true;
    EXPECT_FALSE(await(sink.prepare()));
    await(sink.show({1100, NoticeChannel::account, "a", "b"}));
    EXPECT_TRUE(backend->posted.isEmpty());

    backend->refuseInitialise = false;
    await(sink.show({1101, NoticeChannel::account, "c", "d"}));
    ASSERT_EQ(backend->posted.size(), 1);
    EXPECT_EQ(backend->appName, "Quelbor DNS");
    EXPECT_EQ(backend->appUserModelId, "QuelborDNS.Client");
    EXPECT_EQ(backend->initialisations, 3);
    await(sink.show({1102, NoticeChannel::account, "e", "f"}));
    EXPECT_EQ(backend->initialisations, 3) << "ready once set";

    backend->failPosting = true;
    await(sink.show({1103, NoticeChannel::account, "g", "h"})); // swallowed
    EXPECT_EQ(backend->posted.size(), 2);
}

TEST(Notice, TextFormAndEquality) {
    const Notice n{100, NoticeChannel::connection, "t", "b"};
    EXPECT_EQ(n.toString(), "Notice(100, connection, t)");
    EXPECT_EQ(qHash(n), qHash(Notice{100, NoticeChannel::connection, "t", "b"}));
    EXPECT_NE(n, (Notice{100, NoticeChannel::connection, "t", "c"}));
}

} // namespace notices_test
} // namespace quelbor
