// The account's DNS settings against the development service over real HTTP:
// the services write chain and its locks, the filters, the query log, the
// devices, the console check, the address registrar (its challenge lookup sent
// to the device's own DoH address) and what goes at sign-out.
#include "app/core/app_bootstrap.h"
#include "app/core/shared_preferences.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/consoles/consoles_screen_model.h"
#include "app/features/devices/devices_controller.h"
#include "app/features/identity/ip_registrar.h"
#include "app/features/logs/query_logs.h"
#include "app/features/services/filters_controller.h"
#include "app/features/services/services_controller.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "tools/devservice/dev_service.h"

#include "tests/support/qt_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

// A DNS query for one name (type A), as the forwarder would send it.
QByteArray query(const QString& name) {
    QByteArray q("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    for (const auto& label : name.split('.')) {
        q.append(static_cast<char>(label.size()));
        q.append(label.toLatin1());
    }
    q.append("\x00\x00\x01\x00\x01", 5);
    return q;
}

// Starts a write without waiting for it.
std::shared_ptr<test::TaskProbe<bool>> start(QCoro::Task<> task) {
    return test::startTask([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

class AccountDns : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        scope.overrideWithValue(tokenStoreProvider, tokens);
        scope.overrideWithValue(sessionSignalProvider, signal);
        ApiClientSettings settings;
        settings.baseUrl = service.baseUrl();
        api = ApiClient::create(
            "1.0.0+1", "direct", [this] { signal->reportSessionLost(); }, tokens, settings);
        scope.overrideWithValue(apiClientProvider, api);
        scope.overrideWithValue(bootstrapProvider,
                                std::make_shared<AppBootstrap>(AppBootstrap{SharedPreferences::inMemory(),
                                                                            tokens, api, store, "1.0.0+1"}));
        signIn();
    }

    void signIn() {
        const QJsonObject body{{"phone", "09123456789"}, {"password", "demo1234"}};
        const auto pair = TokenPair::fromJson(test::await(api->post("/api/user/auth/login", body)));
        ASSERT_TRUE(pair);
        test::await(scope.read(sessionProvider).acceptTokens(*pair));
    }
    // The plan and the network as the service sees them; gives the writes it received.
    QStringList dev(const QJsonObject& settings) {
        QStringList writes;
        for (const auto& w : test::await(api->post("/dev/account", settings)).value("writes").toArray())
            writes << w.toString();
        return writes;
    }
    // This computer's device and its DoH address.
    QString enrolledDohUrl() {
        DeviceRepository devices(api);
        const Device d = test::await(devices.registerDevice(
            "1.0.0+1", {"رایانهٔ آزمایشی", "windows", "test", "0123456789abcdef0123456789abcdef"}));
        return *d.dohUrl;
    }
    // One query over the device's DoH address, as our forwarder sends it.
    QCoro::Task<> dohLookup(QString url, QString name) {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/dns-message");
        QNetworkReply* reply = net.post(request, query(name));
        test::spinUntil([reply] { return reply->isFinished(); }, 5s);
        reply->deleteLater();
        co_return;
    }
    ServiceState service_(const ServicesController& c, const QString& name) {
        for (const auto& s : c.profile()->allServices())
            if (s.name == name)
                return s;
        ADD_FAILURE() << "no service " << name.toStdString();
        return {};
    }

    dev::DevService service{dev::DevService::Options{}};
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<TokenStore> tokens = std::make_shared<TokenStore>(store);
    std::shared_ptr<SessionSignal> signal = std::make_shared<SessionSignal>();
    ProviderScope scope;
    std::shared_ptr<ApiClient> api;
    QNetworkAccessManager net;
};

TEST_F(AccountDns, TwoQuickSwitchesAreSentInOrderEachWaitingForTheOneBefore) {
    auto& c = scope.read(servicesControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return c.profile().has_value(); }));
    const ServiceState steam = service_(c, "Steam"), github = service_(c, "GitHub");

    auto first = start(c.setEnabled(steam, false));
    auto second = start(c.setEnabled(github, false));
    EXPECT_TRUE(c.isBusy(steam.id));
    EXPECT_FALSE(c.isBusy(github.id)) << "a queued write is not marked busy";
    EXPECT_FALSE(c.profile()->serviceById(steam.id)->enabled == false) << "no optimistic change";
    ASSERT_TRUE(test::spinUntil([&] { return first->done && second->done; }));
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->error);
    EXPECT_FALSE(c.isBusy(steam.id) || c.isBusy(github.id));

    const QStringList writes = dev({});
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[0],
              QString("services:{\"changes\":[{\"enabled\":false,\"service_id\":%1}]}").arg(steam.id));
    EXPECT_EQ(writes[1],
              QString("services:{\"changes\":[{\"enabled\":false,\"service_id\":%1}]}").arg(github.id));
    EXPECT_FALSE(c.profile()->serviceById(steam.id)->enabled);
    EXPECT_FALSE(c.profile()->serviceById(github.id)->enabled);
    EXPECT_EQ(c.profile()->controlledCount, 2) << "the count comes from the service's answer";
}

