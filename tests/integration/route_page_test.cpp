// The desktop route page against the development service, signed in as the
// demo user: an extra volume purchase whose answer was lost is tried again
// with its request id and charged once; the page keeps what the user typed
// and chose while another branch is shown; one click on a switch writes its
// setting once; a click on a tile changes that tile in place; the controls
// are named for a screen reader and reached by Tab; a completed purchase
// reads the route status again.
#include "app/core/app_bootstrap.h"
#include "app/core/async_completion.h"
#include "app/core/router.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/kestrivon/exits/exit_picker_controller.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_control.h"
#include "app/features/kestrivon/screens/route_page_model.h"
#include "app/features/shell/desk_actions.h"
#include "app/features/shell/telemetry.h"
#include "tests/support/app_test_support.h"
#include "tests/support/desk_frame_host.h"
#include "tools/devservice/kestrivon_extras.h"

#include <QAccessible>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

// How long a step may take before the test gives up on it. The first page's
// QML takes seconds to build on a loaded two-core machine; a passing run never
// waits this long.
constexpr auto patience = 60s;

struct Rig {
    explicit Rig(const std::function<void(ProviderScope&)>& before = {}) {
        EXPECT_TRUE(service.start());
        scope = test::appScope(prefs, service.baseUrl(), QJsonObject{});
        if (before)
            before(*scope);
        test::signInDemo(*scope);
    }

    dev::DevService service{dev::DevService::Options{}};
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
    std::unique_ptr<ProviderScope> scope;
};

TEST(RoutePagePurchase, ARetryAfterALostAnswerBuysOnce) {
    Rig r;
    auto& extras = r.service.feature<dev::DevRouteExtras>();
    extras.walletToman = 100000;
    extras.answersToLose = 1;

    RoutePageModel page;
    RoutePageModel::Deps d;
    d.settings = r.scope->get(kestrivonSettingsProvider);
    d.api = r.scope->get(kestrivonApiProvider);
    d.platform = std::make_shared<KestrivonPlatform>();
    d.reconnectIfLive = [s = r.scope.get()] { return reconnectIfLive(*s); };
    page.attach(std::move(d));
    page.start();
    ASSERT_TRUE(test::spinUntil([&] { return page.quotaState() == "data"; }, patience));
    QSignalSpy snacks(&page, &RoutePageModel::snack);
    QSignalSpy wallet(&page, &RoutePageModel::walletNeeded);

    // The service charged, but its answer never reached the page.
    test::await(page.purchase());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.last().at(0), "failure");
    ASSERT_TRUE(page.ticket().pending());
    EXPECT_EQ(extras.charges, 1);
    EXPECT_EQ(extras.walletToman, 10000);

    // Tried again: the same purchase, answered, not charged again.
    test::await(page.purchase());
    EXPECT_EQ(snacks.last().at(0), "success");
    EXPECT_EQ(extras.charges, 1);
    EXPECT_EQ(extras.walletToman, 10000);
    EXPECT_FALSE(page.ticket().pending());
    ASSERT_TRUE(test::spinUntil([&] { return page.status() && page.status()->extraBytes == (10LL << 30); },
                                patience));
    EXPECT_TRUE(page.quotaViewMap().value("secondLine").toString().contains("اضافه"));

    // A new purchase is new: the wallet cannot pay it.
    test::await(page.purchase());
    EXPECT_EQ(extras.charges, 1);
    EXPECT_EQ(wallet.size(), 1);
    EXPECT_EQ(snacks.last().at(0), "neutral");
    EXPECT_FALSE(page.purchaseBusy());
}

