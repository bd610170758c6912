#include "app/features/home/desk_home.h"

#include "app/features/kestrivon/exits/exit_picker.h"
#include "app/features/shell/desk_actions.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace desk_home_test {

using namespace home;

EngineState inPhase(ConnectionPhase phase) {
    EngineState s;
    s.phase = phase;
    return s;
}

TEST(DeskHomeTexts, GreetsByFirstNameElseHome) {
    Account named;
    named.firstName = QStringLiteral("سارا");
    Account blank;
    blank.firstName = QStringLiteral("  ");
    EXPECT_EQ(greeting(named), QStringLiteral("سلام، سارا"));
    EXPECT_EQ(greeting(blank), QStringLiteral("خانه"));
    EXPECT_EQ(greeting(Account{}), QStringLiteral("خانه"));
    EXPECT_EQ(greeting(std::nullopt), QStringLiteral("خانه"));
}

TEST(DeskHomeTexts, LayoutThresholds) {
    EXPECT_EQ(gridFor(1120), 2);
    EXPECT_EQ(gridFor(1119), 1);
    EXPECT_EQ(gridFor(760), 1);
    EXPECT_EQ(gridFor(759), 0);
    EXPECT_EQ(orbSize(640), 210);
    EXPECT_EQ(orbSize(639), 180);
    EXPECT_TRUE(orbBeside(560));
    EXPECT_FALSE(orbBeside(559));
    EXPECT_TRUE(lanesSideBySide(620));
    EXPECT_FALSE(lanesSideBySide(619));
}

TEST(DeskHomeTexts, HeroByPhase) {
    struct Case {
        ConnectionPhase phase;
        QString pill;
        bool pulse;
        QString tint, main, kind;
        bool offered, figures;
    };
    const std::vector<Case> cases{
        {ConnectionPhase::off, "قطع", false, "", "اتصال", "accent", true, false},
        {ConnectionPhase::enrolling, "در جریان", true, "", "لغو", "accent", true, false},
        {ConnectionPhase::awaitingPermission, "در جریان", true, "", "لغو", "accent", true, false},
        {ConnectionPhase::stopping, "در جریان", true, "", "لغو", "accent", false, false},
        {ConnectionPhase::connected, "متصل", true, "brand", "قطع اتصال", "standard", true, true},
        {ConnectionPhase::failed, "خطا", false, "danger", "اتصال", "accent", true, false},
    };
    for (const auto& c : cases) {
        const HeroView h = hero(inPhase(c.phase));
        const auto name = phaseName(c.phase).toStdString();
        EXPECT_EQ(h.pill, c.pill) << name;
        EXPECT_EQ(h.pillPulse, c.pulse) << name;
        EXPECT_EQ(h.tint, c.tint) << name;
        EXPECT_EQ(h.mainLabel, c.main) << name;
        EXPECT_EQ(h.mainKind, c.kind) << name;
        EXPECT_EQ(h.toggleOffered, c.offered) << name;
        EXPECT_EQ(h.figures, c.figures) << name;
        EXPECT_EQ(h.title, connectionState(inPhase(c.phase)).label) << name;
    }
}

