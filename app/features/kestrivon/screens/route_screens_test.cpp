// The route screens' decisions: the route switch, the chosen applications'
// write chain, the route screen and card, the application picker and the exit
// in use.
#include "app/features/kestrivon/exits/exit_view.h"
#include "app/features/kestrivon/route_control.h"
#include "app/features/kestrivon/screens/app_picker_screen.h"
#include "app/features/kestrivon/screens/kestrivon_card.h"
#include "app/features/kestrivon/screens/kestrivon_screen.h"
#include "app/net/digits.h"

#include "app/core/async_completion.h"
#include "app/core/provider.h"
#include "app/core/router.h"
#include "app/core/shared_preferences.h"
#include "app/net/api_exception.h"
#include "tests/support/qt_test.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <deque>

namespace quelbor {
namespace route_screens_test {

using test::await;
using test::spinFor;
using test::spinUntil;

EngineState stateOf(ConnectionPhase phase, bool route = false, bool up = false) {
    EngineState s;
    s.phase = phase;
    s.kestrivon = route;
    s.kestrivonUp = up;
    return s;
}

// The engine as the views see it; a reconnection can be held open.
class FakeConnection : public RouteConnection {
public:
    EngineState current = stateOf(ConnectionPhase::off);
    QStringList calls;
    std::optional<AsyncCompletion<bool>> hold;

    EngineState state() const override { return current; }
    QCoro::Task<> disconnect() override {
        calls << "disconnect";
        if (hold)
            co_await *hold;
    }
    QCoro::Task<> connect() override {
        calls << "connect";
        co_return;
    }
    void set(EngineState s) {
        current = s;
        emit changed();
    }
};

// The helper's side of the chosen list: each hand-over waits for its release.
class FakePlatform : public KestrivonPlatform {
public:
    QList<QStringList> handed;
    std::deque<AsyncCompletion<bool>> pending;
    bool holdApply = false;
    bool running = true;
    std::optional<KestrivonUsage> liveUsage;
    QHash<QString, QByteArray> iconAnswer;
    int iconCalls = 0;

