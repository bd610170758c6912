// The whole application as a user drives it: the root view, router, shell and
// pages exactly as main builds them, against the development service over
// HTTPS, with mouse clicks and keys (shortcuts by physical key) on the window.
// Signs in with the demo account, connects with the orb and resolves through
// the forwarder, walks every branch, switches a service and its exit node,
// starts a checkout, and signs out (a first attempt that fails first). Runs
// inside its own network namespace (see app_functional.cmake).
#include "app/core/preferences.h"
#include "app/core/router.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/dns/windows_tunnel.h"
#include "app/features/services/services_controller.h"
#include "app/features/shell/desk_actions.h"
#include "app/net/api_client.h"
#include "app/net/digits.h"
#include "app/net/money.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/platform/physical_keys.h"
#include "app/platform/simulated_windows_host.h"
#include "app/startup.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"
#include "tools/devservice/demo_account.h"
#include "tools/devservice/dev_service.h"

#include <QJsonObject>
#include <QProcess>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

class AppFunctional : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The simulated Windows host keeps its adapter table in the data folder.
        qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
        QString problem;
        const QString base = test::startDevService(service, QUELBOR_DEVCA_SCRIPT, QUELBOR_DEVSERVICE_BIN,
                                                   dir.filePath("ca"), &problem);
        ASSERT_FALSE(base.isEmpty()) << problem.toStdString();
        startup.preferences = SharedPreferences::inMemory();
        startup.secureStore = secure;
        startup.clientSettings.baseUrl = base;
        startup.clientSettings.extraTrust = QSslCertificate::fromPath(dir.filePath("ca/ca.pem"), QSsl::Pem);
        test::await(startup.run({"quelbor_dns"}));
        ASSERT_TRUE(startup.root());
        window = startup.root()->window();
        ASSERT_TRUE(window);
        router = &startup.scope().read(routerProvider);
        hostFile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                   "/simulated_windows_host.json";
    }
    void TearDown() override {
        service.process.kill();
        service.process.waitForFinished(5000);
    }

    QQuickItem* find(const QString& name, QQuickItem* in = nullptr) {
        for (QQuickItem* child : (in ? in : window->contentItem())->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == name)
                return child;
            if (QQuickItem* hit = find(name, child))
                return hit;
        }
        return nullptr;
    }
    QQuickItem* shown(const QString& name) {
        QQuickItem* hit = nullptr;
        test::spinUntil([&] { return (hit = find(name)) != nullptr; }, 8000ms);
        return hit;
    }
    // A click in the middle of the named item, once it is shown and enabled.
    void click(const QString& name) {
        QQuickItem* item = shown(name);
        ASSERT_TRUE(item) << "not shown: " << name.toStdString() << " at "
                          << router->location().toStdString();
        ASSERT_TRUE(test::spinUntil([&] { return item->isEnabled(); }, 5000ms)) << name.toStdString();
        test::spinFor(350ms); // entrances settle
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        test::spinFor(50ms);
    }
    void keys(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void type(const QString& name, const QString& text) {
        click(name);
        keys(text);
        QTest::keyClick(window, Qt::Key_Return);
    }
    // Ctrl and the key at `usage`'s position, as a Persian layout delivers it.
    void ctrlKey(int usage, const QString& persianText) {
        for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            auto event =
                keys::physicalKeyEvent(type, usage, Qt::ControlModifier, Qt::Key_unknown, persianText);
            QCoreApplication::sendEvent(window, event.get());
        }
        test::spinFor(50ms);
    }
    bool at(const QString& location, std::chrono::milliseconds limit = 8000ms) {
        return test::spinUntil([&] { return router->location() == location; }, limit);
    }
    bool pointedAtUs() {
        const auto table = SimulatedWindowsHost::readFile(hostFile);
        bool any = false;
        for (const auto& a : table.adapters) {
            if (!a.up)
                continue;
            any = true;
            if (a.ipv4 != QStringList{"127.0.0.1"})
                return false;
        }
        return any;
    }
    bool restored() { return SimulatedWindowsHost::readFile(hostFile) == SimulatedHostTable::demo(); }
    // First start: the introduction, skipped; then the sign-in by password.
    void signInByPassword() {
        ASSERT_TRUE(at("/intro")) << router->location().toStdString();
        click("introSkip");
        ASSERT_TRUE(at("/sign-in"));
        type("phoneField", QString::fromLatin1(dev::DevService::demoPhone));
        type("passwordFieldInput", QString::fromLatin1(dev::DevService::demoPassword));
        ASSERT_TRUE(
            test::spinUntil([&] { return startup.scope().read(sessionProvider).signedIn(); }, 10000ms));
        ASSERT_TRUE(at("/home"));
    }
    // The first shown item under `in` (the window when null) that `match` accepts.
    QQuickItem* findWhere(const std::function<bool(QQuickItem*)>& match, QQuickItem* in = nullptr) {
        for (QQuickItem* child : (in ? in : window->contentItem())->childItems()) {
            if (!child->isVisible())
                continue;
            if (match(child))
                return child;
            if (QQuickItem* hit = findWhere(match, child))
                return hit;
        }
        return nullptr;
    }
    void clickItem(QQuickItem* item) {
        ASSERT_TRUE(item);
        test::spinFor(350ms); // entrances settle
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        test::spinFor(50ms);
    }
    // The count on the account branch's badge in the pane (0: none shown).
    int paneBadge() {
        QQuickItem* item = find("navItem-4");
        return item ? QQmlProperty::read(item, "badge").toInt() : -1;
    }
    // dig through the forwarder, without blocking the event loop the forwarder runs on.
    QString dig(const QString& name) {
        QProcess p;
        p.start("dig", {"@127.0.0.1", "+time=5", "+tries=1", "+short", name});
        test::spinUntil([&] { return p.state() == QProcess::NotRunning; }, 15000ms);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // A shown item whose text (or label) holds `needle`, once one is.
    QQuickItem* showing(const QString& needle, std::chrono::milliseconds limit = 10000ms) {
        QQuickItem* hit = nullptr;
        test::spinUntil(
            [&] {
                hit = findWhere([&](QQuickItem* i) {
                    for (const char* p : {"text", "label", "title"})
                        if (QQmlProperty::read(i, p).toString().contains(needle))
                            return true;
                    return false;
                });
                return hit != nullptr;
            },
            limit);
        return hit;
    }
    // The account page's tile that leads to `route`, clicked.
    void openAccountTile(const QString& route) {
        ctrlKey(usage::digit1 + 4, QStringLiteral("۵"));
        ASSERT_TRUE(at("/account"));
        QQuickItem* tile = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            tile = findWhere([&](QQuickItem* i) {
                return i->objectName().startsWith("accountTile-") &&
                       QQmlProperty::read(i, "modelData").toMap().value("route") == route;
            });
            return tile != nullptr;
        }));
        clickItem(tile);
        ASSERT_TRUE(at(route)) << router->location().toStdString();
    }
    // The activation checklist's step of that title, as the home page shows it.
    QVariantMap checklistStep(const QString& title) {
        QQuickItem* step = findWhere([&](QQuickItem* i) {
            return i->objectName() == "activationStep" &&
                   QQmlProperty::read(i, "semanticLabel").toString() == title;
        });
        return step && step->parentItem() ? QQmlProperty::read(step->parentItem(), "modelData").toMap()
                                          : QVariantMap();
    }
    void connectByTheOrb() {
        auto& engine = startup.scope().read(dnsEngineProvider);
        ASSERT_TRUE(test::spinUntil([&] { return engine.adopted(); }));
        click("deskHomeOrb");
        ASSERT_TRUE(
            test::spinUntil([&] { return engine.state().phase == ConnectionPhase::connected; }, 20000ms))
            << int(engine.state().phase) << " " << engine.state().advice.value_or("").toStdString();
    }
    const ServiceState serviceNamed(const QString& name) {
        const auto& profile = startup.scope().read(servicesControllerProvider).profile();
        for (const auto& s : profile ? profile->allServices() : QList<ServiceState>{})
            if (s.name == name)
                return s;
        return {};
    }

    QTemporaryDir dir;
    test::Child service;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    Startup startup;
    QQuickWindow* window = nullptr;
    Router* router = nullptr;
    QString hostFile;
};

