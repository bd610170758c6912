#include "app/core/router.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

AppStatus gate(bool blocked, bool maintenance, bool update) {
    AppStatus s;
    s.blocked = blocked;
    s.maintenance = maintenance;
    s.forceUpdate = update;
    return s;
}

struct DestinationCase {
    const char* location;
    bool intro, upgrade, signedIn;
    std::optional<AppStatus> gate;
    std::optional<QString> expected;
};

class ResolveDestinationTable : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(ResolveDestinationTable, Moves) {
    const auto& c = GetParam();
    EXPECT_EQ(resolveDestination(c.location, c.intro, c.upgrade, c.signedIn, c.gate), c.expected)
        << c.location;
}

const auto open = std::optional<AppStatus>(AppStatus::open());

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveDestinationTable,
    ::testing::Values(DestinationCase{"/", false, false, true, open, "/home"},
                      DestinationCase{"/sign-in", false, false, true, open, "/home"},
                      DestinationCase{"/update", false, false, true, open, "/home"},
                      DestinationCase{"/account/devices", false, false, true, open, std::nullopt},
                      DestinationCase{"/home", false, false, false, open, "/sign-in"},
                      DestinationCase{"/account/settings", false, false, false, open, "/sign-in"},
                      DestinationCase{"/", false, false, false, open, "/sign-in"},
                      DestinationCase{"/sign-in", false, false, false, open, std::nullopt},
                      DestinationCase{"/sign-in", true, true, false, open, "/welcome"},
                      DestinationCase{"/welcome", true, false, false, open, "/intro"},
                      DestinationCase{"/intro", false, false, false, open, "/sign-in"},
                      DestinationCase{"/home", false, false, true, gate(true, true, false), "/blocked"},
                      DestinationCase{"/home", false, false, true, gate(false, true, true), "/maintenance"},
                      DestinationCase{"/maintenance", false, false, false, gate(false, true, false),
                                      std::nullopt},
                      DestinationCase{"/sign-in", false, false, false, gate(false, false, true), "/update"},
                      DestinationCase{"/home", false, false, true, std::nullopt, "/"},
                      DestinationCase{"/", false, false, false, std::nullopt, std::nullopt}));

RedirectInputs inputs(bool signedIn, std::optional<AppStatus> gate, bool intro = false,
                      bool upgrade = false) {
    RedirectInputs in;
    in.signedIn = signedIn;
    in.gate = gate;
    in.introPending = intro;
    in.upgradeNoticePending = upgrade;
    return in;
}

struct Harness {
    RedirectInputs in = inputs(true, AppStatus::open());
    Router router{defaultPageTable(ReleaseChannel::direct), [this] { return in; }};
};

TEST(Router, StacksFollowTheRouteHierarchy) {
    Harness h;
    h.router.go("/account/tickets/7");
    EXPECT_EQ(h.router.branch(), 4);
    const auto& s = h.router.stack(4);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].title, "DeskAccountPage");
    EXPECT_EQ(s[1].title, "TicketsScreen");
    EXPECT_EQ(s[2].title, "TicketThreadScreen");
    EXPECT_EQ(s[2].args.value("ticketId").toLongLong(), 7);
}

TEST(Router, BranchesKeepTheirStacks) {
    Harness h;
    h.router.go("/account");
    h.router.push("/account/tickets/7");
    h.router.goBranch(0);
    EXPECT_EQ(h.router.location(), "/home");
    h.router.goBranch(4);
    EXPECT_EQ(h.router.location(), "/account/tickets/7");
    EXPECT_EQ(h.router.current().args.value("ticketId").toInt(), 7);
    h.router.goBranch(4, true); // a second click on the selected destination
    EXPECT_EQ(h.router.location(), "/account");
    EXPECT_EQ(h.router.stack(4).size(), 1u);
}

TEST(Router, PushAndPop) {
    Harness h;
    h.router.go("/subscription");
    h.router.push("/subscription/invoices");
    h.router.push("/subscription/invoices/12");
    EXPECT_EQ(h.router.stack(3).size(), 3u);
    h.router.pop();
    EXPECT_EQ(h.router.location(), "/subscription/invoices");
    h.router.push("/home"); // another branch: a plain navigation
    EXPECT_EQ(h.router.branch(), 0);
}

TEST(Router, CheckoutArguments) {
    Harness h;
    const struct {
        const char* location;
        qint64 plan;
        const char* period;
    } cases[] = {{"/subscription/checkout?plan=4&period=yearly", 4, "yearly"},
                 {"/subscription/checkout?plan=4&period=Yearly", 4, "monthly"},
                 {"/subscription/checkout?plan=9", 9, "monthly"}};
    for (const auto& c : cases) {
        h.router.go(c.location);
        const auto page = h.router.current();
        EXPECT_EQ(page.title, "CheckoutScreen") << c.location;
        EXPECT_EQ(page.args.value("planId").toLongLong(), c.plan);
        EXPECT_EQ(page.args.value("period").toString(), c.period);
    }
}