TEST_F(AccountDns, AFailedWriteLeavesTheProfileAndReleasesTheChain) {
    auto& c = scope.read(servicesControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return c.profile().has_value(); }));
    const ProfileState before = *c.profile();
    const ServiceState steam = service_(c, "Steam");
    dev({{"fail_next_writes", 1}});

    auto failing = start(c.setEnabled(steam, false));
    auto next = start(c.setNode(steam, 3));
    ASSERT_TRUE(test::spinUntil([&] { return failing->done && next->done; }));
    ASSERT_TRUE(failing->error);
    try {
        std::rethrow_exception(failing->error);
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), "ذخیرهٔ تغییر انجام نشد.");
    }
    EXPECT_FALSE(next->error) << "a failed write never blocks the one behind it";
    EXPECT_TRUE(c.profile()->serviceById(steam.id)->enabled) << "the switch shows what the service has";
    EXPECT_EQ(c.profile()->serviceById(steam.id)->proxyNodeId, 3);
    EXPECT_NE(*c.profile(), before);
    EXPECT_EQ(c.tile(steam.id).value("chipLabel").toString(), "آمستردام");
    EXPECT_TRUE(c.tile(steam.id).value("chipChosen").toBool());

    test::await(c.setNode(*c.profile()->serviceById(steam.id), std::nullopt));
    EXPECT_EQ(dev({}).last(),
              QString("services:{\"changes\":[{\"clear_node\":true,\"service_id\":%1}]}").arg(steam.id));
}

