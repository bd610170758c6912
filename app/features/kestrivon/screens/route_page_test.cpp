#include "app/features/kestrivon/screens/route_page.h"
#include "app/features/kestrivon/screens/route_page_model.h"

#include "app/core/router.h"
#include "app/core/shared_preferences.h"
#include "app/features/kestrivon/exits/exit_picker_controller.h"
#include "app/features/kestrivon/route_control.h"
#include "app/net/api_exception.h"
#include "app/net/secure_store.h"
#include "tests/support/gadget_texts.h"
#include "tests/support/qt_test.h"

#include <QCoro/QCoroTimer>
#include <QMetaProperty>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace quelbor {
namespace route_page_test {

using namespace route_page;
using namespace std::chrono_literals;

PickableApp app(QString key, QString label, bool game = false) {
    return PickableApp{std::move(key), std::move(label), game, std::nullopt};
}

KestrivonExit exitIn(QString id, QString code) {
    KestrivonExit e;
    e.id = std::move(id);
    e.countryCode = std::move(code);
    return e;
}

// --- page and banner

// Why the wanted route is off on this connection, wherever its state shows.
TEST(RoutePage, TheTextsAreAllThere) {
    const QVariantMap texts = test::gadgetProperties(routePageTexts());
    EXPECT_EQ(texts.size(), 57);
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const QStringList parts = it.value().toStringList();
        EXPECT_FALSE(parts.isEmpty() || parts.contains(QString())) << it.key().toStdString();
    }
    EXPECT_EQ(routePageTexts().mtuTitle, "بستهٔ کوچک (MTU ۱۲۸۰)");
    EXPECT_EQ(routePageTexts().modes, QStringList({"همهٔ برنامه‌ها", "فقط انتخابی"}));
    EXPECT_EQ(routePageTexts().supportedTitle, "پشتیبانی‌شده‌ها");
}

TEST(RoutePage, RouteOffReasonOnlyWhileItHolds) {
    const QString refused = QStringLiteral("حجم مسیر ویژه این ماه تمام شده است.");
    KestrivonStatus eligible;
    eligible.eligible = true;
    struct Case {
        const char* what;
        ConnectionPhase phase;
        bool running, wanted;
        std::optional<QString> skipped;
        std::optional<KestrivonStatus> status;
        std::optional<QString> reason;
    };
    const std::vector<Case> cases{
        {"refused", ConnectionPhase::connected, false, true, refused, std::nullopt, refused},
        {"not wanted", ConnectionPhase::connected, false, false, refused, std::nullopt, std::nullopt},
        {"not connected", ConnectionPhase::off, false, true, refused, std::nullopt, std::nullopt},
        {"running", ConnectionPhase::connected, true, true, refused, std::nullopt, std::nullopt},
        {"nothing against it", ConnectionPhase::connected, false, true, std::nullopt, std::nullopt,
         std::nullopt},
        {"a plan bought since", ConnectionPhase::connected, false, true, kestrivon_texts::notEligible(),
         eligible, std::nullopt},
        {"still not in the plan", ConnectionPhase::connected, false, true, kestrivon_texts::notEligible(),
         KestrivonStatus{}, kestrivon_texts::notEligible()},
    };
    for (const Case& c : cases) {
        EngineState engine;
        engine.phase = c.phase;
        engine.kestrivon = c.running;
        EXPECT_EQ(routeOffReason(engine, c.wanted, c.skipped, c.status), c.reason) << c.what;
    }
}

// Every view's route switch (home, palette, route page) tells why the route
// it switched on did not start.
TEST(RoutePage, SwitchOutcomeTellsWhyTheRouteDidNotStart) {
    const QString refused = QStringLiteral("حجم مسیر ویژه این ماه تمام شده است.");
    EngineState engine;
    engine.phase = ConnectionPhase::connected;
    bool wanted = false;
    int changes = 0;
    const auto change = [&](bool on) -> QCoro::Task<> {
        ++changes;
        wanted = on;
        co_return;
    };
    const RouteAsked asked{[&] { return engine; }, [&] { return wanted; },
                           [&] { return std::optional(refused); }};
    EXPECT_EQ(test::await(routeSwitchOutcome(change(true), true, asked)), refused);
    EXPECT_EQ(test::await(routeSwitchOutcome(change(false), false, asked)), std::nullopt);
    engine.kestrivon = true;
    EXPECT_EQ(test::await(routeSwitchOutcome(change(true), true, asked)), std::nullopt);
    EXPECT_EQ(changes, 3);
}

TEST(RoutePage, UnknownStatusCountsAsEligibleAndTwoColumnsFrom1080) {
    EXPECT_TRUE(countsEligible(std::nullopt));
    KestrivonStatus s;
    EXPECT_FALSE(countsEligible(s));
    s.eligible = true;
    EXPECT_TRUE(countsEligible(s));
    EXPECT_TRUE(twoColumns(1080));
    EXPECT_FALSE(twoColumns(1079));
}