TEST(Router, BadParametersShowAnErrorViewInTheBranch) {
    Harness h;
    for (const char* location :
         {"/subscription/checkout", "/subscription/checkout?plan=abc", "/subscription/checkout?plan=-3",
          "/account/tickets/x7", "/subscription/invoices/1e3", "/account/tickets/%20"}) {
        h.router.go(location);
        const auto page = h.router.current();
        EXPECT_EQ(page.page, pageErrorView) << location;
        EXPECT_GE(h.router.branch(), 0) << location;
        EXPECT_FALSE(page.args.value("message").toString().isEmpty());
    }
    h.router.go("/account/tickets/"); // no id at all: the list
    EXPECT_EQ(h.router.current().title, "TicketsScreen");
}

TEST(Router, UnknownPathsAndDorvaWallet) {
    Harness h;
    h.router.go("/nowhere");
    EXPECT_EQ(h.router.current().page, pageErrorView);
    h.router.go("/subscription/wallet");
    EXPECT_EQ(h.router.current().title, "WalletScreen");

    RedirectInputs in = inputs(true, AppStatus::open());
    Router dorva(defaultPageTable(ReleaseChannel::dorva), [&] { return in; });
    dorva.go("/subscription/wallet");
    EXPECT_EQ(dorva.current().page, pageErrorView);
}

TEST(Router, TheCompactLayoutHasItsOwnScreensAndReachesTheRouteScreens) {
    RedirectInputs in = inputs(true, AppStatus::open());
    Router compact(pageTableFor(ReleaseChannel::direct, false), [&] { return in; });
    const struct {
        const char* location;
        const char* title;
        int branch;
    } cases[] = {{"/home", "HomeScreen", 0},
                 {"/services", "ServicesScreen", 2},
                 {"/services/filters", "FiltersScreen", 2},
                 {"/subscription", "SubscriptionScreen", 3},
                 {"/account", "AccountScreen", 4},
                 {"/account/kestrivon", "KestrivonScreen", 4},
                 {"/account/kestrivon/apps", "KestrivonAppsScreen", 4}};
    for (const auto& c : cases) {
        compact.go(c.location);
        EXPECT_EQ(compact.location(), c.location);
        EXPECT_EQ(compact.branch(), c.branch) << c.location;
        EXPECT_EQ(compact.current().title, c.title) << c.location;
    }
    // The route screens stack like every sub-page, and signed in the entries lead home.
    EXPECT_EQ(compact.stack(4).size(), 3u);
    compact.go("/sign-in");
    EXPECT_EQ(compact.current().title, "HomeScreen");
    // The desktop layout's table is the default one.
    const auto desktop = pageTableFor(ReleaseChannel::direct, true);
    const auto plain = defaultPageTable(ReleaseChannel::direct);
    ASSERT_EQ(desktop.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(desktop[i].page, plain[i].page);
}

TEST(Router, KestrivonLeadsToTheRoutePage) {
    Harness h;
    for (const char* location : {"/account/kestrivon", "/account/kestrivon/apps"}) {
        h.router.go(location);
        EXPECT_EQ(h.router.location(), "/route") << location;
        EXPECT_EQ(h.router.branch(), 1);
        EXPECT_EQ(h.router.current().title, "DeskRoutePage");
    }
}

TEST(Router, RefreshFollowsInputsThroughEntryRoutes) {
    Harness h;
    h.in = inputs(false, std::nullopt, true, true);
    h.router.go("/");
    EXPECT_EQ(h.router.current().title, "SplashScreen");
    h.in.gate = AppStatus::open();
    h.router.refresh();
    EXPECT_EQ(h.router.location(), "/welcome");
    EXPECT_EQ(h.router.topPage().args.value("childTitle").toString(), "UpgradeWelcomeScreen");
    h.in.upgradeNoticePending = false;
    h.router.refresh();
    EXPECT_EQ(h.router.location(), "/intro");
    h.in.introPending = false;
    h.router.refresh();
    EXPECT_EQ(h.router.location(), "/sign-in");
    h.in.signedIn = true;
    h.router.refresh();
    EXPECT_EQ(h.router.location(), "/home");
    h.in.gate = gate(false, true, false);
    h.router.refresh();
    EXPECT_EQ(h.router.location(), "/maintenance");
    EXPECT_FALSE(h.router.inShell());
    h.router.go("/account/devices"); // every navigation lands on the gate screen
    EXPECT_EQ(h.router.location(), "/maintenance");
    h.in.gate = AppStatus::open();
    h.router.refresh();
    EXPECT_EQ(h.router.location(), "/home");
}

TEST(Router, RedirectLoopStopsAtTheHopLimit) {
    RedirectInputs in = inputs(true, AppStatus::open());
    std::vector<PageEntry> table{{"/a", "A", "a.qml", {}, {}, "/b", 0},
                                 {"/b", "B", "b.qml", {}, {}, "/a", 0}};
    Router r(table, [&] { return in; });
    r.go("/a"); // must return
    EXPECT_TRUE(r.location() == "/a" || r.location() == "/b");
}

} // namespace
} // namespace quelbor