TEST_F(AccountDns, ThePlanLocksServicesAndTheServiceAgrees) {
    auto& c = scope.read(servicesControllerProvider);
    dev({{"max_controllable_services", 0}, {"plan_name", ""}});
    test::await(c.refresh());
    const ServiceState riot = service_(c, "Riot Games"), steam = service_(c, "Steam");
    EXPECT_EQ(c.lockFor(riot), std::optional<ServiceLock>(PremiumLock{}));
    EXPECT_EQ(c.lockFor(steam), std::optional<ServiceLock>(FreeTierLock{}));
    EXPECT_EQ(c.tile(riot.id).value("tap").toString(), "premium");
    EXPECT_EQ(c.tile(riot.id).value("status").toString(), "نیازمند اشتراک");
    EXPECT_EQ(c.tile(steam.id).value("indicator").toString(), "dot");
    EXPECT_EQ(c.banner().value("title").toString(), "سرویس‌های رایگان روشن است");
    EXPECT_TRUE(c.premiumNotice(riot.id).value("body").toString().startsWith("روی پلن رایگان "));

    dev({{"max_controllable_services", 2}, {"may_choose_node", false}, {"plan_name", "پایه"}});
    test::await(c.refresh());
    test::await(c.setEnabled(service_(c, "Steam"), false));
    test::await(c.setEnabled(service_(c, "GitHub"), false));
    EXPECT_EQ(c.lockFor(service_(c, "Spotify")), std::optional<ServiceLock>(AllowanceSpentLock{2}));
    EXPECT_EQ(c.lockFor(service_(c, "Steam")), std::nullopt)
        << "a changed service can go back to its default";
    EXPECT_EQ(c.nodeLock(), std::optional<ServiceLock>(NodeChoiceLock{}));
    EXPECT_EQ(c.banner().value("body").toString(), "سقف ۲ سرویس پر شده. برای تنظیم سرویس تازه، یکی از "
                                                   "سرویس‌های تغییریافته را به "
                                                   "حالت "
                                                   "پیش‌فرض "
                                                   "برگردانید.");
    EXPECT_TRUE(
        c.tile(service_(c, "Spotify").id).value("accessibleName").toString().contains("سقف پلن شما 2 سرویس"));
    // The service refuses what the lock forbids, and the profile stays.
    EXPECT_THROW(test::await(c.setEnabled(service_(c, "Spotify"), false)), ApiException);
    EXPECT_TRUE(service_(c, "Spotify").enabled);
}

TEST_F(AccountDns, FiltersSendTheWholeListAndAQueuedChangeKeepsTheEarlierOne) {
    auto& f = scope.read(filtersControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return f.state().has_value(); }));
    const auto filter = [&](const QString& key) {
        for (const auto& x : f.state()->filters)
            if (x.category == key)
                return x;
        return ContentFilter{};
    };
    auto a = start(f.setCategory(filter("adult"), true));
    auto b = start(f.setCategory(filter("gambling"), true));
    EXPECT_TRUE(f.isBusy("adult"));
    EXPECT_FALSE(f.isBusy("gambling"));
    ASSERT_TRUE(test::spinUntil([&] { return a->done && b->done; }));
    EXPECT_EQ(f.state()->enabledCategories(), (QStringList{"adult", "gambling"}));
    test::await(f.setCategory(filter("adult"), false));
    test::await(f.setSafeSearch(true));
    const QStringList writes = dev({});
    EXPECT_EQ(writes,
              (QStringList{"filters:{\"categories\":[\"adult\"]}",
                           "filters:{\"categories\":[\"adult\",\"gambling\"]}",
                           "filters:{\"categories\":[\"gambling\"]}", "filters:{\"safe_search\":true}"}));
    EXPECT_EQ(f.rows()[1].toMap().value("subtitle").toString(),
              "سایت‌های شرط‌بندی · ۳۱۰ دامنه");
    EXPECT_EQ(f.rows()[2].toMap().value("lockNote").toString(), "فهرست این دسته هنوز منتشر نشده است.");

    dev({{"filters_allowed", false}, {"plan_name", ""}});
    test::await(f.refresh());
    EXPECT_EQ(f.lockFor(filter("social")), "فیلتر محتوا در پلن فعلی شما نیست.");
    EXPECT_EQ(f.lockFor(filter("gambling")), std::nullopt) << "an active filter can always be switched off";
    EXPECT_EQ(f.safeSearchLock(), std::nullopt) << "safe search is on";
    test::await(f.setSafeSearch(false));
    EXPECT_EQ(f.safeSearchLock(), "جست‌وجوی ایمن در پلن فعلی شما نیست.");
}