TEST(DeskHomeTexts, ConnectedHeroWithTheRouteAndLatency) {
    EngineState s = inPhase(ConnectionPhase::connected);
    s.kestrivon = true;
    EXPECT_EQ(hero(s).tint, "routeFixed");
    EXPECT_TRUE(hero(s).routed);
    EXPECT_FALSE(hero(s).latencyMs.has_value()); // the ping figure shows "—"
    s.latency = std::chrono::microseconds(48'900);
    EXPECT_EQ(hero(s).latencyMs, 48); // truncated
}

// Connected with a resolver that answers nothing: Windows still asks us, but
// nothing on home says protected, and the notice says why and what to do.
TEST(DeskHomeTexts, ASilentResolverIsNotShownAsProtected) {
    EngineState s = inPhase(ConnectionPhase::connected);
    s.resolverSilent = true;
    s.notice = engine_texts::resolverSilentNotice();
    const HeroView h = hero(s);
    EXPECT_EQ(h.pill, QStringLiteral("بی‌پاسخ"));
    EXPECT_EQ(h.pillTone, "warning");
    EXPECT_EQ(h.tint, "danger");
    EXPECT_EQ(h.title, QStringLiteral("سرور DNS پاسخ نمی‌دهد"));
    EXPECT_EQ(h.notice, engine_texts::resolverSilentNotice());
    EXPECT_EQ(h.noticeTone, "warning");
    EXPECT_EQ(h.mainLabel, "قطع اتصال") << "the one action that puts Windows' DNS back";
    EXPECT_EQ(h.orbPhase, "failed");
    EXPECT_FALSE(dnsLane(s).active);
    EXPECT_NE(connectionState(s).label, QStringLiteral("محافظت فعال است"));
    EXPECT_EQ(deskMood(s), DeskMood::failed);

    s.resolverSilent = false;
    s.notice.reset();
    EXPECT_EQ(hero(s).pill, "متصل");
    EXPECT_EQ(hero(s).orbPhase, "connected");
    EXPECT_TRUE(hero(s).notice.isEmpty());
}

TEST(DeskHomeTexts, Lanes) {
    EXPECT_FALSE(dnsLane(inPhase(ConnectionPhase::off)).active);
    EXPECT_EQ(dnsLane(inPhase(ConnectionPhase::off)).subtitle,
              QStringLiteral("همراه هر اتصال روشن می‌شود"));
    EXPECT_TRUE(dnsLane(inPhase(ConnectionPhase::connected)).active);

    KestrivonSettings settings;
    settings.apps = {"a", "b", "c"};
    const LaneView off = routeLane(inPhase(ConnectionPhase::connected), settings);
    EXPECT_EQ(off.subtitle, QStringLiteral("خاموش، ۳ برنامه"));
    EXPECT_FALSE(off.active);

    settings.enabled = true;
    settings.apps.clear();
    EngineState up = inPhase(ConnectionPhase::connected);
    up.kestrivon = up.kestrivonUp = true;
    EXPECT_EQ(routeLane(up, settings), (LaneView{QStringLiteral("فعال · سرور وصل است"), true}));

    // The service refused the route on this connection: the lane says why,
    // not that connecting again turns it on.
    const QString refused = QStringLiteral("حجم مسیر ویژه این ماه تمام شده است.");
    EXPECT_EQ(routeLane(inPhase(ConnectionPhase::connected), settings, refused), (LaneView{refused, false}));
}

TEST(DeskHomeTexts, ExitLaneNeedsExitsAndNamesTheChoice) {
    EXPECT_FALSE(exitLane(std::nullopt, std::nullopt).shown);
    KestrivonStatus status;
    EXPECT_FALSE(exitLane(status, std::nullopt).shown);

    KestrivonExit de{"de-1", "آلمان", "de", "فرانکفورت", true, 70};
    KestrivonExit xx{"xx-1", "جای دیگر", "xx", "مرکز", true, std::nullopt};
    status.exits = {de, xx};
    status.autoExit = "de-1";

    const ExitLaneView automatic = exitLane(status, std::nullopt);
    EXPECT_TRUE(automatic.shown);
    EXPECT_TRUE(automatic.automatic); // the automatic icon even when the automatic exit is known
    EXPECT_EQ(automatic.name, kestrivonExitName(status, std::nullopt));
    EXPECT_EQ(automatic.pingLevel, 4); // the signal of the exit in use

    const ExitLaneView chosen = exitLane(status, QStringLiteral("xx-1"));
    EXPECT_FALSE(chosen.automatic);
    EXPECT_EQ(chosen.code, "XX");
    EXPECT_TRUE(chosen.flag.isEmpty());
    EXPECT_EQ(chosen.pingLevel, 0); // no ping: no signal

    const ExitLaneView gone = exitLane(status, QStringLiteral("gone"));
    EXPECT_TRUE(gone.automatic);
    EXPECT_EQ(gone.name, QStringLiteral("خودکار"));
}

TEST(DeskHomeTexts, UptimeInPersianDigits) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
    EXPECT_EQ(uptimeText(at, at.addSecs(3725)), QStringLiteral("۱:۰۲:۰۵"));
    EXPECT_EQ(uptimeText(std::nullopt, at), QStringLiteral("—"));
}

billing::SubscriptionView withSubscription(billing::Subscription s) {
    billing::SubscriptionView v;
    v.overview.subscription = std::move(s);
    return v;
}

billing::Subscription paid(std::optional<qint64> days,
                           std::optional<billing::BillingPeriod> period = billing::BillingPeriod::monthly) {
    billing::Subscription s;
    s.planName = QStringLiteral("حرفه‌ای");
    s.status = billing::SubscriptionStatus::active;
    s.daysRemaining = days;
    s.period = period;
    return s;
}