    QCoro::Task<bool> applyApps(QStringList entries) override {
        if (holdApply) {
            AsyncCompletion<bool> gate;
            pending.push_back(gate);
            co_await gate;
        }
        handed << entries;
        co_return running;
    }
    // Copies: QCoro moves from a plain lvalue that a coroutine returns.
    QCoro::Task<std::optional<KestrivonUsage>> usage() override {
        co_return std::optional<KestrivonUsage>(liveUsage);
    }
    QCoro::Task<QHash<QString, QByteArray>> icons(QList<PickableApp>) override {
        ++iconCalls;
        co_return QHash<QString, QByteArray>(iconAnswer);
    }
};

QJsonObject statusJson(QJsonObject extra = {}) {
    QJsonObject o{{"eligible", true},        {"ready", true},           {"quota_bytes", 10LL << 30},
                  {"used_bytes", 3LL << 30}, {"left_bytes", 7LL << 30}, {"rate_kbps", 20000},
                  {"max_devices", 2}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

struct Fixture : ::testing::Test {
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
    std::shared_ptr<KestrivonSettingsNotifier> settings =
        std::make_shared<KestrivonSettingsNotifier>([p = prefs] { return p; });
    std::shared_ptr<FakeConnection> connection = std::make_shared<FakeConnection>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
    std::shared_ptr<KestrivonRouteSwitch> routeSwitch =
        std::make_shared<KestrivonRouteSwitch>(settings, connection);
    std::shared_ptr<KestrivonAppChoice> choice = std::make_shared<KestrivonAppChoice>(settings, platform);
    QJsonObject statusAnswer = statusJson();
    std::function<void()> statusFailure;
    int statusLoads = 0;
    std::shared_ptr<KestrivonStatusSource> status =
        std::make_shared<KestrivonStatusSource>([this]() -> QCoro::Task<KestrivonStatus> {
            ++statusLoads;
            if (statusFailure)
                statusFailure();
            co_return KestrivonStatus::fromJson(statusAnswer);
        });
};

// --- the route switch

using RouteSwitch = Fixture;

TEST_F(RouteSwitch, StoresAndReconnectsOnlyALiveConnection) {
    EXPECT_TRUE(await(routeSwitch->setEnabled(true)));
    EXPECT_TRUE(settings->state().enabled);
    EXPECT_EQ(prefs->getBool("kestrivon.enabled"), true);
    EXPECT_TRUE(connection->calls.isEmpty()) << "switching on while disconnected does not connect";

    connection->current = stateOf(ConnectionPhase::connected);
    EXPECT_TRUE(await(routeSwitch->setEnabled(false)));
    EXPECT_EQ(connection->calls, (QStringList{"disconnect", "connect"}));
}

// A press while an earlier change still reconnects is not lost: the wish is
// stored at once and the running change reconnects once more after its own
// reconnection, so the connection ends as the last press asked.
TEST_F(RouteSwitch, ASecondPressWhileAChangeRunsIsStoredAndAppliedAfterIt) {
    connection->current = stateOf(ConnectionPhase::connected);
    connection->hold = AsyncCompletion<bool>();
    QSignalSpy busy(routeSwitch.get(), &KestrivonRouteSwitch::busyChanged);
    bool firstDone = false;
    runDetached(
        [](std::shared_ptr<KestrivonRouteSwitch> s, bool* done) -> QCoro::Task<> {
            co_await s->setEnabled(true);
            *done = true;
        }(routeSwitch, &firstDone),
        "test");
    EXPECT_TRUE(routeSwitch->busy());
    EXPECT_FALSE(await(routeSwitch->setEnabled(false))) << "left to the running change";
    EXPECT_FALSE(settings->state().enabled) << "the wish is stored at once";
    EXPECT_EQ(prefs->getBool("kestrivon.enabled"), false);
    connection->hold->complete(true);
    ASSERT_TRUE(spinUntil([&] { return firstDone; }));
    EXPECT_FALSE(routeSwitch->busy());
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(connection->calls, (QStringList{"disconnect", "connect", "disconnect", "connect"}));

    // Back to the first wish before the reconnection ended: nothing more to apply.
    connection->calls.clear();
    connection->hold = AsyncCompletion<bool>();
    firstDone = false;
    runDetached(
        [](std::shared_ptr<KestrivonRouteSwitch> s, bool* done) -> QCoro::Task<> {
            co_await s->setEnabled(true);
            *done = true;
        }(routeSwitch, &firstDone),
        "test");
    await(routeSwitch->setEnabled(false));
    await(routeSwitch->setEnabled(true));
    connection->hold->complete(true);
    ASSERT_TRUE(spinUntil([&] { return firstDone; }));
    EXPECT_TRUE(settings->state().enabled);
    EXPECT_EQ(connection->calls, (QStringList{"disconnect", "connect"}));
}

TEST_F(RouteSwitch, KillSwitchAndSmallPacketsReconnectOnlyARunningRoute) {
    connection->current = stateOf(ConnectionPhase::connected);
    await(routeSwitch->setKillSwitch(true, false));
    await(routeSwitch->setSmallPackets(true, false));
    EXPECT_TRUE(connection->calls.isEmpty()) << "connected without a running helper: no reconnect";
    EXPECT_TRUE(settings->state().killSwitch);
    EXPECT_EQ(settings->state().mtu, 1280);
    await(routeSwitch->setSmallPackets(false, true));
    EXPECT_EQ(settings->state().mtu, 0);
    EXPECT_EQ(prefs->getInt("kestrivon.mtu"), 0);
    EXPECT_EQ(connection->calls, (QStringList{"disconnect", "connect"}));
}

TEST(RouteStatus, ViewsShareOneLoadAndLeavingThemKeepsTheClient) {
    struct Api : KestrivonApi {
        Api()
            : KestrivonApi(nullptr) {}
        int loads = 0;
        QCoro::Task<KestrivonStatus> status() override {
            ++loads;
            co_return KestrivonStatus::fromJson(statusJson());
        }
    };
    ProviderScope scope;
    auto api = std::make_shared<Api>();
    scope.overrideWithValue<KestrivonApi>(kestrivonApiProvider, api);
    std::weak_ptr<KestrivonApi> held = api;
    scope.get(kestrivonApiProvider);
    const long owners = api.use_count();
    {
        auto first = scope.watch(kestrivonStatusProvider);
        auto second = scope.watch(kestrivonStatusProvider);
        auto source = scope.get(kestrivonStatusProvider);
        ASSERT_TRUE(spinUntil([&] { return source->value().has_value(); }));
        EXPECT_EQ(api->loads, 1) << "one load for every view that shows it";
    }
    EXPECT_FALSE(scope.contains(kestrivonStatusProvider)) << "gone with its last view";
    EXPECT_EQ(api.use_count(), owners) << "the client is released exactly once";
    auto again = scope.watch(kestrivonStatusProvider);
    ASSERT_TRUE(spinUntil([&] { return scope.get(kestrivonStatusProvider)->value().has_value(); }));
    EXPECT_EQ(api->loads, 2) << "each visit loads it again";
    EXPECT_FALSE(held.expired());
}

// --- the chosen applications

using AppChoice = Fixture;

TEST_F(AppChoice, QuickTapsAreAppliedInOrderAndNoneIsLost) {
    platform->holdApply = true;
    QList<bool> results;
    auto tap = [&](QString key) {
        runDetached(
            [](std::shared_ptr<KestrivonAppChoice> c, QString key, QList<bool>* out) -> QCoro::Task<> {
                out->push_back(co_await c->toggle(key));
            }(choice, key, &results),
            "test");
    };
    tap("steam.exe");
    tap("discord.exe");
    tap("steam.exe");
    tap("game.exe");
    EXPECT_EQ(choice->selection(), (QStringList{"discord.exe", "game.exe"}))
        << "each tap builds on the one before, at once";
    // The helper takes the lists one by one, in the order they were made.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(spinUntil([&] { return !platform->pending.empty(); }));
        EXPECT_EQ(platform->pending.size(), 1u) << "one hand-over at a time";
        auto gate = platform->pending.front();
        platform->pending.pop_front();
        gate.complete(true);
    }
    ASSERT_TRUE(spinUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(
        platform->handed,
        (QList<QStringList>{
            {"steam.exe"}, {"discord.exe", "steam.exe"}, {"discord.exe"}, {"discord.exe", "game.exe"}}));
    EXPECT_EQ(settings->state().apps, (QStringList{"discord.exe", "game.exe"}));
    EXPECT_EQ(prefs->getStringList("kestrivon.apps"), (QStringList{"discord.exe", "game.exe"}));
}

TEST_F(AppChoice, StoresSortedAndReportsWhetherTheHelperTookIt) {
    EXPECT_TRUE(await(choice->choose({"zeta.exe|a.exe", "Beta.exe", "alpha.exe"})));
    EXPECT_EQ(settings->state().apps, (QStringList{"Beta.exe", "alpha.exe", "zeta.exe|a.exe"}))
        << "code-unit order";
    platform->running = false;
    EXPECT_FALSE(await(choice->remove("Beta.exe")));
    EXPECT_FALSE(await(choice->reset()));
    EXPECT_TRUE(settings->state().apps.isEmpty());
    EXPECT_EQ(platform->handed.last(), QStringList{}) << "an empty list: every application";
}

// --- the route screen's texts

TEST(KestrivonScreenTexts, MasterSwitchSubtitle) {
    KestrivonSettings on;
    on.enabled = true;
    const struct {
        KestrivonSettings settings;
        EngineState state;
        const char* text;
    } cases[] = {
        {on, stateOf(ConnectionPhase::connected, true, true), "فعال است و به سرور وصل است."},
        {on, stateOf(ConnectionPhase::connected, true, false), "فعال است؛ در حال وصل شدن به سرور…"},
        {on, stateOf(ConnectionPhase::connected), "برای فعال شدن، یک بار قطع و وصل کنید."},
        {on, stateOf(ConnectionPhase::off), "با اتصال بعدی فعال می‌شود."},
        {on, stateOf(ConnectionPhase::failed), "با اتصال بعدی فعال می‌شود."},
        {KestrivonSettings{}, stateOf(ConnectionPhase::connected, true, true), "خاموش؛ فقط DNS کلبور."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kestrivon_screen::masterSubtitle(c.settings, c.state), QString::fromUtf8(c.text)) << c.text;
}

TEST(KestrivonScreenTexts, TomanAndPurchaseTexts) {
    EXPECT_EQ(kestrivon_screen::toman(1500000), QString::fromUtf8("1٬500٬000 تومان"));
    EXPECT_EQ(kestrivon_screen::toman(500), QString::fromUtf8("500 تومان"));
    const ExtraPack pack{"p10", 10, 120000};
    EXPECT_EQ(kestrivon_screen::buyTitle(pack), QString::fromUtf8("۱۰ گیگ حجم اضافه"));
    EXPECT_EQ(
        kestrivon_screen::buyText(pack),
        QString::fromUtf8(
            "120٬000 تومان از کیف پول برداشته می‌شود و تا پایان همین ماه قابل استفاده است."));
    EXPECT_EQ(kestrivon_screen::bought(pack), QString::fromUtf8("۱۰ گیگ به حجم این ماه اضافه شد."));
    EXPECT_EQ(kestrivon_screen::appsSubtitle({}), QString::fromUtf8("همهٔ اپ‌ها"));
    EXPECT_EQ(kestrivon_screen::appsSubtitle({"a.exe", "b.exe|c.exe"}), QString::fromUtf8("۲ اپ انتخاب شده"));
}

TEST(KestrivonMonth, VolumeLinesBarAndPack) {
    const QJsonArray packs{QJsonObject{{"id", "p5"}, {"gb", 5}, {"toman", 1500000}},
                           QJsonObject{{"id", "p20"}, {"gb", 20}, {"toman", 4000000}}};
    auto v = KestrivonMonthView::of(KestrivonStatus::fromJson(statusJson(
        {{"extra_bytes", 1LL << 30}, {"packs", packs}, {"devices", QJsonArray{QJsonObject{{"id", 1}}}}})));
    EXPECT_TRUE(v.eligible);
    EXPECT_EQ(v.volume, QString::fromUtf8("۳.۰ گیگ از ۱۰ گیگ"));
    EXPECT_DOUBLE_EQ(v.fraction, 0.3);
    EXPECT_EQ(v.barTone, "brand");
    EXPECT_EQ(v.left, QString::fromUtf8("مانده: ۷.۰ گیگ (با ۱.۰ گیگ حجم اضافه)، سقف سرعت ۲۰ مگابیت"));
    EXPECT_EQ(v.devices, QString::fromUtf8("دستگاه‌ها: ۱ از ۲"));
    ASSERT_TRUE(v.pack);
    EXPECT_EQ(v.pack->id, "p5") << "only the first pack gets a button";
    EXPECT_EQ(v.packLabel, QString::fromUtf8("۵ گیگ اضافه، ۱٬۵۰۰٬۰۰۰ تومان"));

    v = KestrivonMonthView::of(KestrivonStatus::fromJson(statusJson({{"left_bytes", 0}, {"warn", true}})));
    EXPECT_TRUE(v.usedUp);
    EXPECT_EQ(v.barTone, "danger");
    EXPECT_EQ(
        v.left,
        QString::fromUtf8(
            "حجم این ماه تمام شده؛ تا ماه بعد یا با خرید حجم، ترافیک بازی مستقیم می‌رود."));

    v = KestrivonMonthView::of(KestrivonStatus::fromJson(statusJson({{"warn", true}})));
    EXPECT_EQ(v.barTone, "warning");

    v = KestrivonMonthView::of(
        KestrivonStatus::fromJson(statusJson({{"quota_bytes", 0}, {"left_bytes", 0}, {"max_devices", 0}})));
    EXPECT_FALSE(v.usedUp) << "no quota never reads as used up";
    EXPECT_TRUE(v.left.startsWith(QString::fromUtf8("مانده: ۰ بایت")));
    EXPECT_EQ(v.devices, "");
    EXPECT_FALSE(v.pack);

    EXPECT_FALSE(
        KestrivonMonthView::of(KestrivonStatus::fromJson(statusJson({{"eligible", false}}))).eligible);
}

TEST(KestrivonLive, RowsInTheHelpersOrderAndNothingWithoutRows) {
    KestrivonUsage u;
    u.rateUp = 2048;
    u.rateDown = 3 << 20;
    EXPECT_FALSE(KestrivonLiveView::of(u)) << "no application rows: no live section";
    EXPECT_FALSE(KestrivonLiveView::of(std::nullopt));
    u.apps = {{"cs2.exe", 5 << 20, "Counter-Strike", 1 << 20}, {"", 900, "Discord", 100}};
    const auto v = KestrivonLiveView::of(u);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->rates, QString::fromUtf8("الان: ↑ ۲ کیلوبایت/ث  ↓ ۳ مگ/ث"));
    ASSERT_EQ(v->rows.size(), 2);
    EXPECT_EQ(v->rows[0], (KestrivonLiveView::Row{"cs2.exe", QString::fromUtf8("۶ مگ")}));
    EXPECT_EQ(v->rows[1], (KestrivonLiveView::Row{"Discord", QString::fromUtf8("۱۰۰۰ بایت")}))
        << "the profile stands in for an empty application name";
}

// --- the route screen's model

struct ScreenModel : Fixture {
    KestrivonScreenModel model;
    QStringList navigated;
    std::function<void()> purchase = [] {};
    QStringList requestIds;
    int walletChanges = 0;
    int walletChangesAtNavigation = -1;
    QList<QPair<QString, QString>> snacks;

    void SetUp() override {
        QObject::connect(&model, &KestrivonScreenModel::snack,
                         [this](const QString& tone, const QString& text) {
                             snacks.push_back({tone, text});
                         });
        model.attach(deps());
        ASSERT_TRUE(spinUntil([&] { return model.status().hasData() && !model.supported().isEmpty(); }));
    }
    KestrivonScreenModel::Deps deps() {
        KestrivonScreenModel::Deps d;
        d.settings = settings;
        d.connection = connection;
        d.routeSwitch = routeSwitch;
        d.status = status;
        d.platform = platform;
        d.supported = []() -> QCoro::Task<QStringList> { co_return QStringList{"Valorant", "Discord"}; };
        d.buy = [this](ExtraPack, QString requestId) -> QCoro::Task<> {
            requestIds << requestId;
            purchase();
            co_return;
        };
        d.walletChanged = [this] { ++walletChanges; };
        d.navigate = [this](QString path, bool push) {
            navigated << (push ? "push " : "go ") + path;
            walletChangesAtNavigation = walletChanges;
        };
        d.usageInterval = std::chrono::milliseconds(20);
        return d;
    }
};

TEST_F(ScreenModel, BuyingTheFirstPackReloadsTheStatusAndReconnects) {
    statusAnswer =
        statusJson({{"packs", QJsonArray{QJsonObject{{"id", "p5"}, {"gb", 5}, {"toman", 150000}}}}});
    model.refresh();
    ASSERT_TRUE(spinUntil([&] { return !model.buyQuestion().isEmpty(); }));
    EXPECT_EQ(model.buyQuestion().value("title").toString(), QString::fromUtf8("۵ گیگ حجم اضافه"));
    connection->current = stateOf(ConnectionPhase::connected, true, true);
    const int loads = statusLoads;
    await(model.buyFirstPack());
    EXPECT_FALSE(model.buying());
    EXPECT_GT(statusLoads, loads);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0],
              (QPair<QString, QString>{"success", QString::fromUtf8("۵ گیگ به حجم این ماه اضافه شد.")}));
    ASSERT_TRUE(spinUntil([&] { return connection->calls.size() == 2; }));
}

TEST_F(ScreenModel, PurchaseRefusalsLeadToTheWalletOrASnack) {
    statusAnswer =
        statusJson({{"packs", QJsonArray{QJsonObject{{"id", "p5"}, {"gb", 5}, {"toman", 150000}}}}});
    model.refresh();
    ASSERT_TRUE(spinUntil([&] { return !model.buyQuestion().isEmpty(); }));
    purchase = [] { throw ApiException("موجودی کافی نیست", std::nullopt, 402); };
    await(model.buyFirstPack());
    purchase = [] { throw ApiException("خطای سرویس", std::nullopt, 500); };
    await(model.buyFirstPack());
    EXPECT_EQ(navigated, QStringList{"push /subscription/wallet"});
    EXPECT_EQ(walletChangesAtNavigation, 1) << "the wallet page opens on the current balance";
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_EQ(snacks[0], (QPair<QString, QString>{"neutral", QString::fromUtf8("موجودی کافی نیست")}));
    EXPECT_EQ(snacks[1], (QPair<QString, QString>{"failure", QString::fromUtf8("خطای سرویس")}));
    EXPECT_FALSE(model.buying()) << "cleared in every case";
    EXPECT_TRUE(connection->calls.isEmpty());
}

// A build without the wallet page leads a shortfall to the plans, where its
// users buy, as its subscription screen and palette do; the path is always
// one the build's router has.
TEST_F(ScreenModel, AShortfallLeadsWhereTheBuildTakesMoney) {
    statusAnswer =
        statusJson({{"packs", QJsonArray{QJsonObject{{"id", "p5"}, {"gb", 5}, {"toman", 150000}}}}});
    purchase = [] { throw ApiException("موجودی کافی نیست", std::nullopt, 402); };
    for (const auto& [channel, expected] : {std::pair{ReleaseChannel::direct, "/subscription/wallet"},
                                            std::pair{ReleaseChannel::dorva, "/subscription"}}) {
        const auto router =
            std::make_shared<Router>(pageTableFor(channel, false), [] { return RedirectInputs{}; });
        KestrivonScreenModel screen;
        KestrivonScreenModel::Deps d = deps();
        d.hasPage = [router](const QString& path) { return router->hasPage(path); };
        screen.attach(d);
        screen.refresh();
        ASSERT_TRUE(spinUntil([&] { return !screen.buyQuestion().isEmpty(); }));
        navigated.clear();
        await(screen.buyFirstPack());
        const std::string name = releaseChannelName(channel).toStdString();
        EXPECT_EQ(navigated, QStringList{QString("push ") + expected}) << name;
        EXPECT_TRUE(router->hasPage(expected)) << name;
    }
}

TEST_F(ScreenModel, ARequestIdIsKeptUntilADefiniteAnswer) {
    statusAnswer =
        statusJson({{"packs", QJsonArray{QJsonObject{{"id", "p5"}, {"gb", 5}, {"toman", 150000}}}}});
    model.refresh();
    ASSERT_TRUE(spinUntil([&] { return !model.buyQuestion().isEmpty(); }));
    // answer of each try, and whether the next try may send a new id
    const struct {
        std::function<void()> answer;
        bool definite;
    } tries[] = {
        {[] { throw ApiException("ارتباط برقرار نشد", std::nullopt, std::nullopt, true); }, false},
        {[] { throw ApiException("سرور پاسخ نمی‌دهد", std::nullopt, 502); }, false},
        {[] {}, true},
        {[] { throw ApiException("موجودی کافی نیست", std::nullopt, 402); }, true},
        {[] { throw ApiException("درخواست انجام نشد.", std::nullopt, 400); }, true},
    };
    bool newId = true;
    for (const auto& t : tries) {
        purchase = t.answer;
        await(model.buyFirstPack());
        ASSERT_FALSE(requestIds.isEmpty());
        if (requestIds.size() > 1) {
            if (newId)
                EXPECT_NE(requestIds.last(), requestIds[requestIds.size() - 2]) << requestIds.size();
            else
                EXPECT_EQ(requestIds.last(), requestIds[requestIds.size() - 2]) << requestIds.size();
        }
        EXPECT_EQ(requestIds.last().size(), 32);
        newId = t.definite;
    }
    EXPECT_EQ(walletChanges, int(std::size(tries))) << "every purchase may have moved the wallet";
}

// An answer that does not read may follow a purchase that was made: the user
// hears the outcome is unknown, and the retry sends the same request id.
TEST_F(ScreenModel, AnUnreadableAnswerIsToldAsUnknownAndTheRetryKeepsTheId) {
    statusAnswer =
        statusJson({{"packs", QJsonArray{QJsonObject{{"id", "p5"}, {"gb", 5}, {"toman", 150000}}}}});
    model.refresh();
    ASSERT_TRUE(spinUntil([&] { return !model.buyQuestion().isEmpty(); }));
    const std::function<void()> answers[] = {
        [] { throw KestrivonDecodeError("kestrivon: unexpected type of \"quota_bytes\""); },
        [] { throw ApiException::unreadable(200); },
    };
    for (const auto& answer : answers) {
        purchase = answer;
        const int loads = statusLoads;
        snacks.clear();
        await(model.buyFirstPack());
        ASSERT_EQ(snacks.size(), 1);
        EXPECT_EQ(snacks[0], (QPair<QString, QString>{"neutral", routePageTexts().purchaseUnknown}));
        EXPECT_FALSE(model.buying());
        EXPECT_TRUE(spinUntil([&] { return statusLoads > loads; })) << "the status is read again";
    }
    purchase = [] {};
    await(model.buyFirstPack());
    ASSERT_EQ(requestIds.size(), 3);
    EXPECT_EQ(requestIds[1], requestIds[0]);
    EXPECT_EQ(requestIds[2], requestIds[0]);
    EXPECT_EQ(snacks.last().first, "success");
}

TEST_F(ScreenModel, LiveNumbersFollowTheRunningHelper) {
    KestrivonUsage u;
    u.apps = {{"cs2.exe", 10, "", 10}};
    platform->liveUsage = u;
    spinFor(std::chrono::milliseconds(60));
    EXPECT_TRUE(model.live().isEmpty()) << "no helper running: no usage is read";
    connection->set(stateOf(ConnectionPhase::connected, true, true));
    ASSERT_TRUE(spinUntil([&] { return !model.live().isEmpty(); }));
    model.setShown(false);
    platform->liveUsage->apps.push_back({"dota2.exe", 1, "", 1});
    spinFor(std::chrono::milliseconds(60));
    EXPECT_EQ(model.live().value("rows").toList().size(), 1) << "not polled while another page covers it";
    model.setShown(true);
    ASSERT_TRUE(spinUntil([&] { return model.live().value("rows").toList().size() == 2; }));
    connection->set(stateOf(ConnectionPhase::connected));
    EXPECT_TRUE(model.live().isEmpty()) << "dropped as soon as the helper stops";
}

TEST_F(ScreenModel, StatusFailureShowsTheErrorAndTheRestStays) {
    statusFailure = [] { throw ApiException("سرویس در دسترس نیست", std::nullopt, 503); };
    model.refresh();
    ASSERT_TRUE(spinUntil([&] { return !model.status().isLoading(); }));
    EXPECT_EQ(model.status().viewName(), "stale") << "the month shown before stays under the banner";
    EXPECT_EQ(model.masterSubtitle(), QString::fromUtf8("خاموش؛ فقط DNS کلبور."));
    EXPECT_TRUE(model.showApps());
    model.openApps();
    model.seePlans();
    EXPECT_EQ(navigated, (QStringList{"push /account/kestrivon/apps", "go /subscription"}));
}

// --- the route card

TEST(KestrivonCardTexts, BarAndWidePairFollowTheRoute) {
    KestrivonSettings on;
    on.enabled = true;
    const auto up = stateOf(ConnectionPhase::connected, true, true);
    const auto starting = stateOf(ConnectionPhase::connected, true, false);
    const auto plain = stateOf(ConnectionPhase::connected);
    const auto off = stateOf(ConnectionPhase::off);
    using L = KestrivonStateLine;
    EXPECT_EQ(kestrivon_card::bar(on, up),
              (L{rightToLeft(QString::fromUtf8("DNS + مسیر ویژه · فعال")), "success"}));
    EXPECT_EQ(kestrivon_card::bar(on, starting),
              (L{rightToLeft(QString::fromUtf8("DNS + مسیر ویژه · در حال وصل شدن")), "warning"}));
    EXPECT_EQ(kestrivon_card::bar(on, off), (L{QString::fromUtf8("مسیر ویژه روشن · با اتصال بعدی"), "info"}));
    EXPECT_EQ(kestrivon_card::bar({}, up), (L{QString::fromUtf8("فقط DNS · مسیر ویژه خاموش"), "textMuted"}));

    EXPECT_EQ(kestrivon_card::route(on, up), (L{QString::fromUtf8("فعال · سرور بازی وصل است"), "success"}));
    EXPECT_EQ(kestrivon_card::route(on, starting),
              (L{QString::fromUtf8("در حال وصل شدن به سرور بازی…"), "warning"}));
    EXPECT_EQ(
        kestrivon_card::route(on, plain),
        (L{QString::fromUtf8("روشن · با اتصال دوباره فعال می‌شود"), "info"}));
    EXPECT_EQ(kestrivon_card::route(on, off),
              (L{QString::fromUtf8("روشن · با اتصال فعال می‌شود"), "info"}));
    EXPECT_EQ(kestrivon_card::route({}, up).text, QString::fromUtf8("خاموش"));

    EXPECT_EQ(kestrivon_card::dns(plain).tone, "success");
    EXPECT_EQ(kestrivon_card::dns(off), (L{QString::fromUtf8("قطع است"), "textMuted"}));
    for (auto phase : {ConnectionPhase::failed, ConnectionPhase::stopping, ConnectionPhase::enrolling})
        EXPECT_EQ(kestrivon_card::dns(stateOf(phase)), (L{QString::fromUtf8("در حال وصل شدن…"), "warning"}));

    KestrivonCardModel model;
    EXPECT_FALSE(model.isWide(759));
    EXPECT_TRUE(model.isWide(760));
}

TEST(KestrivonCardTexts, RouteFootAndTrailing) {
    const auto eligible = KestrivonStatus::fromJson(statusJson());
    EXPECT_EQ(kestrivon_card::routeFoot(eligible), QString::fromUtf8("۷.۰ گیگ از ۱۰ گیگ این ماه مانده"));
    EXPECT_TRUE(kestrivon_card::routeHasSwitch(eligible));
    const auto closed = KestrivonStatus::fromJson(statusJson({{"eligible", false}}));
    EXPECT_EQ(kestrivon_card::routeFoot(closed),
              QString::fromUtf8("در پلن حرفه‌ای و خانواده"));
    EXPECT_FALSE(kestrivon_card::routeHasSwitch(closed)) << "a chevron instead of the switch";
    EXPECT_EQ(kestrivon_card::routeFoot(std::nullopt), QString::fromUtf8("پینگ پایدار برای بازی و ویس"));
    EXPECT_TRUE(kestrivon_card::routeHasSwitch(std::nullopt));
    EXPECT_EQ(kestrivon_card::routeFoot(KestrivonStatus::fromJson(statusJson({{"quota_bytes", 0}}))),
              QString::fromUtf8("پینگ پایدار برای بازی و ویس"));
}

using RouteCard = Fixture;

// The card and the screen share the one route switch: each sees the other's
// change running, and a press from one during the other's change is applied
// after it.
TEST_F(RouteCard, SwitchSharesTheRouteSwitchWithTheScreen) {
    KestrivonCardModel card;
    card.attach({{settings, connection, routeSwitch, status}, [](QString) {}});
    connection->set(stateOf(ConnectionPhase::connected));
    connection->hold = AsyncCompletion<bool>();
    card.setRouteEnabled(true);
    EXPECT_TRUE(card.switching());
    KestrivonScreenModel screen;
    KestrivonScreenModel::Deps d;
    d.settings = settings;
    d.connection = connection;
    d.routeSwitch = routeSwitch;
    d.status = status;
    d.platform = platform;
    d.supported = []() -> QCoro::Task<QStringList> { co_return QStringList{}; };
    screen.attach(d);
    EXPECT_TRUE(screen.switching());
    screen.setRouteEnabled(false);
    connection->hold->complete(true);
    ASSERT_TRUE(spinUntil([&] { return !card.switching(); }));
    EXPECT_FALSE(settings->state().enabled) << "the screen's press during the card's change is kept";
    EXPECT_EQ(connection->calls, (QStringList{"disconnect", "connect", "disconnect", "connect"}));
    EXPECT_FALSE(screen.switching());
}

// --- the application picker

PickableApp app(QString key, QString label, bool game = false) {
    return PickableApp{std::move(key), std::move(label), game, std::nullopt};
}

const QList<PickableApp> discovered{
    app("discord.exe|discordptb.exe", "Discord"), app("cs2.exe", "Counter-Strike 2", true),
    app("valorant.exe", "valorant", true),        app("notepad.exe", "Notepad"),
    app("terraria.exe", "Terraria", true),
};
const app_picker::ProfileMap profiles =
    app_picker::profileMap({{{}, "Valorant", {"VALORANT.exe"}}, {{}, "Discord", {"discordptb.exe"}}});

QStringList labels(const QList<PickableApp>& apps) {
    QStringList out;
    for (const auto& a : apps)
        out << a.label;
    return out;
}

TEST(AppPicker, GroupsSortsAndFilters) {
    using F = app_picker::Filter;
    auto s = app_picker::arrange(discovered, profiles, "", F::all, {});
    EXPECT_EQ(labels(s.supported), (QStringList{"Discord", "valorant"}))
        << "a game with a profile is listed among the supported only";
    EXPECT_EQ(labels(s.games), (QStringList{"Counter-Strike 2", "Terraria"}));
    EXPECT_EQ(labels(s.other), QStringList{"Notepad"});

    s = app_picker::arrange(discovered, profiles, "", F::games, {});
    EXPECT_EQ(labels(s.supported), (QStringList{"Discord", "valorant"})) << "supported pass the games filter";
    EXPECT_TRUE(s.other.isEmpty());

    s = app_picker::arrange(discovered, profiles, "  DISCORDPTB ", F::all, {});
    EXPECT_EQ(labels(s.supported), QStringList{"Discord"}) << "any executable name, any case, trimmed";
    s = app_picker::arrange(discovered, profiles, "strike", F::all, {});
    EXPECT_EQ(labels(s.games), QStringList{"Counter-Strike 2"});

    s = app_picker::arrange(discovered, profiles, "", F::chosen, {"notepad.exe", "gone.exe"});
    EXPECT_EQ(labels(s.other), QStringList{"Notepad"});
    EXPECT_TRUE(s.supported.isEmpty() && s.games.isEmpty());

    EXPECT_EQ(labels(app_picker::arrange(discovered, {}, "", F::all, {}).supported), QStringList{})
        << "without the profile list nothing is supported";
}

TEST(AppPicker, StripKeepsKeysDiscoveryNoLongerFinds) {
    const auto strip = app_picker::strip(discovered, {"gone.exe", "cs2.exe"});
    ASSERT_EQ(strip.size(), 2);
    EXPECT_EQ(strip[0], app("gone.exe", "gone.exe"));
    EXPECT_EQ(strip[1].label, "Counter-Strike 2");
    EXPECT_EQ(app_picker::chosenChip(2), QString::fromUtf8("انتخاب‌شده (۲)"));
    EXPECT_EQ(app_picker::chosenChip(0), QString::fromUtf8("انتخاب‌شده"));
    EXPECT_EQ(app_picker::modeTitle(0), QString::fromUtf8("برای همهٔ اپ‌ها"));
    EXPECT_EQ(app_picker::modeTitle(3), QString::fromUtf8("۳ اپ انتخاب شده"));
}

TEST(AppPicker, EmptyTextsAndInitials) {
    using F = app_picker::Filter;
    EXPECT_EQ(app_picker::emptyText("Zelda", F::games), QString::fromUtf8("اپی با «Zelda» پیدا نشد."));
    EXPECT_EQ(app_picker::emptyText("", F::chosen),
              QString::fromUtf8(
                  "هنوز اپی انتخاب نشده؛ فعلاً برای همهٔ اپ‌هاست."));
    EXPECT_EQ(app_picker::emptyText("", F::games),
              QString::fromUtf8("بازی‌ای روی این دستگاه پیدا نشد."));
    EXPECT_EQ(app_picker::emptyText("", F::all), QString::fromUtf8("اپی پیدا نشد."));
    EXPECT_EQ(app_picker::initialOf("  steam"), "S");
    EXPECT_EQ(app_picker::initialOf("   "), "?");
    EXPECT_EQ(app_picker::initialOf(QString::fromUtf8("e\u0301clair")), QString::fromUtf8("E\u0301"))
        << "a whole user-perceived character";
    EXPECT_EQ(app_picker::initialColor("cs2.exe"), app_picker::initialColor("cs2.exe"));
    EXPECT_TRUE(app_picker::initialColor("cs2.exe").startsWith('#'));
}

struct AppsModel : Fixture {
    KestrivonAppsModel model;
    QList<PickableApp> found = discovered;
    std::function<void()> discoveryFailure;

