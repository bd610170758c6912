#include "app/features/shell/desk_actions.h"
#include "app/features/shell/desk_shell.h"
#include "app/net/digits.h"

#include "app/core/shared_preferences.h"
#include "app/features/kestrivon/kestrivon.h"
#include "tests/support/qt_test.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace quelbor {
namespace {

TEST(DeskActions, FormatsUptimes) {
    using std::chrono::seconds;
    const std::vector<std::pair<std::optional<seconds>, QString>> cases{
        {std::nullopt, "—"},
        {seconds(0), "00:00"},
        {seconds(65), "01:05"},
        {seconds(3599), "59:59"},
        {seconds(3600), "1:00:00"},
        {seconds(3725), "1:02:05"},
        {seconds(26 * 3600), "26:00:00"},
    };
    for (const auto& [d, text] : cases)
        EXPECT_EQ(formatUptime(d), text) << (d ? d->count() : -1);
}

TEST(DeskActions, FormatsRates) {
    const std::vector<std::pair<double, QString>> cases{
        {0, "0 B/s"},         {512, "512 B/s"},   {1023.5, "1024 B/s"}, {1536, "1.5 KB/s"},
        {10239, "10.0 KB/s"}, {10240, "10 KB/s"}, {20480, "20 KB/s"},   {3145728, "3.0 MB/s"},
    };
    for (const auto& [x, text] : cases)
        EXPECT_EQ(formatRate(x), text) << x;
}

TEST(DeskActions, ConnectionStateByPhase) {
    struct Case {
        ConnectionPhase phase;
        bool route;
        QString label, tone;
    };
    const std::vector<Case> cases{
        {ConnectionPhase::connected, false, "محافظت فعال است", "success"},
        {ConnectionPhase::off, false, "قطع است", "textMuted"},
        {ConnectionPhase::failed, false, "اتصال برقرار نشد", "danger"},
        {ConnectionPhase::stopping, false, "در حال قطع", "warning"},
        {ConnectionPhase::awaitingPermission, false, "منتظر اجازه", "warning"},
        {ConnectionPhase::enrolling, false, "در حال اتصال", "warning"},
        {ConnectionPhase::starting, false, "در حال اتصال", "warning"},
    };
    for (const auto& c : cases) {
        EngineState s;
        s.phase = c.phase;
        const auto view = connectionState(s);
        EXPECT_EQ(view.label, c.label) << phaseName(c.phase).toStdString();
        EXPECT_EQ(view.tone, c.tone);
    }
    EngineState routed;
    routed.phase = ConnectionPhase::connected;
    routed.kestrivon = true;
    EXPECT_EQ(connectionState(routed).detail,
              rightToLeft(QStringLiteral("DNS هوشمند و مسیر ویژه روی این دستگاه")));
    EXPECT_TRUE(connectionState(routed).detail.isRightToLeft()) << "a Persian line that starts in Latin";
    EngineState failed;
    failed.phase = ConnectionPhase::failed;
    EXPECT_EQ(connectionState(failed).detail, "دوباره امتحان کنید");
    failed.advice = "پورت ۵۳ اشغال است";
    EXPECT_EQ(connectionState(failed).detail, "پورت ۵۳ اشغال است");
}

TEST(DeskActions, RouteStateFirstMatchingRow) {
    struct Case {
        bool enabled, running, up;
        ConnectionPhase phase;
        QString label;
        bool live;
        QString tone;
    };
    const std::vector<Case> cases{
        {false, true, true, ConnectionPhase::connected, "خاموش", false, "textMuted"},
        {true, true, true, ConnectionPhase::connected, "فعال · سرور وصل است", true, "route"},
        {true, true, false, ConnectionPhase::connected, "در حال وصل شدن به سرور", true, "warning"},
        {true, false, false, ConnectionPhase::connected,
         "روشن · با اتصال دوباره فعال می‌شود", false, "info"},
        {true, false, false, ConnectionPhase::off, "روشن · با اتصال بعدی", false, "info"},
    };
    for (const auto& c : cases) {
        EngineState s;
        s.phase = c.phase;
        s.kestrivon = c.running;
        s.kestrivonUp = c.up;
        EXPECT_EQ(routeState(s, c.enabled), (RouteStateView{c.label, c.live, c.tone, {}}))
            << c.label.toStdString();
    }
}

TEST(DeskActions, MoodOfEachPhase) {
    const std::vector<std::tuple<ConnectionPhase, bool, DeskMood>> cases{
        {ConnectionPhase::connected, true, DeskMood::routed},
        {ConnectionPhase::connected, false, DeskMood::protectedMood},
        {ConnectionPhase::failed, false, DeskMood::failed},
        {ConnectionPhase::off, false, DeskMood::idle},
        {ConnectionPhase::enrolling, false, DeskMood::busy},
        {ConnectionPhase::awaitingPermission, false, DeskMood::busy},
        {ConnectionPhase::starting, false, DeskMood::busy},
        {ConnectionPhase::stopping, false, DeskMood::busy},
    };
    for (const auto& [phase, route, mood] : cases) {
        EngineState s;
        s.phase = phase;
        s.kestrivon = route;
        EXPECT_EQ(deskMood(s), mood) << phaseName(phase).toStdString();
    }
}

TEST(DeskActions, InsideTheAppOnlyBelowABranch) {
    const std::vector<std::pair<QString, bool>> cases{
        {"/home", true},   {"/account/settings", true}, {"/route", true},
        {"/", false},      {"/sign-in", false},         {"", false},
        {"/homes", false}, {"/accountx/y", false},
    };
    for (const auto& [path, in] : cases)
        EXPECT_EQ(inApp(path), in) << path.toStdString();
    EXPECT_EQ(footerIndexOf("/account/tickets/7"), 0);
    EXPECT_EQ(footerIndexOf("/account/settings"), 1);
    EXPECT_EQ(footerIndexOf("/account"), -1);
}

std::vector<int> matching(const std::vector<DeskCommand>& commands, const QString& query) {
    std::vector<int> out;
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (commands[i].matches(query))
            out.push_back(static_cast<int>(i) + 1);
    return out;
}

TEST(DeskActions, PaletteSearchMatchesEveryPieceAnywhere) {
    const auto all = deskCommands({}, false, {});
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(matching(all, "ROUTE"), (std::vector<int>{2, 4}));
    EXPECT_EQ(matching(all, "rou"), (std::vector<int>{2, 4}));
    EXPECT_EQ(matching(all, "تیکت"), (std::vector<int>{9}));
    EXPECT_EQ(matching(all, "  "), [] {
        std::vector<int> v(20);
        std::iota(v.begin(), v.end(), 1);
        return v;
    }());
    EXPECT_EQ(matching(all, "route discord"), (std::vector<int>{2}));
    EXPECT_TRUE(matching(all, "zzz-nothing").empty());
}

TEST(DeskActions, PaletteSearchIgnoresTheZeroWidthNonJoiner) {
    const auto all = deskCommands({}, false, {});
    const QString zwnj(QChar(0x200C));
    // What a person types without the joiner (built here, so the sources keep their spelling).
    const auto bare = [&](QString s) { return s.remove(zwnj); };
    const std::vector<std::pair<QString, std::vector<int>>> cases{
        {bare("سرویس‌ها"), {5}},                  // typed without, written with
        {"سرویس" + zwnj + "ها", {5}},                      // typed as written
        {bare("شبکه‌های ثبت‌شده"), {12}}, // two words, each written with one
        {"فیلتر" + zwnj, {18}},                            // typed with, written without
        {zwnj,
         [] { // only the joiner: as empty
             std::vector<int> v(20);
             std::iota(v.begin(), v.end(), 1);
             return v;
         }()},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(matching(all, query), expected) << query.toStdString();
}

TEST(DeskActions, PaletteFollowsTheStateAndTheBuildsRoutes) {
    EngineState connected;
    connected.phase = ConnectionPhase::connected;
    EXPECT_EQ(deskCommands(connected, true, {}).front().title, "قطع اتصال");
    EXPECT_EQ(deskCommands({}, false, {}).front().title, "اتصال");
    EXPECT_EQ(deskCommands({}, true, {})[1].title, "خاموش کردن مسیر ویژه");
    // A build without a wallet lists no wallet command.
    const auto noWallet =
        deskCommands({}, false, [](const QString& p) { return p != "/subscription/wallet"; });
    EXPECT_EQ(noWallet.size(), 19u);
    for (const auto& c : noWallet)
        EXPECT_NE(c.path, "/subscription/wallet");
}

TEST(DeskActions, BadgeAndTooltipTexts) {
    EXPECT_EQ(DeskShell::badgeText(0), "");
    EXPECT_EQ(DeskShell::badgeText(7), "۷");
    EXPECT_EQ(DeskShell::badgeText(99), "۹۹");
    EXPECT_EQ(DeskShell::badgeText(100), "۹۹+");
    EXPECT_EQ(DeskShell::badgeText(250), "۹۹+");
    EXPECT_EQ(DeskShell::navTooltip("خانه", "Ctrl+1", true), "خانه  (\u2066Ctrl+1\u2069)");
    EXPECT_EQ(DeskShell::navTooltip("تنظیمات", "Ctrl+,", true), "تنظیمات  (\u2066Ctrl+,\u2069)");
    EXPECT_EQ(DeskShell::navTooltip("خانه", "Ctrl+1", false), "Ctrl+1");
    EXPECT_EQ(DeskShell::navTooltip("پشتیبانی", "", false), "");
    EXPECT_EQ(DeskShell::navTooltip("پشتیبانی", "", true), "پشتیبانی");
    EXPECT_EQ(DeskShell::menuTooltip(true), "باز کردن منو");
    EXPECT_EQ(DeskShell::menuTooltip(false), "جمع کردن منو");
}

// The pane's branches follow the branch paths and their shortcuts Ctrl+1..5.
TEST(DeskActions, PaneEntriesInBranchOrder) {
    const QVariantList branches = DeskShell::destinations();
    ASSERT_EQ(branches.size(), qsizetype(deskBranchPaths.size()));
    const QStringList labels{"خانه", "مسیر ویژه", "سرویس‌ها", "اشتراک", "حساب کاربری"};
    for (qsizetype i = 0; i < branches.size(); ++i) {
        EXPECT_EQ(branches[i].toMap().value("label").toString(), labels[i]);
        EXPECT_EQ(branches[i].toMap().value("shortcut").toString(), "Ctrl+" + QString::number(i + 1));
    }
    const QVariantList footers = DeskShell::footers();
    ASSERT_EQ(footers.size(), 2);
    // In the order footerIndexOf numbers them.
    EXPECT_EQ(footers[footerIndexOf(ticketsPath)].toMap().value("label").toString(), "پشتیبانی");
    EXPECT_EQ(footers[footerIndexOf(settingsPath)].toMap().value("label").toString(), "تنظیمات");
}

} // namespace
} // namespace quelbor