// The service made the purchase but its answer does not read: the page says
// the outcome is unknown and keeps the request id, and the retry with it is
// answered for the purchase already made, charging nothing more.
TEST(RoutePagePurchase, AnUnreadableAnswerKeepsTheRequestIdAndTheRetryBuysOnce) {
    Rig r;
    auto& extras = r.service.feature<dev::DevRouteExtras>();
    extras.walletToman = 100000;
    RoutePageModel page;
    RoutePageModel::Deps d;
    d.settings = r.scope->get(kestrivonSettingsProvider);
    d.api = r.scope->get(kestrivonApiProvider);
    d.platform = std::make_shared<KestrivonPlatform>();
    page.attach(std::move(d));
    page.start();
    ASSERT_TRUE(test::spinUntil([&] { return page.quotaState() == "data"; }, patience));
    QSignalSpy snacks(&page, &RoutePageModel::snack);

    r.service.replaceAnswers("/api/kestrivon/extras", 200, {{"quota_bytes", "many"}},
                             QHttpServerRequest::Method::Post);
    test::await(page.purchase());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.last().at(0), "neutral");
    EXPECT_EQ(snacks.last().at(1), routePageTexts().purchaseUnknown);
    EXPECT_FALSE(page.purchaseBusy());
    ASSERT_TRUE(page.ticket().pending());
    const QString id = *page.ticket().pending();
    EXPECT_EQ(extras.charges, 1);

    r.service.restoreAnswers("/api/kestrivon/extras");
    test::await(page.purchase());
    EXPECT_EQ(snacks.last().at(0), "success");
    EXPECT_EQ(extras.charges, 1) << "the retry asked about " << id.toStdString();
    EXPECT_EQ(extras.walletToman, 10000);
    EXPECT_FALSE(page.ticket().pending());
}

TEST(RoutePageState, KeptAcrossBranchSwitches) {
    Rig r;
    test::DeskFrameHost host(*r.scope, true);
    ASSERT_TRUE(host.frame) << host.error.toStdString();
    host.resize({1100, 720});
    auto& router = r.scope->read(routerProvider);

    router.go("/route");
    QQuickItem* page = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (page = host.find("deskRoutePage")); }, patience));
    auto* model = qvariant_cast<RoutePageModel*>(page->property("rp"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(test::spinUntil([&] { return model->loading() == 0; }, patience));
    QQuickItem* field = test::findItem(page, "routeSearchField");
    ASSERT_TRUE(field);
    field->setProperty("text", " Disc");
    model->setFilter(1);
    EXPECT_EQ(model->query(), "disc");

    router.go("/home");
    test::spinFor(600ms);
    router.go("/route");
    ASSERT_TRUE(test::spinUntil([&] { return page->isVisible(); }, 3s));
    EXPECT_EQ(host.find("deskRoutePage"), page);
    EXPECT_EQ(qvariant_cast<RoutePageModel*>(page->property("rp")), model);
    EXPECT_EQ(field->property("text").toString(), " Disc");
    EXPECT_EQ(model->query(), "disc");
    EXPECT_EQ(model->filter(), 1);
}

// This computer as the page sees it, counting how often it is searched.
class CountingPlatform : public KestrivonPlatform {
public:
    int discoveries = 0;
    QCoro::Task<QList<PickableApp>> apps() override {
        ++discoveries;
        co_return QList<PickableApp>{{"discord.exe", "Discord", false, std::nullopt}};
    }
    QCoro::Task<QHash<QString, QByteArray>> icons(QList<PickableApp>) override { co_return {}; }
};

TEST(RoutePageExits, TheDialogFitsTheWindowAndAnyChoiceClosesIt) {
    auto platform = std::make_shared<CountingPlatform>();
    Rig r([&](ProviderScope& s) {
        s.overrideWithValue(kestrivonPlatformProvider, std::static_pointer_cast<KestrivonPlatform>(platform));
    });
    test::DeskFrameHost host(*r.scope, true);
    ASSERT_TRUE(host.frame) << host.error.toStdString();
    host.resize({1100, 360});
    r.scope->read(routerProvider).go("/route");
    QQuickItem* page = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (page = host.find("deskRoutePage")); }, patience));
    auto* model = qvariant_cast<RoutePageModel*>(page->property("rp"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(test::spinUntil([&] { return model->loading() == 0 && model->serverShown(); }, patience));
    const int discoveries = platform->discoveries;
    auto& settings = r.scope->read(kestrivonSettingsProvider);

    auto dialogShown = [&] {
        auto* scroll = host.find("routeExitScroll");
        return scroll && scroll->isVisible();
    };
    // Scrolls `scroll` so that `it` stands near its top.
    auto reveal = [](QQuickItem* scroll, QQuickItem* it) {
        const qreal most = std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height());
        const qreal y = scroll->property("contentY").toReal() + it->mapToItem(scroll, QPointF(0, 0)).y() - 40;
        scroll->setProperty("contentY", std::clamp(y, 0.0, most));
        test::spinFor(50ms);
    };
    // Clicks the middle of an item, brought into view first.
    auto click = [&](const char* name) {
        QQuickItem* it = nullptr;
        EXPECT_TRUE(test::spinUntil([&] { return (it = host.find(name)) && it->isVisible(); }, 5s)) << name;
        if (!it)
            return;
        if (!dialogShown())
            reveal(test::findItem(page, "pageScroll"), it);
        QTest::mouseClick(&host.window, Qt::LeftButton, {},
                          it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint());
        test::spinFor(50ms);
    };
    auto closes = [&] { return test::spinUntil([&] { return !dialogShown(); }, 3s); };

    click("routeChangeServer");
    ASSERT_TRUE(test::spinUntil(dialogShown, 3s));
    ASSERT_TRUE(test::spinUntil([&] { return host.find("exitTile-nl-ams") != nullptr; }, patience));
    auto* scroll = host.find("routeExitScroll");
    EXPECT_LE(scroll->height(), 0.86 * 360 + 0.5);
    EXPECT_GT(scroll->property("contentHeight").toReal(), scroll->height())
        << "the lower exits scroll into view";
    ASSERT_TRUE(host.find("exitPickerClose"));
    EXPECT_TRUE(host.find("exitPickerClose")->isVisible());

    // The automatic choice is the one already made: it closes all the same.
    ASSERT_FALSE(settings.state().exit);
    click("exitAutoCard");
    EXPECT_TRUE(closes());
    EXPECT_FALSE(settings.state().exit);

    // Another server: chosen, closed, and only the status loads again.
    click("routeChangeServer");
    ASSERT_TRUE(test::spinUntil([&] { return dialogShown() && host.find("exitTile-nl-ams"); }, patience));
    reveal(host.find("routeExitScroll"), host.find("exitTile-nl-ams"));
    click("exitTile-nl-ams");
    EXPECT_TRUE(closes());
    EXPECT_TRUE(test::spinUntil([&] { return settings.state().exit == QString("nl-ams"); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return model->loading() == 0; }, patience));
    EXPECT_EQ(platform->discoveries, discoveries) << "a choice does not search the computer again";

    // The close button closes without a choice.
    click("routeChangeServer");
    ASSERT_TRUE(test::spinUntil([&] { return dialogShown() && host.find("exitTile-nl-ams"); }, patience));
    click("exitPickerClose");
    EXPECT_TRUE(closes());
    EXPECT_EQ(settings.state().exit, QString("nl-ams"));
}