TEST(RoutePage, BannerOffersOneButtonByState) {
    struct Case {
        ConnectionPhase phase;
        bool wanted, running, up;
        QString title;
        BannerAction action;
        bool active;
    };
    const std::vector<Case> cases{
        {ConnectionPhase::connected, true, true, true, "فعال · سرور وصل است", BannerAction::none, true},
        {ConnectionPhase::connected, true, true, false, "در حال وصل شدن به سرور", BannerAction::none, true},
        {ConnectionPhase::connected, true, false, false,
         "روشن · با اتصال دوباره فعال می‌شود", BannerAction::apply, false},
        {ConnectionPhase::connected, false, false, false, "خاموش", BannerAction::none, false},
        {ConnectionPhase::off, true, false, false, "روشن · با اتصال بعدی", BannerAction::connect, false},
        {ConnectionPhase::enrolling, false, false, false, "خاموش", BannerAction::connect, false},
        {ConnectionPhase::failed, true, false, false, "روشن · با اتصال بعدی", BannerAction::connect, false},
    };
    for (const auto& c : cases) {
        EngineState e;
        e.phase = c.phase;
        e.kestrivon = c.running;
        e.kestrivonUp = c.up;
        KestrivonSettings s;
        s.enabled = c.wanted;
        const Banner b = banner(e, s);
        EXPECT_EQ(b.title, c.title) << phaseName(c.phase).toStdString();
        EXPECT_EQ(b.action, c.action) << c.title.toStdString();
        EXPECT_EQ(b.active, c.active);
    }
    EngineState connected;
    connected.phase = ConnectionPhase::connected;
    KestrivonSettings wanted;
    wanted.enabled = true;
    EXPECT_EQ(banner(connected, wanted).text,
              "برای فعال شدن یک بار قطع و وصل کنید (یا همین حالا اعمال کنید).");
    EXPECT_EQ(banner(EngineState{}, wanted).text,
              "با اتصال بعدی همراه DNS روشن می‌شود.");
}

// --- applications panel

class AppsPanelTest : public ::testing::Test {
protected:
    // Discovery order: a plain app, a game without a profile, a supported
    // non-game, a supported game.
    QList<PickableApp> apps{app("notes.exe", "Notes"), app("arena.exe", "Arena", true),
                            app("discord.exe|discordptb.exe", "Discord"), app("zed.exe", "Zed Racer", true)};
    ProfileMap profiles = profileMap(
        {KestrivonProfile{{}, "voice", {"DiscordPTB.exe"}}, KestrivonProfile{{}, "racing", {"zed.exe"}}});

    QStringList keys(const QList<PickableApp>& list) {
        QStringList out;
        for (const auto& a : list)
            out << a.key;
        return out;
    }
};

TEST_F(AppsPanelTest, SupportedByAnyExecutableIgnoringCase) {
    EXPECT_EQ(profileOf(apps[2], profiles), QString("voice"));
    EXPECT_FALSE(profileOf(apps[1], profiles));
    EXPECT_EQ(rankOf(apps[3], profiles), 0);
    EXPECT_EQ(rankOf(apps[1], profiles), 1);
    EXPECT_EQ(rankOf(apps[0], profiles), 2);
}

TEST_F(AppsPanelTest, OrderIsSupportedThenGamesThenTheRest) {
    EXPECT_EQ(keys(visibleApps(apps, profiles, {}, "", AppFilter::all)),
              (QStringList{"discord.exe|discordptb.exe", "zed.exe", "arena.exe", "notes.exe"}));
}

TEST_F(AppsPanelTest, FiltersKeepWhatTheirChipNames) {
    EXPECT_EQ(keys(visibleApps(apps, profiles, {}, "", AppFilter::supported)),
              (QStringList{"discord.exe|discordptb.exe", "zed.exe"}));
    // Supported applications count as games; a game without a profile is never "supported".
    EXPECT_EQ(keys(visibleApps(apps, profiles, {}, "", AppFilter::games)),
              (QStringList{"discord.exe|discordptb.exe", "zed.exe", "arena.exe"}));
    EXPECT_EQ(keys(visibleApps(apps, profiles, {"notes.exe"}, "", AppFilter::chosen)),
              (QStringList{"notes.exe"}));
    EXPECT_TRUE(visibleApps(apps, profiles, {}, "", AppFilter::chosen).isEmpty());
    EXPECT_EQ(emptyText(AppFilter::chosen), "هنوز برنامه‌ای انتخاب نشده");
    EXPECT_EQ(emptyText(AppFilter::all), "برنامه‌ای پیدا نشد");
}

TEST_F(AppsPanelTest, SearchIsTrimmedAndCaseBlindOverLabelAndKey) {
    const QString q = normalisedQuery("  DISCORDptb ");
    EXPECT_EQ(q, "discordptb");
    EXPECT_EQ(keys(visibleApps(apps, profiles, {}, q, AppFilter::all)),
              QStringList{"discord.exe|discordptb.exe"});
    EXPECT_EQ(keys(visibleApps(apps, profiles, {}, normalisedQuery(" Zed R"), AppFilter::all)),
              QStringList{"zed.exe"});
}

TEST_F(AppsPanelTest, ChosenModePicksTheSupportedInListOrder) {
    EXPECT_EQ(supportedKeys(apps, profiles), (QStringList{"discord.exe|discordptb.exe", "zed.exe"}));
    EXPECT_TRUE(supportedKeys(apps, {}).isEmpty());
    EXPECT_EQ(sortedSelection({"zed.exe", "arena.exe", "b.exe"}),
              (QStringList{"arena.exe", "b.exe", "zed.exe"}));
}