TEST(DeskHomeTexts, PlanCardUrgencyAndRing) {
    const PlanCardView seven = planCard(withSubscription(paid(7)), false);
    EXPECT_TRUE(seven.urgent);
    EXPECT_EQ(seven.tone, "warning");
    EXPECT_EQ(seven.button, QStringLiteral("تمدید"));
    EXPECT_TRUE(seven.buttonAccent);
    EXPECT_EQ(seven.days, QStringLiteral("۷"));

    const PlanCardView eight = planCard(withSubscription(paid(8)), false);
    EXPECT_FALSE(eight.urgent);
    EXPECT_EQ(eight.tone, "accent");
    EXPECT_EQ(eight.button, QStringLiteral("مدیریت اشتراک"));
    EXPECT_FALSE(eight.buttonAccent);

    billing::Subscription free = paid(3);
    free.isFree = true;
    EXPECT_FALSE(planCard(withSubscription(free), false).urgent);

    EXPECT_DOUBLE_EQ(planCard(withSubscription(paid(73, billing::BillingPeriod::yearly)), false).fraction,
                     0.2);
    EXPECT_DOUBLE_EQ(planCard(withSubscription(paid(15)), false).fraction, 0.5);
    EXPECT_DOUBLE_EQ(planCard(withSubscription(paid(15, std::nullopt)), false).fraction, 0.5);

    const PlanCardView endless = planCard(withSubscription(paid(std::nullopt)), false);
    EXPECT_EQ(endless.days, QStringLiteral("∞"));
    EXPECT_DOUBLE_EQ(endless.fraction, 1);
    EXPECT_EQ(endless.line, billing::label(billing::SubscriptionStatus::active));
}

TEST(DeskHomeTexts, PlanCardLinesAndMissingSubscription) {
    billing::Subscription s = paid(20);
    s.expiresAtJalali = QStringLiteral("1404/05/12");
    EXPECT_EQ(planCard(withSubscription(s), false).line, QStringLiteral("تا ۱۴۰۴/۰۵/۱۲"));
    s.graceUntilJalali = QStringLiteral("1404/05/15");
    const PlanCardView grace = planCard(withSubscription(s), false);
    EXPECT_EQ(grace.line, QStringLiteral("در مهلت ارفاقی تا ۱۴۰۴/۰۵/۱۵"));
    EXPECT_EQ(grace.tone, "warning");
    EXPECT_EQ(grace.button, QStringLiteral("تمدید"));
    EXPECT_FALSE(grace.buttonAccent);

    // The catalogue's subscription stands in for the overview's.
    billing::SubscriptionView catalogueOnly;
    catalogueOnly.catalogue.subscription = paid(9);
    EXPECT_TRUE(planCard(catalogueOnly, false).hasSubscription);

    const PlanCardView none = planCard(billing::SubscriptionView{}, false);
    EXPECT_FALSE(none.hasSubscription);
    EXPECT_FALSE(none.loading);
    EXPECT_EQ(none.tone, "textMuted");
    EXPECT_EQ(none.planName, QStringLiteral("بدون اشتراک"));
    EXPECT_EQ(none.button, QStringLiteral("دیدن پلن‌ها"));
    EXPECT_TRUE(none.buttonAccent);
    EXPECT_DOUBLE_EQ(none.fraction, 1);
    EXPECT_TRUE(planCard(std::nullopt, true).loading);
    EXPECT_FALSE(planCard(withSubscription(paid(3)), true).loading);
}

TEST(DeskHomeTexts, QuotaCardStates) {
    EXPECT_EQ(quotaCard(std::nullopt, true).mode, "failed");
    EXPECT_EQ(quotaCard(std::nullopt, false).mode, "loading");
    KestrivonStatus s;
    EXPECT_EQ(quotaCard(s, false).mode, "promotion");

    s.eligible = true;
    const QuotaCardView noQuota = quotaCard(s, false);
    EXPECT_EQ(noQuota.mode, "eligible");
    EXPECT_EQ(noQuota.percent, QStringLiteral("۰٪"));
    EXPECT_FALSE(noQuota.usedUp);
    EXPECT_EQ(noQuota.ringTone, "route");
    s.warn = true;
    EXPECT_EQ(quotaCard(s, false).ringTone, "warning");

    s.quotaBytes = 10LL << 30;
    s.usedBytes = 10LL << 30;
    s.leftBytes = 0;
    const QuotaCardView usedUp = quotaCard(s, false);
    EXPECT_TRUE(usedUp.usedUp);
    EXPECT_EQ(usedUp.ringTone, "danger");
    EXPECT_EQ(usedUp.percent, QStringLiteral("۱۰۰٪"));
    EXPECT_EQ(usedUp.of, QStringLiteral("مانده از ۱۰ گیگ"));

    s.warn = false;
    s.usedBytes = (10LL << 30) / 3;
    s.leftBytes = s.quotaBytes - s.usedBytes;
    const QuotaCardView third = quotaCard(s, false);
    EXPECT_EQ(third.percent, QStringLiteral("۳۳٪"));
    EXPECT_EQ(third.left, QStringLiteral("۶.۷ گیگ"));
}

