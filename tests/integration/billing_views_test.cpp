// The payment flow as a user drives its views: the real checkout page, top-up
// sheet and tracker loaded from QML over the development service in process
// (HTTPS with its throwaway CA), with clicks and keys on the window. A sheet
// that goes away without finishing (closed while its start runs, or its page
// destroyed by a branch switch) ends the flow: the pay button is usable again
// and nothing keeps polling.
#include "app/core/router.h"
#include "app/features/billing/billing_hub.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/subscription_controller.h"
#include "app/net/api_exception.h"
#include "app/platform/app_lifecycle.h"
#include "app/platform/clipboard.h"
#include "app/platform/url_opener.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"
#include "tests/support/desk_frame_host.h"
#include "tests/support/dev_service_tls.h"
#include "tests/support/qt_test.h"
#include "tools/devservice/dev_service.h"

#include <QAccessible>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace quelbor::billing {
namespace {

using namespace std::chrono_literals;

// The browser: `onOpen` runs while the sheet's start waits for it.
class ScriptedOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        if (onOpen)
            onOpen();
        return succeeds;
    }
    QList<QUrl> opened;
    std::function<void()> onOpen;
    bool succeeds = true;
};

class BillingViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(ca.make()); }
    static void TearDownTestSuite() { ca.drop(); }

    void SetUp() override {
        service = std::make_unique<dev::DevService>(ca.options());
        ASSERT_TRUE(service->start());
        scope = test::appScope(SharedPreferences::inMemory(), service->baseUrl(), QJsonObject{});
        ApiClientSettings settings;
        settings.baseUrl = service->baseUrl();
        settings.extraTrust = ca.trust();
        scope->overrideWithValue(
            apiClientProvider,
            ApiClient::create("1.0.0+1", "direct", {}, scope->get(tokenStoreProvider), settings));
        scope->overrideWithValue<UrlOpener>(urlOpenerProvider, opener);
        scope->overrideWithValue<Clipboard>(clipboardProvider, std::make_shared<RecordingClipboard>());
        scope->overrideWithValue(appLifecycleProvider, lifecycle);
        const QJsonObject answer =
            test::await(scope->read(apiClientProvider)
                            .post("/api/user/auth/login",
                                  QJsonObject{{"phone", "09123456789"}, {"password", "demo1234"}}));
        test::await(scope->read(sessionProvider).acceptTokens(*TokenPair::fromJson(answer)));

        engine = std::make_unique<QQmlEngine>();
        attachScope(*engine, *scope);
        kit::installKit(*engine);
        QuelborApp::registerQmlTypes();
        window = std::make_unique<QQuickWindow>();
        kit::mirrorWindow(*engine, *window);
        window->resize(560, 920);
        window->show();
        window->requestActivate(); // Esc reaches a sheet of the active window
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override {
        page.reset();
        window.reset();
        engine.reset();
    }

    // The checkout page of the yearly Pro plan, which the demo wallet cannot pay.
    void openCheckout() {
        ASSERT_NO_FATAL_FAILURE(
            openScreen("CheckoutScreen { anchors.fill: parent; planId: 2; period: \"yearly\" }"));
        controller = scope->read(billingHubProvider).checkout(2, "yearly");
        ASSERT_TRUE(controller);
    }

    // The compact subscription page.
    void openSubscription() {
        ASSERT_NO_FATAL_FAILURE(openScreen("SubscriptionScreen { anchors.fill: parent }"));
    }

    // A screen of the application's module in a snack host, filling the window.
    void openScreen(const char* screen) {
        QQmlComponent component(engine.get());
        component.setData(
            QByteArray(
                "import QtQuick\nimport Quelbor.Kit\nimport Quelbor.App\n"
                "QSnackHost { LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n") +
                screen + " }\n",
            QUrl("qrc:/test/screen.qml"));
        page.reset(component.create());
        auto* item = qobject_cast<QQuickItem*>(page.get());
        ASSERT_TRUE(item) << component.errorString().toStdString();
        item->setParentItem(window->contentItem());
        item->setSize(window->size());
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
        test::spinUntil([&] { return (hit = find(name)) != nullptr && hit->isEnabled(); }, 8000ms);
        return hit;
    }
    void click(const QString& name) {
        QQuickItem* item = shown(name);
        ASSERT_TRUE(item) << "not shown: " << name.toStdString();
        test::spinFor(300ms); // entrances settle
        clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    }
    void clickAt(QPointF point) {
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, point.toPoint());
        test::spinFor(50ms);
    }
    // The pay button, then the top-up sheet's start.
    void payAndStart() {
        click("payButton");
        ASSERT_TRUE(test::spinUntil([&] { return controller->flow()->topup() != nullptr; }));
        ASSERT_TRUE(controller->busy());
        click("startButton");
    }
    bool payButtonUsable() {
        return test::spinUntil([&] {
            QQuickItem* pay = find("payButton");
            return !controller->busy() && !controller->flow()->topup() && !controller->flow()->tracker() &&
                   pay && pay->isEnabled();
        });
    }

    static test::DevServiceTls ca;
    std::unique_ptr<dev::DevService> service;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<ScriptedOpener> opener = std::make_shared<ScriptedOpener>();
    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> page;
    CheckoutController* controller = nullptr;
};
test::DevServiceTls BillingViews::ca;