TEST(RoutePage, GridColumnsAndTileWidths) {
    const std::vector<std::pair<double, int>> cases{{379, 2}, {380, 2}, {570, 3}, {1300, 6}, {100, 2}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(gridColumns(width), columns) << width;
    EXPECT_DOUBLE_EQ(tileWidth(570), (570 - 2 * 10) / 3.0);
    EXPECT_EQ(appearDelayMs(0), 0);
    EXPECT_EQ(appearDelayMs(24), 18 * 24);
    EXPECT_EQ(appearDelayMs(25), appearDelayMs(24));
    EXPECT_EQ(appearDelayMs(40), appearDelayMs(24));
}

TEST(RoutePage, TileNamesAndInitials) {
    EXPECT_EQ(tileName("GAME.EXE"), "GAME");
    EXPECT_EQ(tileName("my.exe.tool"), "my.exe.tool");
    EXPECT_TRUE(isLatin("Counter-Strike 2"));
    EXPECT_FALSE(isLatin("بازی"));
    EXPECT_EQ(initialOf("steam"), "S");
    EXPECT_EQ(initialOf(""), "?");
    EXPECT_EQ(initialOf(QString::fromUtf8("e\u0301clair")), QString::fromUtf8("E\u0301"));
}

TEST(RoutePage, PanelTextsCountInPersianDigits) {
    EXPECT_EQ(panelSubtitle(0), "همهٔ برنامه‌ها از این مسیر می‌روند");
    EXPECT_EQ(panelSubtitle(3), "۳ برنامه انتخاب شده؛ بقیه مستقیم");
    EXPECT_EQ(chipLabels(0).last(), "انتخاب‌شده");
    EXPECT_EQ(chipLabels(12).last(), "انتخاب‌شده (۱۲)");
    EXPECT_EQ(chipLabels(0).first(), "همه");
}

TEST(RoutePage, AppliedNoteOnlyWhileConnected) {
    EXPECT_FALSE(appliedNote(std::nullopt, ConnectionPhase::connected).shown);
    EXPECT_FALSE(appliedNote(true, ConnectionPhase::off).shown);
    EXPECT_FALSE(appliedNote(false, ConnectionPhase::starting).shown);
    EXPECT_EQ(appliedNote(true, ConnectionPhase::connected).text, "روی همین اتصال اعمال شد");
    EXPECT_EQ(appliedNote(false, ConnectionPhase::connected).text,
              "با اتصال بعدی اعمال می‌شود");
}

// --- server, live, settings

TEST(RoutePage, ServerCardCountsExitsAndCountries) {
    KestrivonStatus s;
    EXPECT_FALSE(serverSubtitle(std::nullopt));
    EXPECT_FALSE(serverSubtitle(s));
    s.exits = {exitIn("a", "DE"), exitIn("b", "DE"), exitIn("c", "NL")};
    EXPECT_EQ(serverSubtitle(s), QString("۳ سرور در ۲ کشور"));
}

TEST(RoutePage, ExitSummaryOfAutomaticAndChosen) {
    KestrivonStatus s;
    auto de = exitIn("de", "DE");
    de.country = "آلمان";
    de.datacenter = "فرانکفورت";
    de.pingMs = 84;
    s.exits = {de};
    s.autoExit = "de";
    const auto automatic = exitSummary(s, std::nullopt);
    EXPECT_TRUE(automatic.automatic);
    EXPECT_EQ(automatic.title, "انتخاب هوشمند کلبور");
    EXPECT_EQ(automatic.subtitle, "الان روی آلمان · فرانکفورت");
    EXPECT_EQ(automatic.ping, "۸۴ میلی‌ثانیه");
    const auto chosen = exitSummary(s, QString("de"));
    EXPECT_FALSE(chosen.automatic);
    EXPECT_EQ(chosen.flag, "assets/flags/de.svg");
    EXPECT_EQ(chosen.title, "آلمان");
    const auto gone = exitSummary(s, QString("xx"));
    EXPECT_TRUE(gone.automatic);
    EXPECT_EQ(gone.title, "خودکار");
    EXPECT_EQ(gone.subtitle, "");
}

TEST(RoutePage, LiveRowsTakeTheSixLargestScaledToTheFirst) {
    QList<UsageRow> rows;
    for (int i = 1; i <= 7; ++i)
        rows.push_back({QString("app%1.exe").arg(i), "p", i * 100, i * 100});
    const auto shown = liveRows(rows, {});
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown.first().name, "app7");
    EXPECT_DOUBLE_EQ(shown.first().fraction, 1.0);
    EXPECT_EQ(shown.last().name, "app2");
    EXPECT_EQ(shown.first().total, "۱ کیلوبایت");
    EXPECT_EQ(nameOf("", "racing", {}), "racing");
    EXPECT_EQ(nameOf("Zed.EXE", "racing", {app("zed.exe|zed2.exe", "Zed Racer", true)}), "Zed Racer");
    EXPECT_EQ(nameOf("Other.Exe", "racing", {}), "Other");
    EXPECT_TRUE(liveRows({}, {}).isEmpty());
    EXPECT_EQ(liveIdleText(ConnectionPhase::connected), "مسیر ویژه روی این اتصال روشن نیست.");
}

TEST(RoutePage, SmallPacketsIsExactly1280) {
    EXPECT_FALSE(smallPackets(1300));
    EXPECT_TRUE(smallPackets(1280));
    EXPECT_EQ(mtuFor(true), 1280);
    EXPECT_EQ(mtuFor(false), 0);
}

// --- month volume

KestrivonStatus volume(std::int64_t quota, std::int64_t used, std::int64_t left, bool warn = false) {
    KestrivonStatus s;
    s.eligible = true;
    s.quotaBytes = quota;
    s.usedBytes = used;
    s.leftBytes = left;
    s.warn = warn;
    s.maxDevices = 3;
    s.rateKbps = 20400;
    s.packs = {ExtraPack{"gb10", 10, 150000}, ExtraPack{"gb50", 50, 500000}};
    return s;
}

TEST(RoutePage, QuotaCardByVolume) {
    const auto none = quotaView(volume(0, 5, 0));
    EXPECT_EQ(none.percent, "۰٪");
    EXPECT_FALSE(none.secondDanger);
    EXPECT_EQ(none.secondLine, "مانده ۰ بایت");
    EXPECT_EQ(none.ringTone, "route");
    EXPECT_FALSE(none.packAccent);

    const auto empty = quotaView(volume(10LL << 30, 10LL << 30, 0));
    EXPECT_EQ(empty.ringTone, "danger");
    EXPECT_TRUE(empty.secondDanger);
    EXPECT_TRUE(empty.packAccent);
    EXPECT_EQ(empty.percent, "۱۰۰٪");
    EXPECT_EQ(empty.usedLine, "۱۰ گیگ از ۱۰ گیگ");

    auto low = volume(10LL << 30, 9LL << 30, 1LL << 30, true);
    low.extraBytes = 2LL << 30;
    const auto warned = quotaView(low);
    EXPECT_EQ(warned.ringTone, "warning");
    EXPECT_TRUE(warned.packAccent);
    EXPECT_EQ(warned.secondLine, "مانده ۱.۰ گیگ (با ۲.۰ گیگ اضافه)");
    EXPECT_EQ(warned.thirdLine, "سقف سرعت ۲۰ مگابیت · دستگاه‌ها ۰ از ۳");
    // Only the first pack is offered.
    EXPECT_EQ(warned.packLabel, "۱۰ گیگ اضافه · ۱۵۰٬۰۰۰ تومان");

    auto noPacks = low;
    noPacks.packs.clear();
    EXPECT_FALSE(quotaView(noPacks).packShown);
}