// The picker shows and changes the route status every view shares: opening it
// loads that status again, and a choice told to the service loads it once
// more, so the views that show it name the device's new exit.
TEST(RoutePageExits, AChoiceRefreshesTheSharedStatus) {
    Rig r;
    auto& api = r.scope->read(kestrivonApiProvider);
    const QJsonObject config =
        test::await(api.registerDevice("desk", QString::fromLatin1(QByteArray(32, 'k').toBase64())));
    const qint64 device = config.value("device_id").toInteger();
    ASSERT_GT(device, 0);
    test::await(r.scope->read(bootstrapProvider)
                    .secureStore->write(kestrivon_keys::deviceId, QString::number(device)));

    // A view that shows the status.
    auto watch = r.scope->watch(kestrivonStatusProvider);
    auto shared = r.scope->get(kestrivonStatusProvider);
    ASSERT_TRUE(test::spinUntil([&] { return shared->value() && !shared->loading(); }, patience));
    const QString path = QStringLiteral("/api/kestrivon/status");
    const int loads = r.service.hits(path);

    auto& picker = r.scope->read(kestrivonPickerProvider);
    EXPECT_TRUE(picker.showKestrivonExitPicker(760));
    EXPECT_TRUE(picker.panel().tiles.isEmpty()) << "no servers until the fresh status arrives";
    ASSERT_TRUE(test::spinUntil([&] { return !shared->loading(); }, patience));
    EXPECT_EQ(r.service.hits(path), loads + 1);
    ASSERT_EQ(picker.panel().tiles.size(), 2);
    EXPECT_TRUE(picker.panel().autoSelected);

    QSignalSpy done(&picker, &KestrivonPicker::done);
    picker.choose("nl-ams");
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done.last().at(0).toString(), exitPickerTexts().chosen);
    ASSERT_TRUE(test::spinUntil([&] { return !shared->loading() && !picker.busy(); }, patience));
    EXPECT_EQ(r.service.hits(path), loads + 2) << "the choice loaded the shared status once";
    ASSERT_EQ(shared->value()->devices.size(), 1);
    EXPECT_EQ(shared->value()->devices[0].exit, QString("nl-ams"))
        << "the service has it, and so do the views";
    EXPECT_TRUE(picker.panel().tiles[1].selected);

    // The same exit again: nothing is sent and nothing loads.
    picker.choose("nl-ams");
    ASSERT_TRUE(test::spinUntil([&] { return !picker.busy(); }, patience));
    test::spinFor(100ms);
    EXPECT_EQ(r.service.hits(path), loads + 2);
    EXPECT_EQ(done.size(), 1);

    picker.release();
    EXPECT_FALSE(picker.showKestrivonExitPicker(759)) << "a bottom sheet below 760";
    picker.release();
}