struct CloseCase {
    const char* name;
    std::function<void(BillingViews&)> close;
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class SheetClosedWhileStarting : public BillingViews, public ::testing::WithParamInterface<CloseCase> {
public:
    void escape() { QTest::keyClick(window.get(), Qt::Key_Escape); }
    void clickOutside() { clickAt(QPointF(window->width() / 2.0, 10)); }
};

TEST_P(SheetClosedWhileStarting, EndsTheFlowAndFreesThePayButton) {
    openCheckout();
    // No browser, and the user closes the sheet while its start waits for it.
    opener->succeeds = false;
    opener->onOpen = [this] {
        GetParam().close(*this);
        test::spinUntil([&] { return find("startButton") == nullptr; }, 3000ms);
    };
    payAndStart();
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_TRUE(payButtonUsable());
    EXPECT_EQ(find("startButton"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Billing, SheetClosedWhileStarting,
    ::testing::Values(
        CloseCase{"escape", [](BillingViews& t) { static_cast<SheetClosedWhileStarting&>(t).escape(); }},
        CloseCase{"clickOutside",
                  [](BillingViews& t) { static_cast<SheetClosedWhileStarting&>(t).clickOutside(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillingViews, ThePageGoingWhileTheSheetIsOpenEndsTheFlow) {
    openCheckout();
    click("payButton");
    ASSERT_TRUE(shown("startButton"));
    page.reset(); // a branch switch destroys the page
    EXPECT_TRUE(test::spinUntil([&] { return !controller->busy() && !controller->flow()->topup(); }));

    openCheckout(); // back again: the pay button works
    click("payButton");
    EXPECT_TRUE(shown("startButton"));
}

TEST_F(BillingViews, ThePageGoingWhileTheTrackerIsOpenStopsItsPolling) {
    openCheckout();
    payAndStart();
    ASSERT_TRUE(shown("trackerClose"));
    ASSERT_EQ(opener->opened.size(), 1);
    const QString status =
        QStringLiteral("/api/billing/payments/%1/status").arg(opener->opened[0].path().section('/', -1));
    ASSERT_TRUE(test::spinUntil([&] { return service->hits(status) >= 1; }));

    page.reset();
    EXPECT_TRUE(test::spinUntil([&] { return !controller->busy() && !controller->flow()->tracker(); }));
    const int polls = service->hits(status);
    emit lifecycle->resumed(); // a live tracker polls on every return to the foreground
    test::spinFor(300ms);
    EXPECT_EQ(service->hits(status), polls);
}

// An auto-renew change the service declines, refuses, or answers unreadably:
// the page tells why, and the switch shows what the service holds (off).
struct RenewCase {
    const char* answer;
    QString told;
    friend void PrintTo(const RenewCase& c, std::ostream* os) { *os << c.answer; }
};

class AutoRenewNotChanged : public BillingViews, public ::testing::WithParamInterface<RenewCase> {};

TEST_P(AutoRenewNotChanged, TellsWhyAndTheSwitchShowsTheServicesValue) {
    auto& repo = scope->read(billingRepositoryProvider);
    test::await(repo.redeemGift("GIFT-5000-6000-7000")); // enough for a month of Pro
    const Invoice invoice = test::await(repo.createInvoice(std::nullopt, BillingPeriod::monthly, 2));
    test::await(repo.payFromWallet(invoice.id));
    test::await(scope->read(apiClientProvider)
                    .post("/dev/billing/auto-renew", QJsonObject{{"answer", QString(GetParam().answer)}}));
    openSubscription();
    auto& sub = scope->read(subscriptionControllerProvider);
    QQuickItem* toggle = shown("autoRenewSwitch");
    ASSERT_TRUE(toggle);
    ASSERT_FALSE(toggle->property("checked").toBool());
    const int reads = service->hits("/api/billing/subscription");
    click("autoRenewSwitch");
    ASSERT_TRUE(test::spinUntil([&] {
        return service->hits("/api/billing/subscription") > reads && !sub.autoRenewBusy();
    })) << "the subscription is read again after the change";
    toggle = shown("autoRenewSwitch");
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->property("checked").toBool());
    QQuickItem* text = nullptr;
    EXPECT_TRUE(test::spinUntil([&] { return (text = find("snackText")) != nullptr; }));
    if (text) {
        EXPECT_EQ(text->property("text").toString(), GetParam().told);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Billing, AutoRenewNotChanged,
    ::testing::Values(RenewCase{"decline", QStringLiteral("تمدید خودکار در حال حاضر در دسترس نیست.")},
                      RenewCase{"refuse", QStringLiteral("تمدید خودکار برای این اشتراک ممکن نیست.")},
                      RenewCase{"garble", QStringLiteral("پاسخ سرور قابل خواندن نبود.")}),
    [](const auto& info) { return std::string(info.param.answer); });

// Figures typed on a Latin keyboard show in Persian digits, as the preset does.
// A subscriber's auto-renew switch on the desktop plans page is named for a
// screen reader.
TEST_F(BillingViews, TheDesktopAutoRenewSwitchIsNamed) {
    auto& repo = scope->read(billingRepositoryProvider);
    test::await(repo.redeemGift("GIFT-5000-6000-7000")); // enough for a month of Pro
    const Invoice invoice = test::await(repo.createInvoice(std::nullopt, BillingPeriod::monthly, 2));
    test::await(repo.payFromWallet(invoice.id));
    ASSERT_NO_FATAL_FAILURE(openScreen("DeskPlansPage { anchors.fill: parent }"));
    QQuickItem* toggle = shown("plansAutoRenewSwitch");
    ASSERT_TRUE(toggle);
    QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(ai);
    EXPECT_EQ(ai->role(), QAccessible::CheckBox);
    EXPECT_EQ(ai->text(QAccessible::Name), QStringLiteral("تمدید خودکار"));
}

// A refused gift code stays in the open dialog with the service's word under
// it; a good one closes the dialog.
TEST_F(BillingViews, ARefusedGiftCodeStaysInTheDialog) {
    ASSERT_NO_FATAL_FAILURE(openScreen("WalletScreen { anchors.fill: parent }"));
    click("giftButton");
    QQuickItem* field = shown("giftCode");
    ASSERT_TRUE(field);
    test::spinFor(300ms);
    const auto type = [&](const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(window.get(), Qt::Key_Return);
    };
    type("NOPE-0000");
    ASSERT_TRUE(test::spinUntil([&] { return !field->property("error").toString().isEmpty(); }, 8000ms));
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->property("text").toString(), "NOPE-0000");
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    type("GIFT-5000-6000-7000");
    EXPECT_TRUE(test::spinUntil([&] { return find("giftCode") == nullptr; }, 8000ms));
}

TEST_F(BillingViews, TheTopUpAmountShowsPersianDigits) {
    openCheckout();
    click("payButton");
    QQuickItem* field = shown("amountField");
    ASSERT_TRUE(field);
    const auto latin = [](const QString& t) {
        return std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c >= '0' && c <= '9'; });
    };
    const QString preset = field->property("text").toString();
    EXPECT_FALSE(preset.isEmpty());
    EXPECT_FALSE(latin(preset)) << preset.toStdString();

    click("amountField");
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    for (const char c : std::string("50000"))
        QTest::keyClick(window.get(), c);
    test::spinFor(50ms);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("۵۰۰۰۰"));
    QTest::keyClick(window.get(), Qt::Key_Home);
    QTest::keyClick(window.get(), '1');
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("۱۵۰۰۰۰")) << "typed where the caret was";
}

template <class F> QQuickItem* findWhere(QQuickItem* in, F&& match) {
    for (QQuickItem* child : in->childItems()) {
        if (!child->isVisible())
            continue;
        if (match(child))
            return child;
        if (QQuickItem* hit = findWhere(child, match))
            return hit;
    }
    return nullptr;
}

// The plans page refused with 429 and Retry-After: the service client's text
// for it and when it reads again; a retry pressed within the wait says it was
// held back; once the wait is over the page reads again by itself.
TEST(DeskPlansRefused, TooManyRequestsSaysSoAndReadsAgainByItself) {
    dev::DevService service{dev::DevService::Options{}};
    ASSERT_TRUE(service.start());
    auto scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl(), QJsonObject{});
    test::signInDemo(*scope);
    // Long enough that the retry below lands inside it, short enough to wait out.
    service.holdOffAnswers("/api/billing/plans", 429, 6);

    test::DeskFrameHost host(*scope, true);
    ASSERT_TRUE(host.frame) << host.error.toStdString();
    host.resize({1100, 720});
    scope->read(routerProvider).go("/subscription");
    QQuickItem* error = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (error = host.find("errorView")) && error->isVisible(); }, 30s));
    const auto message = [&]() -> QString {
        QQuickItem* text = findWhere(error, [](QQuickItem* i) { return i->inherits("QQuickText"); });
        return text ? text->property("text").toString() : QString();
    };
    const QString first = message();
    EXPECT_TRUE(first.startsWith(apiStatusText(429))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("خودکار دوباره تلاش می‌شود")))
        << first.toStdString();

    QQuickItem* retry = findWhere(error, [](QQuickItem* i) { return i->property("label").isValid(); });
    ASSERT_TRUE(retry);
    const int reads = service.hits("/api/billing/plans");
    QTest::mouseClick(&host.window, Qt::LeftButton, {},
                      retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    ASSERT_TRUE(test::spinUntil([&] { return message() != first; }, 5s)) << "the retry changed nothing";
    EXPECT_TRUE(message().startsWith(QStringLiteral("سرویس خواسته است تا "))) << message().toStdString();
    EXPECT_EQ(service.hits("/api/billing/plans"), reads) << "a held-back retry is not sent";

    // The service answers again: the page reads by itself once the wait is over.
    service.restoreAnswers("/api/billing/plans");
    EXPECT_TRUE(test::spinUntil([&] { return !error->isVisible(); }, 30s)) << message().toStdString();
    EXPECT_GT(service.hits("/api/billing/plans"), reads);
}

} // namespace
} // namespace quelbor::billing