TEST(RoutePage, PricesInTomansWithTheGroupSeparator) {
    EXPECT_EQ(tomanText(150000), "۱۵۰٬۰۰۰ تومان");
    EXPECT_EQ(tomanText(999), "۹۹۹ تومان");
    const ExtraPack pack{"gb10", 10, 90000};
    EXPECT_EQ(confirmTitle(pack), "۱۰ گیگ حجم اضافه");
    EXPECT_EQ(
        confirmText(pack),
        "۹۰٬۰۰۰ تومان از کیف پول برداشته می‌شود و تا پایان همین ماه قابل استفاده است.");
    EXPECT_EQ(boughtText(pack), "۱۰ گیگ به حجم این ماه اضافه شد.");
}

TEST(RoutePage, PurchaseKeepsItsRequestIdUntilADefiniteAnswer) {
    PurchaseTicket t;
    const QString first = t.requestIdFor("gb10");
    EXPECT_EQ(first.size(), 32);
    const ApiException lost("بدون شبکه", std::nullopt, std::nullopt, true);
    t.settle(&lost);
    EXPECT_EQ(t.requestIdFor("gb10"), first);
    const ApiException gateway("پاسخی نرسید", std::nullopt, 504);
    t.settle(&gateway);
    EXPECT_EQ(t.requestIdFor("gb10"), first);
    const ApiException unreadable = ApiException::unreadable(200); // made, perhaps
    t.settle(&unreadable);
    EXPECT_EQ(t.requestIdFor("gb10"), first);
    // Another pack is another purchase.
    const QString other = t.requestIdFor("gb50");
    EXPECT_NE(other, first);
    const ApiException refused("موجودی کافی نیست", QString("insufficient_funds"), 402);
    t.settle(&refused);
    EXPECT_FALSE(t.pending());
    const QString next = t.requestIdFor("gb50");
    EXPECT_NE(next, other);
    t.settle(nullptr);
    EXPECT_FALSE(t.pending());
}

// --- the page's model

// Each answer is a copy: QCoro's co_return of a named lvalue moves from it.
class FakeRouteApi : public KestrivonApi {
public:
    FakeRouteApi()
        : KestrivonApi(nullptr) {}
    std::optional<KestrivonStatus> statusAnswer;
    QList<KestrivonProfile> profiles;
    QStringList supportedAnswer;
    QList<std::optional<ApiException>> buyAnswers; // in order; none: success
    QStringList requestIds;
    std::chrono::milliseconds buyDelay{0};
    int statusLoads = 0;
    QStringList exitsSet;

    QCoro::Task<KestrivonStatus> status() override {
        ++statusLoads;
        if (!statusAnswer)
            throw ApiException("خطا", std::nullopt, 500);
        co_return KestrivonStatus(*statusAnswer);
    }
    QCoro::Task<QList<KestrivonProfile>> listed() override { co_return QList<KestrivonProfile>(profiles); }
    QCoro::Task<> setExit(std::int64_t device, std::optional<QString> exit) override {
        exitsSet << QString::number(device) + ":" + exit.value_or("auto");
        co_return;
    }
    QCoro::Task<QStringList> supported() override { co_return QStringList(supportedAnswer); }
    QCoro::Task<KestrivonStatus> buyExtra(QString, QString requestId) override {
        requestIds << requestId;
        if (buyDelay.count() > 0)
            co_await QCoro::sleepFor(buyDelay);
        const auto answer = buyAnswers.isEmpty() ? std::nullopt : buyAnswers.takeFirst();
        if (answer)
            throw *answer;
        co_return KestrivonStatus(statusAnswer.value_or(KestrivonStatus{}));
    }
};

class FakeRoutePlatform : public KestrivonPlatform {
public:
    QList<PickableApp> found;
    bool helperRuns = false;
    QList<QStringList> handedOver;
    std::chrono::milliseconds applyDelay{0};

    bool appsFail = false;

    QCoro::Task<QList<PickableApp>> apps() override {
        if (appsFail)
            throw std::runtime_error("no search");
        co_return found;
    }
    QCoro::Task<QHash<QString, QByteArray>> icons(QList<PickableApp>) override {
        co_return QHash<QString, QByteArray>{{"zed.exe", QByteArray("png")}};
    }
    QCoro::Task<bool> applyApps(QStringList entries) override {
        if (applyDelay.count() > 0)
            co_await QCoro::sleepFor(applyDelay);
        handedOver << entries;
        co_return helperRuns;
    }
};

class RouteModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        api->statusAnswer = volume(10LL << 30, 1LL << 30, 9LL << 30);
        api->profiles = {KestrivonProfile{{}, "racing", {"zed.exe", "kart.exe"}},
                         KestrivonProfile{{}, "voice", {"discord.exe"}}};
        api->supportedAnswer = {"racing", "voice"};
        platform->found = {app("notes.exe", "Notes"), app("zed.exe", "Zed Racer", true),
                           app("kart.exe", "Kart"), app("discord.exe", "Discord")};
        RoutePageModel::Deps d;
        d.settings = settings;
        d.api = api;
        d.platform = platform;
        d.engine = [this] { return engine; };
        d.telemetry = [this] { return telemetry; };
        d.reconnectIfLive = [this]() -> QCoro::Task<> {
            ++reconnects;
            co_return;
        };
        d.toggleEngine = [this]() -> QCoro::Task<> {
            ++toggles;
            co_return;
        };
        d.walletChanged = [this] { ++walletChanges; };
        model.attach(std::move(d));
        model.start();
        ASSERT_TRUE(test::spinUntil([&] { return model.loading() == 0; }));
    }
    // A second page over the same settings, service and computer.
    void startPage(RoutePageModel& page, RoutePageModel::Deps d = {}) {
        d.settings = settings;
        d.api = api;
        d.platform = platform;
        page.attach(std::move(d));
        page.start();
        ASSERT_TRUE(test::spinUntil([&] { return page.loading() == 0; }));
    }
    void settle() {
        ASSERT_TRUE(test::spinUntil([&] { return model.loading() == 0 && !model.purchaseBusy(); }));
    }

    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
    std::shared_ptr<KestrivonSettingsNotifier> settings =
        std::make_shared<KestrivonSettingsNotifier>([p = prefs] { return p; });
    std::shared_ptr<FakeRouteApi> api = std::make_shared<FakeRouteApi>();
    std::shared_ptr<FakeRoutePlatform> platform = std::make_shared<FakeRoutePlatform>();
    EngineState engine;
    Telemetry telemetry;
    int reconnects = 0, toggles = 0, walletChanges = 0;
    RoutePageModel model;
};

TEST_F(RouteModelTest, LoadsWhatThePageShows) {
    EXPECT_EQ(model.quotaState(), "data");
    EXPECT_EQ(model.appsState(), "list");
    EXPECT_EQ(model.supported(), (QStringList{"racing", "voice"}));
    const QVariantList tiles = model.tiles();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles.first().toMap().value("key"), "discord.exe"); // supported, by label
    EXPECT_EQ(tiles.last().toMap().value("key"), "notes.exe");
    EXPECT_TRUE(test::spinUntil([&] {
        for (const auto& t : model.tiles())
            if (t.toMap().value("key") == "zed.exe")
                return t.toMap().value("icon").toString().startsWith("data:image/png;base64,");
        return false;
    }));
}

// The grid's rows: a choice changes its own row in place, the search and the
// filter take rows out and put them back; nothing is made again.
TEST_F(RouteModelTest, TheGridChangesInPlace) {
    kit::KeyedListModel& rows = *model.tileModel();
    ASSERT_EQ(rows.count(), 4);
    ASSERT_TRUE(test::spinUntil([&] {
        for (const QVariantMap& row : rows.rows())
            if (!row.value("icon").toString().isEmpty())
                return true;
        return false;
    })) << "the icons are in";
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    const auto rowOf = [&](const QString& key) {
        for (int i = 0; i < rows.count(); ++i)
            if (rows.get(i).value("key") == key)
                return i;
        return -1;
    };

    const int kart = rowOf("kart.exe");
    model.toggleApp("kart.exe");
    ASSERT_TRUE(test::spinUntil([&] { return settings->state().apps == QStringList{"kart.exe"}; }));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), kart);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), kart);
    EXPECT_TRUE(rows.get(kart).value("chosen").toBool());
    EXPECT_EQ(reset.size() + inserted.size() + removed.size() + moved.size(), 0);

    changed.clear();
    model.setQuery(" ZED ");
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.get(0).value("key"), "zed.exe");
    EXPECT_EQ(removed.size(), 3);
    model.setQuery("");
    EXPECT_EQ(rows.count(), 4);
    EXPECT_EQ(inserted.size(), 3);
    model.setFilter(static_cast<int>(AppFilter::chosen));
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.get(0).value("key"), "kart.exe");
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(RouteModelTest, QuickTapsApplyInOrderAndNoneIsLost) {
    platform->applyDelay = 30ms;
    model.toggleApp("zed.exe");
    model.toggleApp("kart.exe");
    model.toggleApp("zed.exe");
    model.toggleApp("notes.exe");
    ASSERT_TRUE(test::spinUntil([&] { return platform->handedOver.size() == 4; }));
    EXPECT_EQ(settings->state().apps, (QStringList{"kart.exe", "notes.exe"}));
    EXPECT_EQ(
        platform->handedOver,
        (QList<QStringList>{{"zed.exe"}, {"kart.exe", "zed.exe"}, {"kart.exe"}, {"kart.exe", "notes.exe"}}));
    EXPECT_EQ(prefs->getStringList(kestrivon_keys::apps), (QStringList{"kart.exe", "notes.exe"}));
}

TEST_F(RouteModelTest, AppliedNoteFollowsTheLastHandOverWhileConnected) {
    platform->helperRuns = true;
    test::await(model.setSelection({"zed.exe"}));
    EXPECT_FALSE(model.appliedNoteView().value("shown").toBool());
    engine.phase = ConnectionPhase::connected;
    EXPECT_TRUE(model.appliedNoteView().value("shown").toBool());
    EXPECT_TRUE(model.appliedNoteView().value("ok").toBool());
    platform->helperRuns = false;
    test::await(model.setSelection({}));
    EXPECT_EQ(model.appliedNoteView().value("text"), "با اتصال بعدی اعمال می‌شود");
}

TEST_F(RouteModelTest, OnlyChosenModePreselectsTheSupported) {
    model.chooseMode(1);
    ASSERT_TRUE(test::spinUntil([&] { return !settings->state().apps.isEmpty(); }));
    EXPECT_EQ(settings->state().apps, (QStringList{"discord.exe", "kart.exe", "zed.exe"}));
    EXPECT_EQ(model.filter(), static_cast<int>(AppFilter::chosen));
    EXPECT_EQ(model.mode(), 1);
    model.chooseMode(1); // already selected: nothing
    model.chooseMode(0);
    ASSERT_TRUE(test::spinUntil([&] { return settings->state().apps.isEmpty(); }));
}