TEST_F(AccountDns, TheQueryLogSwitchesListsWhatTheResolverAnsweredAndClears) {
    const QString doh = enrolledDohUrl();
    auto& logs = scope.read(queryLogsProvider);
    ASSERT_TRUE(test::spinUntil([&] { return logs.logs().has_value(); }));
    EXPECT_FALSE(logs.logs()->settings.enabled);
    EXPECT_FALSE(logs.view().value("showRows").toBool());

    test::await(logs.setEnabled(true));
    EXPECT_FALSE(logs.busy());
    EXPECT_TRUE(logs.logs()->settings.enabled);
    EXPECT_TRUE(logs.view().value("showEmpty").toBool());
    test::await(dohLookup(doh, "demo.quelbor.test"));
    test::await(dohLookup(doh, "nothing.example"));
    test::await(logs.refresh());
    ASSERT_EQ(logs.logs()->rows.size(), 2);
    EXPECT_EQ(logs.logs()->rows[0].domain, "nothing.example");
    const QVariantList rows = logs.view().value("rows").toList();
    EXPECT_TRUE(rows[0].toMap().value("line").toString().startsWith("مستقیم · "));
    EXPECT_TRUE(rows[1].toMap().value("line").toString().startsWith("از مسیر کلبور · "));
    EXPECT_EQ(rows[1].toMap().value("time").toString(), "۳ms");
    EXPECT_EQ(logs.view().value("storedText").toString(), "۲ مورد ذخیره شده");
    EXPECT_EQ(logs.clearQuestion(),
              "همهٔ ۲ مورد ذخیره‌شده حذف می‌شود و برگشتنی نیست.");

    test::await(logs.clear());
    EXPECT_EQ(logs.logs()->settings.storedRows, 0);
    EXPECT_TRUE(logs.logs()->rows.isEmpty());

    dev({{"logs_allowed", false}});
    test::await(logs.setEnabled(false));
    EXPECT_THROW(test::await(logs.setEnabled(true)), ApiException);
    EXPECT_FALSE(logs.busy());
    EXPECT_EQ(logs.view().value("lockNote").toString(),
              "تاریخچهٔ درخواست‌ها در پلن حرفه‌ای شما نیست.");
}

// The demo account tells one story: its first answer is served once its
// resolver answered a lookup, it is paid only once billing holds a paid plan,
// and its news and route status do not say otherwise.
TEST_F(AccountDns, TheDemoAccountsActivationFollowsItsLookupsAndItsPlan) {
    const auto activation = [&] { return test::await(api->get("/api/user/activation")); };
    QJsonObject a = activation();
    EXPECT_FALSE(a.value("ever_served").toBool());
    EXPECT_FALSE(a.value("is_paid").toBool());
    EXPECT_TRUE(test::await(api->get("/api/billing/subscription")).value("subscription").isNull());
    for (const auto& n : test::await(api->get("/api/user/notifications")).value("items").toArray())
        EXPECT_FALSE(n.toObject().value("body").toString().contains(QStringLiteral("اشتراک")))
            << n.toObject().value("body").toString().toStdString();
    EXPECT_GT(test::await(api->get("/api/kestrivon/status")).value("rate_kbps").toInteger(), 0);

    test::await(dohLookup(enrolledDohUrl(), "demo.quelbor.test"));
    a = activation();
    EXPECT_TRUE(a.value("ever_served").toBool());
    EXPECT_FALSE(a.value("is_paid").toBool());

    auto& billing = scope.read(billing::billingRepositoryProvider);
    for (const char* gift : {"GIFT-1000-2000-3000", "GIFT-5000-6000-7000"})
        test::await(billing.redeemGift(QString::fromLatin1(gift)));
    const auto invoice = test::await(billing.createInvoice(std::nullopt, billing::BillingPeriod::monthly, 2));
    test::await(billing.payFromWallet(invoice.id));
    a = activation();
    EXPECT_TRUE(a.value("is_paid").toBool());
    EXPECT_EQ(a.value("plan_name").toString(), QStringLiteral("حرفه\u200cای"));
}