TEST_F(AppFunctional, ADemoUserSignsInConnectsWalksEveryPageAndSignsOut) {
    const auto& session = startup.scope().read(sessionProvider);
    auto& engine = startup.scope().read(dnsEngineProvider);

    ASSERT_NO_FATAL_FAILURE(signInByPassword());
    ASSERT_TRUE(shown("deskHomeOrb"));

    // The orb connects: the adapters point at the forwarder, which answers over DoH.
    ASSERT_TRUE(test::spinUntil([&] { return engine.adopted(); }));
    ASSERT_TRUE(restored()) << "nothing changed before the connection";
    click("deskHomeOrb");
    ASSERT_TRUE(test::spinUntil([&] { return engine.state().phase == ConnectionPhase::connected; }, 20000ms))
        << int(engine.state().phase) << " " << engine.state().advice.value_or("").toStdString();
    EXPECT_TRUE(pointedAtUs());
    EXPECT_EQ(dig("demo.quelbor.test"), "192.0.2.10");

    // Every branch from the pane, then by Ctrl+1..5 at the digits' positions.
    const QStringList pages{"deskHomeOrb", "deskRoutePage", "deskServicesPage", "deskPlansPage",
                            "deskAccountPage"};
    for (int i = 0; i < 5; ++i) {
        click(QStringLiteral("navItem-%1").arg(i));
        EXPECT_TRUE(at(deskBranchPaths.at(std::size_t(i)))) << i;
        if (i != 1) { // the route branch's page names itself elsewhere
            EXPECT_TRUE(shown(pages[i])) << pages[i].toStdString();
        }
    }
    const QStringList digits{"۱", "۲", "۳", "۴", "۵"};
    for (int i = 4; i >= 0; --i) {
        ctrlKey(usage::digit1 + i, digits[i]);
        EXPECT_TRUE(at(deskBranchPaths.at(std::size_t(i)))) << i;
    }

    // Services: search, switch Steam off, give it an exit node.
    ctrlKey(usage::digit1 + 2, digits[2]);
    ASSERT_TRUE(at("/services"));
    ASSERT_TRUE(shown("serviceTile-1"));
    const ServiceState steam = serviceNamed("Steam");
    ASSERT_EQ(steam.id, 1);
    ASSERT_TRUE(steam.enabled);
    click("servicesSearch");
    keys("STEAM ");
    EXPECT_TRUE(test::spinUntil([&] { return find("serviceTile-2") == nullptr; })) << "only Steam matches";
    ASSERT_TRUE(find("serviceTile-1"));
    click("serviceTile-1");
    EXPECT_TRUE(test::spinUntil([&] { return !serviceNamed("Steam").enabled; }, 8000ms));
    click("serviceRouteChip");
    click("nodeOption-3");
    EXPECT_TRUE(test::spinUntil([&] { return serviceNamed("Steam").proxyNodeId == 3; }, 8000ms));

    // The plans page keeps its period across a branch change; a plan's button starts the checkout.
    ctrlKey(usage::digit1 + 3, digits[3]);
    ASSERT_TRUE(at("/subscription"));
    ASSERT_TRUE(shown("planBuy-0"));
    QQuickItem* period = shown("plansPeriod");
    ASSERT_TRUE(period);
    const int before = QQmlProperty::read(period, "selected").toInt();
    test::spinFor(400ms); // the page's entrance has settled
    const QPointF segment = period->mapToScene(
        QPointF(period->width() * (before == 0 ? 0.25 : 0.75), period->height() / 2)); // the other segment
    QTest::mouseClick(window, Qt::LeftButton, {}, segment.toPoint());
    EXPECT_TRUE(test::spinUntil([&] { return QQmlProperty::read(period, "selected").toInt() != before; }));

    // Back to the services: the search and its result are as the user left them.
    click("navItem-2");
    ASSERT_TRUE(at("/services"));
    ASSERT_TRUE(shown("servicesSearch"));
    EXPECT_EQ(QQmlProperty::read(find("servicesSearch"), "text").toString(), "STEAM ");
    EXPECT_FALSE(find("serviceTile-2"));
    click("navItem-3");
    ASSERT_TRUE(at("/subscription"));
    EXPECT_NE(QQmlProperty::read(shown("plansPeriod"), "selected").toInt(), before);

    click("planBuy-0");
    EXPECT_TRUE(test::spinUntil([&] {
        return router->location().startsWith("/subscription/checkout?plan=");
    })) << router->location().toStdString();
    EXPECT_TRUE(shown("payButton")) << "the checkout read its quote";

    // The account page: a sign-out whose device cleanup fails stops its spinner
    // and says so; the second one signs out and leaves the adapters as they were.
    ctrlKey(usage::digit1 + 4, digits[4]);
    ASSERT_TRUE(at("/account"));
    secure->setFailDeletes(true);
    click("accountSignOut");
    click("confirmButton");
    QQuickItem* signOut = find("accountSignOut");
    ASSERT_TRUE(signOut);
    EXPECT_TRUE(test::spinUntil(
        [&] {
            auto* error = find("accountSignOutError");
            return error && !QQmlProperty::read(error, "message").toString().isEmpty();
        },
        15000ms));
    EXPECT_FALSE(QQmlProperty::read(signOut, "busy").toBool());
    EXPECT_TRUE(session.signedIn());
    EXPECT_TRUE(restored()) << "the connection was ended before the failure";

    secure->setFailDeletes(false);
    click("accountSignOut");
    click("confirmButton");
    ASSERT_TRUE(test::spinUntil([&] { return !session.signedIn(); }, 15000ms));
    EXPECT_TRUE(at("/sign-in"));
    EXPECT_TRUE(restored());
    EXPECT_EQ(engine.state().phase, ConnectionPhase::off);
}