TEST_F(RouteModelTest, OnlyChosenModeWithoutProfilesStoresNothing) {
    api->profiles.clear();
    api->supportedAnswer.clear();
    RoutePageModel fresh;
    startPage(fresh);
    fresh.setFilter(2);
    fresh.chooseMode(1);
    test::spinFor(20ms);
    EXPECT_TRUE(settings->state().apps.isEmpty());
    EXPECT_EQ(fresh.filter(), static_cast<int>(AppFilter::all));
    EXPECT_TRUE(fresh.supported().isEmpty());
}

TEST_F(RouteModelTest, SettingsReconnectOnlyWhenTheRouteRan) {
    engine.phase = ConnectionPhase::connected;
    test::await(model.changeKillSwitch(true));
    EXPECT_TRUE(settings->state().killSwitch);
    EXPECT_EQ(reconnects, 0);
    engine.kestrivon = true;
    test::await(model.changeSmallPackets(true));
    EXPECT_EQ(settings->state().mtu, 1280);
    EXPECT_TRUE(model.smallPackets());
    EXPECT_EQ(reconnects, 1);
    test::await(model.changeSmallPackets(false));
    EXPECT_EQ(settings->state().mtu, 0);
    EXPECT_EQ(reconnects, 2);
}

TEST_F(RouteModelTest, BannerButtonReconnectsOrToggles) {
    test::await(settings->setEnabled(true));
    engine.phase = ConnectionPhase::connected;
    model.bannerAction();
    EXPECT_EQ(reconnects, 1);
    engine.phase = ConnectionPhase::off;
    model.bannerAction();
    EXPECT_EQ(toggles, 1);
    engine.phase = ConnectionPhase::connected;
    engine.kestrivon = true;
    model.bannerAction();
    EXPECT_EQ(reconnects + toggles, 2);
}

TEST_F(RouteModelTest, ARouteThatWasSkippedIsExplainedOnThePageThatAsked) {
    const QString closed = QStringLiteral("مسیر ویژه هنوز باز نشده است؛ فعلاً فقط DNS وصل شد.");
    std::optional<QString> skipped;
    RoutePageModel::Deps d;
    d.engine = [this] { return engine; };
    d.routeSkipped = [&skipped] { return skipped; };
    // The switch stores the wish and reconnects; the service keeps the route closed.
    d.setRouteEnabled = [&](bool on) -> QCoro::Task<> {
        co_await settings->setEnabled(on);
        skipped = on ? std::optional<QString>(closed) : std::nullopt;
    };
    d.reconnectIfLive = [this]() -> QCoro::Task<> {
        ++reconnects;
        co_return;
    };
    engine.phase = ConnectionPhase::connected;
    RoutePageModel page;
    startPage(page, std::move(d));
    QSignalSpy snacks(&page, &RoutePageModel::snack);

    page.setRouteEnabled(true);
    ASSERT_TRUE(test::spinUntil([&] { return snacks.size() == 1; }));
    EXPECT_EQ(snacks.last().at(0), "neutral");
    EXPECT_EQ(snacks.last().at(1), closed);
    EXPECT_EQ(page.bannerView().value("text").toString(), closed);
    EXPECT_EQ(page.bannerView().value("action").toString(), "apply");

    // "Apply now" asks again and is answered again.
    page.bannerAction();
    ASSERT_TRUE(test::spinUntil([&] { return snacks.size() == 2; }));
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(snacks.last().at(1), closed);

    // Switched off, or started after all: nothing to explain.
    page.setRouteEnabled(false);
    test::spinFor(50ms);
    skipped.reset();
    page.bannerAction();
    test::spinFor(50ms);
    EXPECT_EQ(snacks.size(), 2);
    EXPECT_EQ(
        page.bannerView().value("text").toString(),
        "خاموش است؛ این دستگاه فقط از DNS هوشمند استفاده می‌کند. با روشن کردن، ترافیک بازی و "
        "ویس از سرور کلبور در خارج می‌گذرد.");
}

TEST_F(RouteModelTest, WalletShortfallSendsToTheWalletAndClearsBusy) {
    QSignalSpy snacks(&model, &RoutePageModel::snack);
    QSignalSpy wallet(&model, &RoutePageModel::walletNeeded);
    int staleAtWallet = -1;
    QObject::connect(&model, &RoutePageModel::walletNeeded, [&] { staleAtWallet = walletChanges; });
    api->buyAnswers = {ApiException("موجودی کیف پول کافی نیست.", QString("insufficient_funds"), 402)};
    test::await(model.purchase());
    EXPECT_EQ(staleAtWallet, 1) << "the wallet page opens on the current balance";
    EXPECT_FALSE(model.purchaseBusy());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.first().at(0), "neutral");
    EXPECT_EQ(snacks.first().at(1), "موجودی کیف پول کافی نیست.");
    EXPECT_EQ(wallet.size(), 1);
    EXPECT_EQ(reconnects, 0);
}

// A build without the wallet page leads a shortfall to the plans, where its
// users buy, as its plans page and palette do; the path is always one the
// build's router has.
TEST_F(RouteModelTest, AShortfallLeadsWhereTheBuildTakesMoney) {
    for (const auto& [channel, expected] : {std::pair{ReleaseChannel::direct, "/subscription/wallet"},
                                            std::pair{ReleaseChannel::dorva, "/subscription"}}) {
        const auto router =
            std::make_shared<Router>(pageTableFor(channel, true), [] { return RedirectInputs{}; });
        RoutePageModel::Deps d;
        d.hasPage = [router](const QString& path) { return router->hasPage(path); };
        RoutePageModel page;
        startPage(page, std::move(d));
        QSignalSpy wallet(&page, &RoutePageModel::walletNeeded);
        api->buyAnswers = {ApiException("موجودی کیف پول کافی نیست.", QString("insufficient_funds"), 402)};
        test::await(page.purchase());
        const std::string name = releaseChannelName(channel).toStdString();
        ASSERT_EQ(wallet.size(), 1) << name;
        const QString path = wallet.first().at(0).toString();
        EXPECT_EQ(path, expected) << name;
        EXPECT_TRUE(router->hasPage(path)) << name;
    }
}