TEST_F(AccountDns, DevicesAreRenamedReissuedAndRevokedAndTheAddressStaysMasked) {
    const QString doh = enrolledDohUrl();
    auto& c = scope.read(devicesControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return c.roster().has_value(); }));
    const Device d = c.roster()->items.first();
    const QVariantMap card = c.view().value("devices").toList().first().toMap();
    EXPECT_EQ(card.value("masked").toString(), "127.0.0.1/" + *d.tokenPrefix + "…");
    EXPECT_FALSE(QString::fromUtf8(QJsonDocument::fromVariant(c.view()).toJson()).contains(doh))
        << "the whole address is not in what the view holds";
    EXPECT_EQ(c.revealAddress(d.id), doh);
    EXPECT_EQ(c.view().value("allowance").toMap().value("title").toString(), "۱ از ۲ دستگاه");

    test::await(c.rename(d.id, "لپ‌تاپ کار"));
    EXPECT_EQ(c.roster()->items.first().label, "لپ‌تاپ کار");
    test::await(c.rotate(d.id));
    EXPECT_NE(c.revealAddress(d.id), doh);
    EXPECT_THROW(test::await(c.rename(d.id, "")), ApiException);
    test::await(c.revoke(d.id));
    EXPECT_TRUE(c.view().value("empty").toBool());
    EXPECT_THROW(test::await(c.revoke(d.id)), ApiException);
}

IpRegistrarOptions quickRegistrar() {
    IpRegistrarOptions o;
    o.attemptDelay = 50ms;
    o.probeWindow = 3s;
    o.pollInterval = 100ms;
    return o;
}

TEST_F(AccountDns, TheRegistrarProvesTheAddressOverTheDevicesResolverAndRemembersRefusals) {
    const QString doh = enrolledDohUrl();
    bool lookupsReachResolver = true;
    auto repo = std::make_shared<IdentityRepository>(api, [&](QString host) -> QCoro::Task<> {
        if (lookupsReachResolver)
            co_await dohLookup(doh, host);
    });
    ConnectionPhase phase = ConnectionPhase::connected;
    IpRegistrar registrar(
        repo, [] { return true; }, [&] { return phase; }, quickRegistrar());

    // A lookup that never reaches the service times out and is refused, and remembered.
    lookupsReachResolver = false;
    registrar.onEngineChanged(ConnectionPhase::starting, ConnectionPhase::connected);
    ASSERT_TRUE(test::spinUntil([&] { return registrar.state().phase == RegistrarPhase::refused; }, 8s));
    EXPECT_EQ(registrar.state().message, ipRegistrarTexts().probeTimedOut);
    EXPECT_FALSE(registrar.busy());
    lookupsReachResolver = true;
    registrar.onNetworkChanged();
    EXPECT_FALSE(registrar.hasStatus());
    ASSERT_TRUE(test::spinUntil([&] { return registrar.state().phase == RegistrarPhase::refused; }));
    EXPECT_EQ(registrar.state().message, ipRegistrarTexts().probeTimedOut) << "replayed, no new probe";

    test::await(registrar.registerNow());
    EXPECT_EQ(registrar.state().phase, RegistrarPhase::registered);
    ASSERT_TRUE(registrar.state().status);
    EXPECT_TRUE(registrar.state().status->currentIpRegistered);
    EXPECT_EQ(registrar.currentView().value("headline").toString(), "این شبکه ثبت شده است");
    EXPECT_EQ(registrar.countText(), "۱ از ۲");
    EXPECT_FALSE(registrar.currentView().value("registerable").toBool());

    // The console check now watches the registered address and sees its queries.
    ConsolesScreenModel consoles;
    auto shared = std::shared_ptr<IpRegistrar>(&registrar, [](IpRegistrar*) {});
    consoles.attach(
        std::make_shared<ConsoleRepository>(api), shared, [] { return true; }, 100ms);
    consoles.start();
    ASSERT_TRUE(test::spinUntil([&] { return consoles.lastCheck().has_value(); }));
    EXPECT_EQ(consoles.lastCheck()->state, ConsoleCheckState::serving);
    EXPECT_EQ(consoles.lastCheck()->watching, QStringList{"127.0.0.1"});
    EXPECT_GE(consoles.lastCheck()->queries, 1);
    EXPECT_TRUE(consoles.view().value("address").toMap().value("registered").toBool());
    EXPECT_EQ(consoles.view().value("primary").toString(), "198.51.100.53");
    consoles.select("tv");
    EXPECT_FALSE(consoles.view().value("acceptsSecondary").toBool());
    const int checks = consoles.checksStarted();
    test::spinFor(350ms);
    EXPECT_GE(consoles.checksStarted(), checks + 2) << "the check repeats while in the foreground";

    // Removing it shows the network unregistered again.
    const auto id = registrar.state().status->ips.first().id;
    test::await(repo->remove(id));
    test::await(registrar.refreshStatus());
    EXPECT_EQ(registrar.state().phase, RegistrarPhase::idle);
    EXPECT_EQ(registrar.currentView().value("headline").toString(), "این شبکه ثبت نشده");
}

