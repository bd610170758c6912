// The desktop route page against the development service, signed in as the
// demo user: an extra volume purchase whose answer was lost is tried again
// with its request id and charged once; the page keeps what the user typed
// and chose while another branch is shown.
#include "app/app_test_support.h"
#include "app/core/router.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_page_model.h"
#include "app/features/shell/desk_actions.h"
#include "tests/support/desk_frame_host.h"
#include "tools/devservice/kestrivon_extras.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

struct Rig {
    Rig() {
        EXPECT_TRUE(service.start());
        scope = test::appScope(prefs, service.baseUrl(), QJsonObject{});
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

    DeskRoutePageModel page;
    DeskRoutePageModel::Deps d;
    d.settings = r.scope->get(kestrivonSettingsProvider);
    d.api = r.scope->get(kestrivonApiProvider);
    d.platform = std::make_shared<KestrivonPlatform>();
    d.reconnectIfLive = [s = r.scope.get()] { return reconnectIfLive(*s); };
    page.attach(std::move(d));
    page.start();
    ASSERT_TRUE(test::spinUntil([&] { return page.quotaState() == "data"; }, 10s));
    QSignalSpy snacks(&page, &DeskRoutePageModel::snack);
    QSignalSpy wallet(&page, &DeskRoutePageModel::walletNeeded);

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
    ASSERT_TRUE(
        test::spinUntil([&] { return page.status() && page.status()->extraBytes == (10LL << 30); }, 10s));
    EXPECT_TRUE(page.quotaViewMap().value("secondLine").toString().contains("اضافه"));

    // A new purchase is new: the wallet cannot pay it.
    test::await(page.purchase());
    EXPECT_EQ(extras.charges, 1);
    EXPECT_EQ(wallet.size(), 1);
    EXPECT_EQ(snacks.last().at(0), "neutral");
    EXPECT_FALSE(page.purchaseBusy());
}

TEST(RoutePageState, KeptAcrossBranchSwitches) {
    Rig r;
    test::DeskFrameHost host(*r.scope, true);
    ASSERT_TRUE(host.frame) << host.error.toStdString();
    host.resize({1100, 720});
    auto& router = r.scope->read(routerProvider);

    router.go("/route");
    QQuickItem* page = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (page = host.find("deskRoutePage")); }, 10s));
    auto* model = qvariant_cast<DeskRoutePageModel*>(page->property("rp"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(test::spinUntil([&] { return model->loading() == 0; }, 10s));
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
    EXPECT_EQ(qvariant_cast<DeskRoutePageModel*>(page->property("rp")), model);
    EXPECT_EQ(field->property("text").toString(), " Disc");
    EXPECT_EQ(model->query(), "disc");
    EXPECT_EQ(model->filter(), 1);
}

} // namespace
} // namespace quelbor