// The page reads the one route status of the scope: the exit picker's choice
// reloads it once and the page shows the new answer; the page's refresh
// reloads it for the picker too.
TEST_F(RouteModelTest, ThePageAndTheExitPickerReadOneRouteStatus) {
    ProviderScope scope;
    scope.overrideWithValue<KestrivonApi>(kestrivonApiProvider, api);
    scope.overrideWithValue<KestrivonSettingsNotifier>(kestrivonSettingsProvider, settings);
    auto store = std::make_shared<InMemorySecureStore>();
    test::await(store->write("kestrivon.device_id", "3"));
    scope.overrideWithValue<KestrivonStarter>(
        kestrivonStarterProvider,
        std::make_shared<KestrivonStarter>(KestrivonStarter::Deps{nullptr, store, nullptr, {}}));
    ProviderSubscription watch = scope.watch(kestrivonStatusProvider);
    RoutePageModel page;
    RoutePageModel::Deps d;
    d.status = scope.get(kestrivonStatusProvider);
    startPage(page, std::move(d));
    KestrivonPicker& picker = scope.read(kestrivonPickerProvider);
    picker.refresh();
    ASSERT_TRUE(test::spinUntil([&] { return page.loading() == 0; }));
    ASSERT_EQ(page.statusSource(), scope.get(kestrivonStatusProvider).get());

    // The service answers with the chosen exit's numbers after the choice.
    KestrivonStatus after = volume(10LL << 30, 4LL << 30, 6LL << 30);
    after.exits = {exitIn("nl", "NL"), exitIn("de", "DE")};
    api->statusAnswer = after;
    int loads = api->statusLoads;
    QSignalSpy pageChanged(&page, &RoutePageModel::quotaChanged);
    QSignalSpy chosen(&picker, &KestrivonPicker::done);
    picker.choose("nl");
    ASSERT_TRUE(test::spinUntil([&] { return chosen.size() == 1 && page.loading() == 0; }));
    EXPECT_EQ(picker.tiles().size(), 2);
    EXPECT_EQ(api->exitsSet, QStringList{"3:nl"});
    EXPECT_EQ(api->statusLoads, loads + 1) << "one reload, for every view";
    EXPECT_EQ(page.status(), after) << "the page shows what the choice reloaded";
    EXPECT_EQ(page.quotaViewMap().value("usedLine"), quotaView(after).usedLine);
    EXPECT_GT(pageChanged.size(), 0);

    // The page's refresh is the picker's too.
    KestrivonStatus later = after;
    later.exits = {exitIn("nl", "NL")};
    api->statusAnswer = later;
    loads = api->statusLoads;
    page.refresh();
    ASSERT_TRUE(test::spinUntil([&] { return page.loading() == 0; }));
    EXPECT_EQ(api->statusLoads, loads + 1);
    EXPECT_EQ(scope.get(kestrivonStatusProvider)->value(), later);
    EXPECT_EQ(picker.tiles().size(), 1);
    picker.release();
}

TEST_F(RouteModelTest, OnePurchaseAtATimeAndARetryKeepsItsId) {
    QSignalSpy snacks(&model, &RoutePageModel::snack);
    api->buyDelay = 30ms;
    api->buyAnswers = {ApiException("پاسخی نرسید", std::nullopt, std::nullopt, true), std::nullopt};
    model.buy();
    EXPECT_TRUE(model.purchaseBusy());
    model.buy(); // ignored while one runs
    settle();
    ASSERT_EQ(api->requestIds.size(), 1);
    EXPECT_EQ(snacks.last().at(0), "failure");
    test::await(model.purchase());
    ASSERT_EQ(api->requestIds.size(), 2);
    EXPECT_EQ(api->requestIds[0], api->requestIds[1]);
    EXPECT_EQ(snacks.last().at(0), "success");
    EXPECT_EQ(snacks.last().at(1), "۱۰ گیگ به حجم این ماه اضافه شد.");
    EXPECT_FALSE(model.ticket().pending());
    EXPECT_EQ(walletChanges, 2) << "the balance and movements are read again after each try";
    EXPECT_TRUE(test::spinUntil([&] { return reconnects == 1; }));
    // The next confirmed purchase is a new one.
    test::await(model.purchase());
    EXPECT_NE(api->requestIds[2], api->requestIds[1]);
}

TEST_F(RouteModelTest, NotEligibleShowsTheOfferAndDisablesTheSwitch) {
    int switched = 0;
    RoutePageModel::Deps d;
    d.setRouteEnabled = [&switched](bool) -> QCoro::Task<> {
        ++switched;
        co_return;
    };
    api->statusAnswer = KestrivonStatus{};
    RoutePageModel page;
    startPage(page, std::move(d));
    EXPECT_FALSE(page.eligible());
    page.setRouteEnabled(true);
    EXPECT_EQ(switched, 0);
    EXPECT_FALSE(page.serverShown());
}

TEST_F(RouteModelTest, FailedStatusWithoutAValueOffersARetryAndCountsEligible) {
    api->statusAnswer.reset();
    RoutePageModel page;
    startPage(page);
    EXPECT_EQ(page.quotaState(), "failed");
    EXPECT_TRUE(page.eligible());
    api->statusAnswer = volume(1, 0, 1);
    page.retryStatus();
    ASSERT_TRUE(test::spinUntil([&] { return page.quotaState() == "data"; }));
    // A later failure keeps the earlier value.
    api->statusAnswer.reset();
    page.refresh();
    ASSERT_TRUE(test::spinUntil([&] { return page.loading() == 0; }));
    EXPECT_EQ(page.quotaState(), "data");
}