TEST_F(AccountDns, ABlockedAddressAndAFullPlanGiveTheirTextsWithoutAProbe) {
    auto repo = std::make_shared<IdentityRepository>(api, [](QString) -> QCoro::Task<> { co_return; });
    IpRegistrar registrar(
        repo, [] { return true; }, [] { return ConnectionPhase::connected; }, quickRegistrar());

    dev({{"blocked", true}, {"block_reason", "datacenter"}, {"warning", "این آدرس مال یک مرکز داده است."}});
    test::await(registrar.registerNow());
    EXPECT_EQ(registrar.state().phase, RegistrarPhase::idle);
    EXPECT_EQ(registrar.state().message, "این آدرس مال یک مرکز داده است.");
    EXPECT_EQ(registrar.state().status->currentIpBlockReason, IpBlockReason::datacenter);
    EXPECT_EQ(registrar.currentView().value("headline").toString(), "این شبکه قابل ثبت نیست");

    dev({{"blocked", false}, {"block_reason", ""}, {"warning", ""}, {"max_ips", 0}});
    test::await(registrar.registerNow());
    EXPECT_EQ(registrar.state().phase, RegistrarPhase::idle);
    EXPECT_EQ(registrar.state().message, ipRegistrarTexts().capReached);
    EXPECT_EQ(registrar.currentView().value("headline").toString(), "سقف شبکه‌ها پر است");
    EXPECT_TRUE(registrar.capReachedFlag());

    // Dual stack: the consoles screen counts the home as registered, but the
    // address the service saw is not, so the registrar still proves it (here
    // the lookup reaches no resolver: the probe is refused).
    dev({{"max_ips", 2}, {"dual_stack", true}});
    const int probes = service.hits("/api/identity/probe/start");
    test::await(registrar.registerNow());
    EXPECT_EQ(service.hits("/api/identity/probe/start"), probes + 1);
    EXPECT_EQ(registrar.state().phase, RegistrarPhase::refused);
    EXPECT_EQ(registrar.currentView().value("headline").toString(), "این شبکه ثبت نشده");
    EXPECT_TRUE(registrar.homeRegistered());
}

TEST_F(AccountDns, SignOutDropsTheAccountsDataAndSignInReadsItAgain) {
    auto& services = scope.read(servicesControllerProvider);
    auto& logs = scope.read(queryLogsProvider);
    auto& registrar = scope.read(ipRegistrarProvider);
    test::await(registrar.refreshStatus());
    ASSERT_TRUE(test::spinUntil([&] { return services.profile() && logs.logs() && registrar.hasStatus(); }));

    test::await(scope.read(sessionProvider).forget());
    EXPECT_FALSE(services.profile());
    EXPECT_TRUE(services.value().isLoading());
    EXPECT_FALSE(logs.logs());
    EXPECT_FALSE(registrar.hasStatus());

    signIn();
    services.ensureLoaded();
    ASSERT_TRUE(test::spinUntil([&] { return services.profile().has_value(); }));
}

} // namespace
} // namespace quelbor