// Connected and resolving, home's network card, its checklist and the
// connection's notice read the same facts: the device's lookups reach the
// service, so the network is registered by them (its probe name goes where the
// adapters point) while the checklist ticks the first answer.
TEST_F(AppFunctional, ConnectedHomeSaysOnceThatLookupsReachTheService) {
    ASSERT_NO_FATAL_FAILURE(signInByPassword());
    ASSERT_NO_FATAL_FAILURE(connectByTheOrb());
    EXPECT_EQ(dig("demo.quelbor.test"), "192.0.2.10");
    ASSERT_TRUE(shown("homeNetworkCard"));
    const QString firstAnswer = QStringLiteral("اولین پاسخ");
    // The checklist reads the account again 6 s after the connection.
    ASSERT_TRUE(test::spinUntil([&] { return checklistStep(firstAnswer).value("done").toBool(); }, 30000ms))
        << checklistStep(firstAnswer).value("text").toString().toStdString();
    // The probe settles within its 12 s after the registrar's first 4 s.
    QQuickItem* pill = shown("networkPill");
    ASSERT_TRUE(pill);
    const QStringList settled{QStringLiteral("ثبت شده"), QStringLiteral("ثبت نشد")};
    ASSERT_TRUE(test::spinUntil(
        [&] { return settled.contains(QQmlProperty::read(pill, "label").toString()); }, 30000ms))
        << QQmlProperty::read(pill, "label").toString().toStdString();
    EXPECT_EQ(QQmlProperty::read(pill, "label").toString().toStdString(), "ثبت شده");
    EXPECT_FALSE(find("networkError")) << "no refusal under a ticked first answer";
    EXPECT_TRUE(checklistStep(firstAnswer).value("done").toBool());
    // Nor does the connection's notice say that Windows keeps its lookups from
    // us: its check asks where the adapters point too.
    const QString notAsking = tunnel_texts::windowsNotAskingNotice();
    EXPECT_NE(startup.scope().read(dnsEngineProvider).state().notice.value_or("").toStdString(),
              notAsking.toStdString());
}