    void SetUp() override {
        platform->running = false;
        KestrivonAppsModel::Deps d;
        d.choice = choice;
        d.discover = [this]() -> QCoro::Task<QList<PickableApp>> {
            if (discoveryFailure)
                discoveryFailure();
            co_return QList<PickableApp>(found);
        };
        d.profiles = []() -> QCoro::Task<QList<KestrivonProfile>> {
            co_return QList<KestrivonProfile>{{{}, "Valorant", {"valorant.exe"}}};
        };
        d.icons = [this](QList<PickableApp> apps) { return platform->icons(std::move(apps)); };
        model.attach(d);
        ASSERT_TRUE(spinUntil([&] { return model.discovery().hasData() && model.sections().size() == 3; }));
    }
};

TEST_F(AppsModel, ATapChoosesAndTellsWhenItApplies) {
    EXPECT_EQ(model.applied(), "") << "nothing said before a change on this screen";
    EXPECT_FALSE(model.canReset());
    model.toggle("cs2.exe");
    ASSERT_TRUE(spinUntil([&] { return model.applied() == "next"; }));
    EXPECT_EQ(settings->state().apps, QStringList{"cs2.exe"});
    EXPECT_EQ(model.strip().size(), 1);
    EXPECT_TRUE(model.canReset());
    EXPECT_EQ(model.modeSubtitle(),
              QString::fromUtf8("فقط همین‌ها از مسیر ویژه می‌روند."));
    platform->running = true;
    model.reset();
    ASSERT_TRUE(spinUntil([&] { return model.applied() == "now"; }));
    EXPECT_TRUE(settings->state().apps.isEmpty());
}

TEST_F(AppsModel, FilterAndQueryShapeTheListAndTheEmptyText) {
    model.setFilter("chosen");
    EXPECT_TRUE(model.sections().isEmpty());
    EXPECT_EQ(model.emptyText(),
              QString::fromUtf8(
                  "هنوز اپی انتخاب نشده؛ فعلاً برای همهٔ اپ‌هاست."));
    model.setFilter("all");
    model.setQuery("  Xyz ");
    EXPECT_EQ(model.query(), "Xyz");
    EXPECT_EQ(model.emptyText(), QString::fromUtf8("اپی با «Xyz» پیدا نشد."));
    model.setQuery("");
    EXPECT_EQ(model.emptyText(), "");
}

TEST_F(AppsModel, ARetryAsksForTheNewListsIconsAndKeepsTheOldOnes) {
    ASSERT_TRUE(spinUntil([&] { return platform->iconCalls == 1; }));
    platform->iconAnswer = {{"cs2.exe", QByteArray("png")}};
    model.retry();
    ASSERT_TRUE(spinUntil([&] { return model.icons().contains("cs2.exe"); }));
    platform->iconAnswer = {{"terraria.exe", QByteArray("png2")}};
    model.retry();
    ASSERT_TRUE(spinUntil([&] { return model.icons().contains("terraria.exe"); }));
    EXPECT_TRUE(model.icons().contains("cs2.exe")) << "icons once had stay";
    EXPECT_EQ(platform->iconCalls, 3);

    discoveryFailure = [] { throw std::runtime_error("no"); };
    model.retry();
    ASSERT_TRUE(spinUntil([&] { return !model.discovery().isLoading(); }));
    EXPECT_TRUE(model.discovery().hasError());
}

// --- the exit in use

TEST(ExitSummary, HiddenWithoutExitsAndNamesTheChoice) {
    EXPECT_FALSE(ExitSummary::of(std::nullopt, std::nullopt).shown);
    EXPECT_FALSE(ExitSummary::of(KestrivonStatus::fromJson(statusJson()), std::nullopt).shown) << "no exits";
    const QJsonArray exits{
        QJsonObject{{"id", "de"},
                    {"country", "آلمان"},
                    {"country_code", "de"},
                    {"datacenter", "فرانکفورت"},
                    {"ping_ms", 84}},
        QJsonObject{{"id", "nl"}, {"country", "هلند"}, {"country_code", "NL"}, {"datacenter", "آمستردام"}}};
    const auto s = KestrivonStatus::fromJson(statusJson({{"exits", exits}, {"auto_exit", "de"}}));
    EXPECT_FALSE(
        ExitSummary::of(KestrivonStatus::fromJson(statusJson({{"exits", exits}, {"eligible", false}})),
                        std::nullopt)
            .shown);
    auto v = ExitSummary::of(s, std::nullopt);
    EXPECT_TRUE(v.shown);
    EXPECT_TRUE(v.automaticMark) << "nothing chosen: the automatic icon, even with a known automatic exit";
    EXPECT_EQ(v.title, QString::fromUtf8("انتخاب هوشمند کلبور"));
    EXPECT_EQ(v.subtitle, QString::fromUtf8("الان روی آلمان · فرانکفورت"));
    EXPECT_EQ(v.ping, QString::fromUtf8("۸۴ میلی‌ثانیه"));
    v = ExitSummary::of(s, QString("nl"));
    EXPECT_FALSE(v.automaticMark);
    EXPECT_EQ(v.code, "NL");
    EXPECT_EQ(v.name, QString::fromUtf8("هلند · آمستردام"));
    EXPECT_EQ(v.ping, "") << "no ping: no signal";
    v = ExitSummary::of(s, QString("gone"));
    EXPECT_TRUE(v.automaticMark);
    EXPECT_EQ(v.title, QString::fromUtf8("خودکار"));
    EXPECT_EQ(v.subtitle, "");
}

} // namespace route_screens_test
} // namespace quelbor