TEST_F(RouteModelTest, LiveCardNamesRowsFromDiscoveredApps) {
    EXPECT_FALSE(model.live());
    engine.phase = ConnectionPhase::connected;
    engine.kestrivon = true;
    telemetry.routeDown = {100, 2048};
    telemetry.routeUp = {10};
    telemetry.usage = KestrivonUsage{10, 2048, {{"zed.exe", 20, "racing", 10}, {"", 1, "voice", 1}}};
    EXPECT_TRUE(model.live());
    EXPECT_EQ(model.downRate(), QStringLiteral("۲.۰ KB/s"));
    EXPECT_EQ(model.upRate(), QStringLiteral("۱۰ B/s"));
    const QVariantList rows = model.liveRowsView();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("name"), "Zed Racer");
    EXPECT_EQ(rows[1].toMap().value("name"), "voice");
}

// Each input changes the properties it reaches, and every property whose
// value changed was told by its signal, so what QML shows follows it.
TEST_F(RouteModelTest, EveryPropertyIsToldWhenItsInputChanges) {
    api->statusAnswer.reset(); // the month volume is not read at first
    RoutePageModel page;
    RoutePageModel::Deps d;
    d.engine = [this] { return engine; };
    d.telemetry = [this] { return telemetry; };
    startPage(page, std::move(d));
    ASSERT_EQ(page.quotaState(), "failed");

    const QMetaObject& meta = *page.metaObject();
    const auto read = [&] {
        QVariantMap out;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            out.insert(meta.property(i).name(), meta.property(i).read(&page));
        return out;
    };
    std::map<int, std::unique_ptr<QSignalSpy>> spies; // by notify signal
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        if (p.hasNotifySignal() && !spies.count(p.notifySignalIndex()))
            spies.emplace(p.notifySignalIndex(), std::make_unique<QSignalSpy>(&page, p.notifySignal()));
    }
    const auto told = [&](const QString& name) {
        const QMetaProperty p = meta.property(meta.indexOfProperty(name.toLatin1().constData()));
        return p.hasNotifySignal() && !spies.at(p.notifySignalIndex())->isEmpty();
    };

    KestrivonStatus answered = volume(10LL << 30, 1LL << 30, 9LL << 30);
    answered.exits = {exitIn("nl", "NL"), exitIn("de", "DE")};
    KestrivonStatus outOfPlan = answered;
    outOfPlan.eligible = false;
    api->buyDelay = 50ms;
    struct Case {
        const char* input;
        std::function<void()> change;
        QStringList reaches;
    };
    const std::vector<Case> cases{
        {"the status answers",
         [&] {
             api->statusAnswer = answered;
             page.retryStatus();
         },
         {"quotaState", "quota", "confirm", "serverShown", "serverSubtitle", "exitSummary"}},
        {"an exit chosen", [&] { test::await(settings->setExit(QString("nl"))); }, {"exitSummary"}},
        {"a tile chosen",
         [&] {
             page.toggleApp("kart.exe");
             ASSERT_TRUE(test::spinUntil([&] { return page.applied().has_value(); }));
         },
         {"chips", "panelSubtitle", "mode"}},
        {"the search", [&] { page.setQuery(" zed"); }, {"query"}},
        {"the filter", [&] { page.setFilter(static_cast<int>(AppFilter::chosen)); }, {"filter", "emptyText"}},
        {"the route switched on",
         [&] { test::await(settings->setEnabled(true)); },
         {"routeEnabled", "banner"}},
        {"the kill switch", [&] { test::await(settings->setKillSwitch(true)); }, {"killSwitch"}},
        {"small packets", [&] { test::await(settings->setMtu(1280)); }, {"smallPackets"}},
        {"connected",
         [&] {
             engine.phase = ConnectionPhase::connected;
             page.followEngine();
         },
         {"liveIdleText", "banner", "appliedNote"}},
        {"the route runs",
         [&] {
             engine.kestrivon = engine.kestrivonUp = true;
             page.followEngine();
         },
         {"banner"}},
        {"a status tick",
         [&] {
             telemetry.routeDown = {100, 2048};
             telemetry.routeUp = {10, 20};
             telemetry.usage = KestrivonUsage{20, 2048, {{"zed.exe", 20, "racing", 10}}};
             page.followTelemetry();
         },
         {"live", "downRate", "upRate", "downSeries", "upSeries", "liveRows"}},
        {"the supported list read again",
         [&] {
             api->supportedAnswer = {"racing"};
             page.refresh();
         },
         {"supported"}},
        {"the applications not found",
         [&] {
             platform->appsFail = true;
             page.retryApps();
         },
         {"appsState"}},
        {"a purchase asked", [&] { page.buy(); }, {"purchaseBusy"}},
        {"the purchase answered",
         [&] { ASSERT_TRUE(test::spinUntil([&] { return !page.purchaseBusy(); })); },
         {"purchaseBusy"}},
        {"the plan without the route",
         [&] {
             api->statusAnswer = outOfPlan;
             page.retryStatus();
         },
         {"eligible"}},
    };
    for (const Case& c : cases) {
        const QVariantMap before = read();
        for (auto& [signal, spy] : spies)
            spy->clear();
        c.change();
        ASSERT_TRUE(test::spinUntil([&] { return page.loading() == 0; })) << c.input;
        const QVariantMap after = read();
        for (const QString& name : c.reaches)
            EXPECT_NE(after.value(name), before.value(name)) << c.input << ": " << name.toStdString();
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (it.value() != before.value(it.key())) {
                EXPECT_TRUE(told(it.key()))
                    << c.input << ": " << it.key().toStdString() << " changed silently";
            }
        }
    }
}

} // namespace route_page_test
} // namespace quelbor