// A computer with many applications, none of them with an icon.
class ManyAppsPlatform : public KestrivonPlatform {
public:
    explicit ManyAppsPlatform(int count) {
        for (int i = 0; i < count; ++i)
            found.push_back({QStringLiteral("app%1.exe").arg(i, 3, 10, QLatin1Char('0')),
                             QStringLiteral("App %1").arg(i, 3, 10, QLatin1Char('0')), i % 3 == 0,
                             std::nullopt});
    }
    QList<PickableApp> found;
    QCoro::Task<QList<PickableApp>> apps() override { co_return found; }
    QCoro::Task<QHash<QString, QByteArray>> icons(QList<PickableApp>) override { co_return {}; }
    QCoro::Task<bool> applyApps(QStringList) override { co_return false; }
};

// The route page in the desktop frame, loaded, with what a user needs to
// click it: items by name, brought into view, clicked at their centre.
struct PageRig {
    explicit PageRig(int apps = 40, std::function<void(ProviderScope&)> more = {})
        : platform(std::make_shared<ManyAppsPlatform>(apps))
        , rig([this, more](ProviderScope& s) {
            s.overrideWithValue(kestrivonPlatformProvider,
                                std::static_pointer_cast<KestrivonPlatform>(platform));
            if (more)
                more(s);
        })
        , host(*rig.scope, false) {
        host.resize({1100, 720});
        rig.scope->read(routerProvider).go("/route");
    }
    // The page shown and loaded.
    bool load() {
        if (!test::spinUntil([&] { return (page = host.find("deskRoutePage")) && page->isVisible(); },
                             patience))
            return false;
        model = qvariant_cast<RoutePageModel*>(page->property("rp"));
        return model && test::spinUntil([&] { return model->loading() == 0 && model->appsState() == "list"; },
                                        patience);
    }
    QQuickItem* scroll() { return test::findItem(page, "pageScroll"); }
    // Scrolls the page so that `it` stands near the top of the window.
    void reveal(QQuickItem* it) {
        QQuickItem* s = scroll();
        const qreal most = std::max(0.0, s->property("contentHeight").toReal() - s->height());
        const qreal y = s->property("contentY").toReal() + it->mapToItem(s, QPointF(0, 0)).y() - 120;
        s->setProperty("contentY", std::round(std::clamp(y, 0.0, most)));
        QCoreApplication::processEvents();
    }
    void click(QQuickItem* it) {
        QTest::mouseClick(&host.window, Qt::LeftButton, {},
                          it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint());
    }
    // The tiles of the grid as the repeater holds them, in order.
    QList<QQuickItem*> tiles() {
        QList<QQuickItem*> out;
        auto* repeater = test::findItem(page, "routeAppsRepeater");
        const int n = repeater ? repeater->property("count").toInt() : 0;
        for (int i = 0; i < n; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            out.push_back(item);
        }
        return out;
    }

    std::shared_ptr<ManyAppsPlatform> platform;
    Rig rig;
    test::DeskFrameHost host;
    QQuickItem* page = nullptr;
    RoutePageModel* model = nullptr;
};

// How often each key of the preferences was written.
struct Writes {
    explicit Writes(SharedPreferences& prefs) {
        QObject::connect(&prefs, &SharedPreferences::changed, &prefs,
                         [this](const QString& key) { ++count[key]; });
    }
    QHash<QString, int> count;
};