// The demo account's figures, from the one place the development service
// takes them, as each screen that shows one says it: the wallet's balance and
// the movements that make it, the referral earnings, and the account's devices
// against its plan's limit on the devices page and the route page.
TEST_F(AppFunctional, EveryScreenTellsTheDemoAccountsOneStory) {
    const dev::DemoAccount& demo = dev::demoAccount();
    const qint64 rewardIrr = demo.earnedToman() * dev::DemoAccount::rialsPerToman;
    ASSERT_GT(rewardIrr, 0);
    ASSERT_NO_FATAL_FAILURE(signInByPassword());
    ASSERT_NO_FATAL_FAILURE(connectByTheOrb()); // this computer is one of the account's devices

    ctrlKey(usage::digit1 + 3, QStringLiteral("۴"));
    ASSERT_TRUE(at("/subscription"));
    click("plansWallet");
    ASSERT_TRUE(at("/subscription/wallet")) << router->location().toStdString();
    EXPECT_TRUE(showing(Money(demo.topUpIrr + rewardIrr).grouped())) << "the balance";
    EXPECT_TRUE(showing(Money(demo.topUpIrr).signedLabel())) << "the top-up";
    EXPECT_TRUE(showing(Money(rewardIrr).signedLabel())) << "the referral reward";
    EXPECT_FALSE(showing(QStringLiteral("هنوز تراکنشی نیست"), 0ms));

    ASSERT_NO_FATAL_FAILURE(openAccountTile("/account/referral"));
    EXPECT_TRUE(showing(Money(rewardIrr).label())) << "the earnings are the wallet's reward";

    const QString devices = toPersianDigits(QStringLiteral("%1 از %2").arg(1).arg(demo.deviceLimit));
    ASSERT_NO_FATAL_FAILURE(openAccountTile("/account/devices"));
    EXPECT_TRUE(showing(devices + QStringLiteral(" دستگاه"))) << devices.toStdString();
    click("navItem-1");
    ASSERT_TRUE(at("/route"));
    EXPECT_TRUE(showing(QStringLiteral("دستگاه‌ها ") + devices)) << devices.toStdString();
}