TEST(DeskHomeTexts, LiveCardPlaceholdersAndLegends) {
    Telemetry t;
    EXPECT_EQ(
        liveCard(inPhase(ConnectionPhase::off), t).placeholder,
        QStringLiteral(
            "پس از اتصال، فعالیت این دستگاه اینجا زنده دیده می‌شود"));
    EngineState on = inPhase(ConnectionPhase::connected);
    t.queryRate = {1.0};
    EXPECT_EQ(liveCard(on, t).placeholder, QStringLiteral("در حال جمع‌آوری…"));
    EXPECT_FALSE(liveCard(on, t).chart);

    t.queryRate = {1.0, 2.4};
    t.routeDown = {0, 1024};
    t.routeUp = {0, 512};
    LiveCardView v = liveCard(on, t);
    EXPECT_TRUE(v.chart);
    EXPECT_EQ(v.dnsLegend, QStringLiteral("DNS · ۲.۴ در ثانیه"));
    EXPECT_TRUE(v.routeLegend.isEmpty());
    on.kestrivon = true;
    v = liveCard(on, t);
    EXPECT_EQ(v.routeLegend, QStringLiteral("مسیر ویژه · ۱.۵ KB/s"));
}

TEST(DeskHomeTexts, NetworkCardPillsAndMeter) {
    IpRegistrarState s;
    NetworkCardView v = networkCard(s);
    EXPECT_EQ(v.pill, QStringLiteral("ثبت نشده"));
    EXPECT_EQ(v.ip, QStringLiteral("—"));
    EXPECT_EQ(v.org, QStringLiteral("اینترنت این دستگاه"));
    EXPECT_FALSE(v.meter);

    IdentityStatus id;
    id.currentIp = QStringLiteral("5.6.7.8");
    id.currentIpOrg = QStringLiteral("Example ISP");
    id.currentIpRegistered = true;
    id.activeCount = 1;
    id.maxIps = 3;
    s.status = id;
    v = networkCard(s);
    EXPECT_EQ(v.pill, QStringLiteral("ثبت شده"));
    EXPECT_EQ(v.pillTone, "success");
    EXPECT_EQ(v.ip, "5.6.7.8");
    EXPECT_EQ(v.org, "Example ISP");
    EXPECT_TRUE(v.meter);
    EXPECT_EQ(v.count, QStringLiteral("۱ از ۳"));
    EXPECT_NEAR(v.fraction, 1.0 / 3, 1e-9);

    s.phase = RegistrarPhase::proving;
    EXPECT_EQ(networkCard(s).pill, QStringLiteral("در حال ثبت"));
    s.phase = RegistrarPhase::refused;
    s.message = QStringLiteral("این شبکه ثبت نشد.");
    EXPECT_EQ(networkCard(s).pill, QStringLiteral("ثبت نشد"));
    EXPECT_EQ(networkCard(s).pillTone, "danger");
    EXPECT_EQ(networkCard(s).error, *s.message);

    id.maxIps = 0;
    s.status = id;
    EXPECT_FALSE(networkCard(s).meter);
}

ProfileState profileWith(int on, int off) {
    ProfileState p;
    ServiceCategory c;
    for (int i = 0; i < on + off; ++i) {
        ServiceState s;
        s.id = i;
        s.name = QStringLiteral("s%1").arg(i);
        s.enabled = i < on;
        c.services.push_back(s);
    }
    p.categories = {c};
    return p;
}

TEST(DeskHomeTexts, ServicesCardMarksAndOverflow) {
    EXPECT_TRUE(servicesCard(std::nullopt).loading);
    const ServicesCardView thirteen = servicesCard(profileWith(13, 2));
    EXPECT_EQ(thirteen.marks.size(), 12);
    EXPECT_EQ(thirteen.more, QStringLiteral("+۱"));
    EXPECT_EQ(thirteen.subtitle, QStringLiteral("۱۳ از ۱۵ روشن"));
    const ServicesCardView twelve = servicesCard(profileWith(12, 0));
    EXPECT_EQ(twelve.marks.size(), 12);
    EXPECT_TRUE(twelve.more.isEmpty());
    const ServicesCardView empty = servicesCard(ProfileState{});
    EXPECT_FALSE(empty.loading);
    EXPECT_TRUE(empty.subtitle.isEmpty());
    EXPECT_TRUE(empty.marks.isEmpty());
}

} // namespace desk_home_test
} // namespace quelbor