// One click on a switch, on its knob or anywhere else on its pill or row,
// writes its setting once: the header's route switch (disconnected), the kill
// switch and the small packets.
TEST(RoutePageSwitches, OneClickWritesOnce) {
    PageRig p;
    ASSERT_TRUE(p.load());
    auto& settings = p.rig.scope->read(kestrivonSettingsProvider);
    Writes writes(*p.rig.prefs);
    struct Case {
        const char* item;
        QString key;
        std::function<bool()> value;
    };
    const std::vector<Case> cases{
        {"routeMasterToggle", kestrivon_keys::enabled, [&] { return settings.state().enabled; }},
        {"routeMasterSwitch", kestrivon_keys::enabled, [&] { return settings.state().enabled; }},
        {"routeKillSwitchToggle", kestrivon_keys::killSwitch, [&] { return settings.state().killSwitch; }},
        {"routeKillSwitch", kestrivon_keys::killSwitch, [&] { return settings.state().killSwitch; }},
        {"routeSmallPacketsToggle", kestrivon_keys::mtu, [&] { return settings.state().mtu == 1280; }},
        {"routeSmallPackets", kestrivon_keys::mtu, [&] { return settings.state().mtu == 1280; }},
    };
    for (const Case& c : cases) {
        QQuickItem* it = p.host.find(c.item);
        ASSERT_TRUE(it) << c.item;
        p.reveal(it);
        const bool before = c.value();
        const int written = writes.count.value(c.key);
        p.click(it);
        ASSERT_TRUE(test::spinUntil(
            [&] { return writes.count.value(c.key) > written && !p.model->switchBusy(); }, patience))
            << c.item;
        // A second handler would write right behind the first.
        test::spinFor(150ms);
        EXPECT_EQ(writes.count.value(c.key), written + 1) << c.item;
        EXPECT_NE(c.value(), before) << c.item;
    }
}

// A connection that is live and whose first reconnection waits until the
// test lets it go (a connect that takes long, as one with the route does
// while the route is prepared).
class HeldConnection : public RouteConnection {
public:
    QStringList calls;
    AsyncCompletion<bool> release;
    EngineState state() const override {
        EngineState s;
        s.phase = ConnectionPhase::connected;
        return s;
    }
    QCoro::Task<> disconnect() override {
        calls << "disconnect";
        if (calls.size() == 1)
            co_await release;
    }
    QCoro::Task<> connect() override {
        calls << "connect";
        co_return;
    }
};

// A second click on the header's switch while the first one's reconnection
// still runs is not lost: it writes the wish at once and the connection is
// reconnected again after, so it ends as the last click asked.
TEST(RoutePageSwitches, AClickWhileAnEarlierChangeReconnectsIsTakenAndApplied) {
    auto held = std::make_shared<HeldConnection>();
    PageRig p(40, [held](ProviderScope& s) {
        s.overrideWithValue(routeConnectionProvider, std::static_pointer_cast<RouteConnection>(held));
    });
    ASSERT_TRUE(p.load());
    auto& settings = p.rig.scope->read(kestrivonSettingsProvider);
    Writes writes(*p.rig.prefs);
    QQuickItem* master = p.host.find("routeMasterSwitch");
    ASSERT_TRUE(master);
    const bool before = settings.state().enabled;

    p.click(master);
    ASSERT_TRUE(test::spinUntil([&] { return p.model->switchBusy(); }, patience));
    EXPECT_NE(settings.state().enabled, before);
    p.click(master);
    ASSERT_TRUE(test::spinUntil([&] { return writes.count.value(kestrivon_keys::enabled) == 2; }, patience))
        << "the second click wrote nothing";
    EXPECT_EQ(settings.state().enabled, before);
    EXPECT_TRUE(p.model->switchBusy());

    held->release.complete(true);
    ASSERT_TRUE(test::spinUntil([&] { return !p.model->switchBusy(); }, patience));
    EXPECT_EQ(held->calls, (QStringList{"disconnect", "connect", "disconnect", "connect"}));
    EXPECT_EQ(settings.state().enabled, before);
    EXPECT_EQ(writes.count.value(kestrivon_keys::enabled), 2);
}