// A change of the theme while signed in leaves every page on the live account:
// news still reaches the pane's badge and the notifications page, and the
// account page still signs out.
TEST_F(AppFunctional, AfterAThemeChangeNewsStillArrivesAndTheAccountPageSignsOut) {
    const auto& session = startup.scope().read(sessionProvider);
    ASSERT_NO_FATAL_FAILURE(signInByPassword());
    ASSERT_TRUE(test::spinUntil([&] { return paneBadge() == 1; }, 8000ms)) << "the demo user's unread news";

    // Settings, from the pane's footer: the dark theme.
    click("navFooter-1");
    ASSERT_TRUE(at(settingsPath)) << router->location().toStdString();
    QQuickItem* dark = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            dark = findWhere([](QQuickItem* i) {
                return QQmlProperty::read(i, "semanticLabel").toString() == QStringLiteral("تاریک");
            });
            return dark != nullptr;
        },
        8000ms));
    clickItem(dark);
    ASSERT_TRUE(test::spinUntil(
        [&] { return startup.scope().read(preferencesProvider).state().themeMode == ThemeMode::dark; }));
    EXPECT_TRUE(startup.root()->dark());

    // New news at the service; the account page's refresh reads the count again.
    const QString title = QStringLiteral("هشدار مصرف حجم");
    test::await(startup.scope()
                    .read(apiClientProvider)
                    .post("/dev/notifications",
                          QJsonObject{{"phone", QString::fromLatin1(dev::DevService::demoPhone)},
                                      {"title", title},
                                      {"body", QStringLiteral("۸۰ درصد حجم ماهانه مصرف شد.")},
                                      {"type", "usage"}}));
    ctrlKey(usage::digit1 + 4, QStringLiteral("۵"));
    ASSERT_TRUE(at("/account"));
    click("pageRefresh");
    EXPECT_TRUE(test::spinUntil([&] { return paneBadge() == 2; }, 8000ms)) << paneBadge();

    // The notifications page shows it.
    QQuickItem* bell = findWhere([](QQuickItem* i) {
        return i->objectName().startsWith("accountTile-") &&
               QQmlProperty::read(i, "modelData").toMap().value("route") == "/account/notifications";
    });
    clickItem(bell);
    ASSERT_TRUE(at("/account/notifications"));
    EXPECT_TRUE(test::spinUntil(
        [&] {
            return findWhere(
                [&](QQuickItem* i) { return QQmlProperty::read(i, "text").toString() == title; });
        },
        8000ms))
        << "the new notification is listed";

    // Back to the account page, which signs out.
    ctrlKey(usage::digit1 + 4, QStringLiteral("۵"));
    ASSERT_TRUE(at("/account"));
    click("accountSignOut");
    click("confirmButton");
    ASSERT_TRUE(test::spinUntil([&] { return !session.signedIn(); }, 15000ms));
    EXPECT_TRUE(at("/sign-in"));
    EXPECT_EQ(paneBadge(), -1) << "the pane is gone with the session";
}