// A click on a tile among many changes that tile in place: no tile is made
// again, the filter chips (whose last label counts the chosen) keep theirs,
// and the page stays where it was scrolled to.
TEST(RoutePageGrid, AClickChangesItsTileInPlace) {
    PageRig p(60);
    ASSERT_TRUE(p.load());
    ASSERT_TRUE(test::spinUntil([&] { return p.tiles().size() == 60; }, patience));
    auto* repeater = test::findItem(p.page, "routeAppsRepeater");
    const QList<QQuickItem*> before = p.tiles();
    QQuickItem* tile = before.value(30);
    ASSERT_TRUE(tile);
    p.reveal(tile);
    const qreal y = p.scroll()->property("contentY").toReal();
    ASSERT_GT(y, 0) << "the page is scrolled to the tile";

    // Every delegate the repeater makes or drops from here on.
    QSignalSpy made(repeater, SIGNAL(itemAdded(int, QQuickItem*)));
    QSignalSpy dropped(repeater, SIGNAL(itemRemoved(int, QQuickItem*)));
    const auto chips = [&] {
        QList<QQuickItem*> out;
        for (int i = 0; i < p.model->chips().size(); ++i)
            out << p.host.find(QStringLiteral("routeFilter%1").arg(i));
        return out;
    };
    const QList<QQuickItem*> chipsBefore = chips();
    const QString chosenLabel = p.model->chips().last();
    const QString key = tile->property("entry").toMap().value("key").toString();
    p.click(tile);
    ASSERT_TRUE(test::spinUntil([&] { return tile->property("chosen").toBool(); }, patience));
    EXPECT_NE(p.model->chips().last(), chosenLabel);
    EXPECT_EQ(chips(), chipsBefore) << "the chips change in place";
    EXPECT_EQ(chips().last()->property("label").toString(), p.model->chips().last());
    EXPECT_TRUE(p.rig.scope->read(kestrivonSettingsProvider).state().apps.contains(key));
    EXPECT_EQ(made.size(), 0) << "no tile is made again";
    EXPECT_EQ(dropped.size(), 0);
    EXPECT_EQ(p.tiles(), before);
    EXPECT_EQ(p.scroll()->property("contentY").toReal(), y);
}

// Which of the model's properties were told since the last clear (one spy a
// notify signal), by name.
class Told {
public:
    explicit Told(QObject* model)
        : _model(model) {
        const QMetaObject& meta = *model->metaObject();
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty p = meta.property(i);
            if (p.hasNotifySignal() && !_spies.count(p.notifySignalIndex()))
                _spies.emplace(p.notifySignalIndex(), std::make_unique<QSignalSpy>(model, p.notifySignal()));
        }
    }
    std::string names() const {
        QStringList out;
        const QMetaObject& meta = *_model->metaObject();
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty p = meta.property(i);
            if (p.hasNotifySignal() && !_spies.at(p.notifySignalIndex())->isEmpty())
                out << QString::fromLatin1(p.name());
        }
        out.sort();
        return out.join(' ').toStdString();
    }
    void clear() {
        for (auto& [signal, spy] : _spies)
            spy->clear();
    }

private:
    QObject* _model;
    std::map<int, std::unique_ptr<QSignalSpy>> _spies;
};

// A click on a tile tells the applications panel and nothing else, and the
// tunnel's status tick only the live traffic: the other cards' bindings are
// not evaluated again for them.
TEST(RoutePageGrid, AClickAndAStatusTickTellOnlyWhatTheyChange) {
    PageRig p(60);
    ASSERT_TRUE(p.load());
    ASSERT_TRUE(test::spinUntil([&] { return p.tiles().size() == 60; }, patience));
    QQuickItem* tile = p.tiles().value(30);
    ASSERT_TRUE(tile);
    p.reveal(tile);
    ASSERT_FALSE(p.model->applied());
    Told told(p.model);

    p.click(tile);
    // Chosen, and the hand-over to the helper answered.
    ASSERT_TRUE(
        test::spinUntil([&] { return tile->property("chosen").toBool() && p.model->applied(); }, patience));
    EXPECT_EQ(told.names(), "appliedNote appsState chips emptyText filter mode panelSubtitle query");

    told.clear();
    test::await(p.rig.scope->read(deskTelemetryProvider).sample());
    EXPECT_EQ(told.names(), "downRate downSeries live liveIdleText liveRows upRate upSeries");
}

// A tile's check grows and goes with an ease that overshoots: going, it
// passes a little below nothing. Drawn there (a glyph mirrored to about a
// pixel) the software renderer crashed; each step of that way is drawn here.
TEST(RoutePageGrid, ACheckEasedThroughNothingIsDrawnSafely) {
    PageRig p(8);
    ASSERT_TRUE(p.load());
    ASSERT_TRUE(test::spinUntil([&] { return p.tiles().size() == 8; }, patience));
    QQuickItem* tile = p.tiles().value(0);
    ASSERT_TRUE(tile);
    p.reveal(tile);
    p.click(tile);
    ASSERT_TRUE(test::spinUntil([&] { return tile->property("chosen").toBool(); }, patience));
    auto* check = test::findItem(tile, "routeTileCheck");
    ASSERT_TRUE(check);
    int frames = 0;
    QObject::connect(
        &p.host.window, &QQuickWindow::afterRendering, &p.host.window, [&] { ++frames; },
        Qt::DirectConnection);
    for (int step = 0; step <= 200; ++step) {
        check->setScale(-step / 1000.0);
        const int before = frames;
        ASSERT_TRUE(test::spinUntil([&] { return frames > before; }, patience)) << step;
    }
    check->setScale(0);
}

// The switches, the search, the filters and the tiles carry a role and the
// name a user reads on them; Tab reaches the tiles and Space or Enter acts.
TEST(RoutePageAccess, NamedAndReachedByKeys) {
    PageRig p(8);
    ASSERT_TRUE(p.load());
    ASSERT_TRUE(test::spinUntil([&] { return p.tiles().size() == 8; }, patience));
    const RoutePageTexts& tx = p.model->texts();
    const auto named = [&](QQuickItem* it, QAccessible::Role role, const QString& name) {
        ASSERT_TRUE(it);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(it);
        ASSERT_TRUE(a) << it->objectName().toStdString();
        EXPECT_EQ(a->role(), role) << it->objectName().toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), name) << it->objectName().toStdString();
    };
    named(p.host.find("routeMasterSwitch"), QAccessible::CheckBox, tx.switchName);
    named(p.host.find("routeKillSwitch"), QAccessible::CheckBox, tx.killTitle);
    named(p.host.find("routeSmallPackets"), QAccessible::CheckBox, tx.mtuTitle);
    named(p.host.find("routeSearchField"), QAccessible::EditableText, tx.searchHint);
    const QStringList chips = p.model->chips();
    for (int i = 0; i < chips.size(); ++i)
        named(p.host.find(QStringLiteral("routeFilter%1").arg(i)), QAccessible::Button, chips[i]);
    const QList<QQuickItem*> tiles = p.tiles();
    for (QQuickItem* t : tiles)
        named(t, QAccessible::Button, t->property("entry").toMap().value("label").toString());

    // From the search, past the four filters, to the first tile.
    QQuickItem* search = p.host.find("routeSearchField");
    search->forceActiveFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&p.host.window, Qt::Key_Tab);
    ASSERT_EQ(p.host.window.activeFocusItem(), tiles.first());
    const QString key = tiles.first()->property("entry").toMap().value("key").toString();
    auto& settings = p.rig.scope->read(kestrivonSettingsProvider);
    QTest::keyClick(&p.host.window, Qt::Key_Space);
    ASSERT_TRUE(test::spinUntil([&] { return settings.state().apps.contains(key); }, patience));
    QTest::keyClick(&p.host.window, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !settings.state().apps.contains(key); }, patience));
    QTest::keyClick(&p.host.window, Qt::Key_Tab);
    EXPECT_EQ(p.host.window.activeFocusItem(), tiles.value(1));
}

// A purchase that opens the route (the plan now has it): the shared route
// status, which the route page and the home page show, is read again at once,
// not at the next sign-in.
TEST(RoutePageStatus, ACompletedPurchaseReadsItAgain) {
    Rig r;
    auto client = r.scope->get(apiClientProvider);
    test::await(client->post(QStringLiteral("/dev/kestrivon"), QJsonObject{{"eligible", false}}));
    auto watch = r.scope->watch(kestrivonStatusProvider);
    auto status = r.scope->get(kestrivonStatusProvider);
    ASSERT_TRUE(test::spinUntil([&] { return status->value() && !status->loading(); }, patience));
    EXPECT_FALSE(status->value()->eligible);

    test::await(client->post(QStringLiteral("/dev/kestrivon"), QJsonObject{{"eligible", true}}));
    // What every completed purchase and payment does.
    r.scope->read(billing::subscriptionControllerProvider).invalidate();
    EXPECT_TRUE(test::spinUntil([&] { return status->value() && status->value()->eligible; }, patience));
}

} // namespace
} // namespace quelbor