// Signed out while connected with the consent prompt declined: Windows still
// points at this computer, so the sign-in page says why and offers the one
// press that puts its DNS back; pressed (and allowed), the adapters are as
// they were and the notice is gone.
TEST_F(AppFunctional, ASignOutWhoseRestoreWasDeclinedOffersItOnTheSignInPage) {
    const auto& session = startup.scope().read(sessionProvider);
    ASSERT_NO_FATAL_FAILURE(signInByPassword());
    ASSERT_NO_FATAL_FAILURE(connectByTheOrb());
    ASSERT_TRUE(pointedAtUs());
    const auto promptSays = [&](bool yes) {
        SimulatedHostTable t = SimulatedWindowsHost::readFile(hostFile);
        t.acceptsPrompt = yes;
        SimulatedWindowsHost::writeFile(hostFile, t);
    };
    promptSays(false);
    ctrlKey(usage::digit1 + 4, QStringLiteral("۵"));
    ASSERT_TRUE(at("/account"));
    click("accountSignOut");
    click("confirmButton");
    ASSERT_TRUE(test::spinUntil([&] { return !session.signedIn(); }, 15000ms));
    ASSERT_TRUE(at("/sign-in"));
    QQuickItem* notice = shown("heldNotice");
    ASSERT_TRUE(notice) << "no notice on the sign-in page";
    EXPECT_EQ(QQmlProperty::read(notice, "message").toString(), tunnel_texts::restoreDeclinedNotice());
    EXPECT_TRUE(pointedAtUs());

    promptSays(true);
    click("restoreDnsButton");
    EXPECT_TRUE(test::spinUntil([&] { return restored(); }, 15000ms));
    EXPECT_TRUE(test::spinUntil([&] { return find("heldNotice") == nullptr; }, 5000ms))
        << "the notice stays after the restore";
    EXPECT_TRUE(at("/sign-in"));
}

} // namespace
} // namespace quelbor
