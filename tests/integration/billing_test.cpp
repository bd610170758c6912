// Billing end to end against the development service: checkout with a
// discount code, a wallet that falls short, a top-up paid (or failed) on the
// service's own payment page, the tracker, the invoice and the wallet; paging;
// refunds; the top-up's idempotency key; sign-out.
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/checkout_controller.h"
#include "app/features/billing/invoices_controller.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/billing/wallet_controller.h"
#include "app/net/api_client.h"
#include "app/net/digits.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/platform/app_lifecycle.h"
#include "app/platform/clipboard.h"
#include "app/platform/url_opener.h"
#include "tests/support/qt_test.h"
#include "tools/devservice/dev_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace quelbor::billing {
namespace {

using namespace std::chrono_literals;

class BillingRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        QProcess ca;
        ca.start("bash", {QUELBOR_DEVCA_SCRIPT, dir->path()});
        ASSERT_TRUE(ca.waitForFinished(30000));
        ASSERT_EQ(ca.exitCode(), 0) << ca.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        dev::DevService::Options options;
        options.certificateFile = dir->filePath("server.pem");
        options.keyFile = dir->filePath("server-key.pem");
        service = std::make_unique<dev::DevService>(options);
        ASSERT_TRUE(service->start());
        trust = QSslCertificate::fromPath(dir->filePath("ca.pem"));

        scope.overrideWithValue(tokenStoreProvider, tokens);
        scope.overrideWithValue(sessionSignalProvider, signal);
        scope.overrideWithValue<UrlOpener>(urlOpenerProvider, opener);
        scope.overrideWithValue<Clipboard>(clipboardProvider, clipboard);
        scope.overrideWithValue(appLifecycleProvider, lifecycle);
        scope.overrideWithValue(apiClientProvider,
                                ApiClient::create("1.0.0+1", "direct",
                                                  [this] { signal->reportSessionLost(); }, tokens,
                                                  {.baseUrl = service->baseUrl(), .extraTrust = trust}));
        const QJsonObject answer =
            test::await(scope.read(apiClientProvider)
                            .post("/api/user/auth/login",
                                  QJsonObject{{"phone", "09123456789"}, {"password", "demo1234"}}));
        test::await(scope.read(sessionProvider).acceptTokens(*TokenPair::fromJson(answer)));
    }

    BillingRepository& repo() { return scope.read(billingRepositoryProvider); }

    // What a person does on the payment page: press "pay" or "fail".
    void submitPaymentPage(const QUrl& page, const QString& outcome) {
        ASSERT_EQ(page.scheme(), "https");
        QNetworkAccessManager net;
        QNetworkRequest request(page);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(trust);
        request.setSslConfiguration(ssl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QUrlQuery form;
        form.addQueryItem("t", QUrlQuery(page).queryItemValue("t"));
        form.addQueryItem("outcome", outcome);
        auto* get = net.get(request);
        ASSERT_TRUE(test::spinUntil([&] { return get->isFinished(); }));
        ASSERT_EQ(get->error(), QNetworkReply::NoError);
        EXPECT_TRUE(get->readAll().contains("name=\"outcome\" value=\"pay\""));
        auto* reply = net.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        ASSERT_TRUE(test::spinUntil([&] { return reply->isFinished(); }));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    }

    template <class C> void loaded(C& c) {
        c.watch();
        ASSERT_TRUE(test::spinUntil([&] { return c.hasValue() || c.error(); }));
        ASSERT_TRUE(c.hasValue());
    }

    // Checkout of the yearly Pro plan with a discount code, funded by a top-up
    // whose payment page answers `outcome`.
    struct Checkout {
        std::shared_ptr<CheckoutController> controller;
        Invoice invoice;
    };
    Checkout checkOutWithTopup(const QString& outcome) {
        Checkout out;
        auto c = scope.get(checkoutProvider(CheckoutTarget{2, BillingPeriod::yearly}));
        out.controller = c;
        c->watch();
        c->open();
        EXPECT_TRUE(test::spinUntil([&] { return c->hasValue(); }));
        test::await(c->applyCode("  WELCOME20 "));
        EXPECT_EQ(c->code(), "WELCOME20");
        const Quote q = *c->value();
        EXPECT_GT(q.couponDiscountIrr.amountIrr(), 0);
        EXPECT_GT(q.taxIrr.amountIrr(), 0);
        EXPECT_FALSE(q.walletCovers());
        EXPECT_EQ(q.totalIrr.amountIrr() - q.walletBalanceIrr.amountIrr(), q.shortfallIrr.amountIrr());

        c->buyDetached();
        EXPECT_TRUE(test::spinUntil([&] { return c->flow()->topup() != nullptr; }));
        TopupSheetModel* sheet = c->flow()->topup();
        // Preset to exactly the shortfall, bound to the new invoice.
        EXPECT_EQ(sheet->amountText(), presetTomansText(q.shortfallIrr));
        EXPECT_EQ(sheet->title(), QStringLiteral("پرداخت ") + q.totalIrr.label());
        EXPECT_TRUE(c->busy());
        test::await(sheet->start());
        EXPECT_TRUE(test::spinUntil([&] { return c->flow()->tracker() != nullptr; }));
        EXPECT_EQ(opener->opened.size(), 1);
        const QUrl page = opener->opened.value(0);
        const auto invoices = test::await(repo().invoices());
        out.invoice = invoices.items.front();
        EXPECT_EQ(out.invoice.status, InvoiceStatus::pending);

        submitPaymentPage(page, outcome);
        emit lifecycle->resumed(); // back from the browser: a poll at once
        EXPECT_TRUE(test::spinUntil([&] { return !c->busy(); }, 15s));
        return out;
    }

    static QTemporaryDir* dir;
    std::unique_ptr<dev::DevService> service;
    QList<QSslCertificate> trust;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<TokenStore> tokens = std::make_shared<TokenStore>(store);
    std::shared_ptr<SessionSignal> signal = std::make_shared<SessionSignal>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
    ProviderScope scope;
};
QTemporaryDir* BillingRoad::dir = nullptr;

TEST_F(BillingRoad, CheckoutFundedByAPaidTopupActivatesTheSubscription) {
    const Checkout run = checkOutWithTopup("pay");
    EXPECT_EQ(run.controller->celebration(), QStringLiteral("فاکتور ") +
                                                 isolateLtr(toPersianDigits(run.invoice.number)) +
                                                 QStringLiteral(" پرداخت شد."));

    EXPECT_EQ(test::await(repo().invoice(run.invoice.id)).invoice.status, InvoiceStatus::paid);
    auto& sub = scope.read(subscriptionControllerProvider);
    loaded(sub);
    ASSERT_TRUE(sub.value()->current());
    EXPECT_EQ(sub.value()->current()->status, SubscriptionStatus::active);
    EXPECT_EQ(sub.value()->current()->period, BillingPeriod::yearly);

    auto& wallet = scope.read(walletControllerProvider);
    loaded(wallet);
    const auto& moves = wallet.value()->movements.items;
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[0].type, MovementType::purchase);
    EXPECT_EQ(moves[0].amountIrr.amountIrr(), -run.invoice.totalIrr.amountIrr());
    EXPECT_EQ(moves[1].type, MovementType::deposit);
    EXPECT_EQ(wallet.value()->wallet.balanceIrr, Money(0));

    QSignalSpy finished(run.controller.get(), &CheckoutController::finished);
    run.controller->dismissCelebration();
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(BillingRoad, CheckoutWithAFailedTopupLeavesTheInvoiceOpen) {
    const Checkout run = checkOutWithTopup("fail");
    EXPECT_EQ(run.controller->celebration(), "");
    EXPECT_EQ(test::await(repo().invoice(run.invoice.id)).invoice.status, InvoiceStatus::pending);
    auto& sub = scope.read(subscriptionControllerProvider);
    loaded(sub);
    EXPECT_FALSE(sub.value()->hasPaidPlan());
    auto& wallet = scope.read(walletControllerProvider);
    loaded(wallet);
    EXPECT_TRUE(wallet.value()->movements.isEmpty());
    EXPECT_EQ(wallet.value()->wallet.balanceIrr, Money(500000));
}

TEST_F(BillingRoad, CheckoutOpensWithAFreshQuoteWithoutTheEarlierCode) {
    auto c = scope.get(checkoutProvider(CheckoutTarget{3, BillingPeriod::monthly}));
    c->open();
    ASSERT_TRUE(test::spinUntil([&] { return c->hasValue(); }));
    test::await(c->applyCode("WELCOME20"));
    EXPECT_GT(c->value()->couponDiscountIrr.amountIrr(), 0);
    test::await(c->applyCode("NOPE"));
    EXPECT_FALSE(c->value()->discountOk);
    EXPECT_EQ(c->value()->discountMessage, QStringLiteral("کد تخفیف معتبر نیست."));
    c->open(); // the page again
    EXPECT_FALSE(c->code());
    ASSERT_TRUE(test::spinUntil([&] { return !c->reading(); }));
    EXPECT_EQ(c->value()->couponDiscountIrr, Money(0));
    EXPECT_TRUE(c->value()->discountOk);
}

TEST_F(BillingRoad, InvoicesPageTwentyAtATimeAndLoadMoreTwiceLoadsOnePage) {
    for (int i = 0; i < 45; ++i)
        test::await(repo().createInvoice(std::nullopt, BillingPeriod::monthly, 2));
    auto& list = scope.read(invoicesProvider);
    loaded(list);
    EXPECT_EQ(list.value()->items.size(), 20u);
    EXPECT_TRUE(list.value()->hasMore());
    list.loadMoreDetached();
    list.loadMoreDetached();
    ASSERT_TRUE(test::spinUntil([&] { return !list.loadingMore(); }));
    EXPECT_EQ(list.value()->items.size(), 40u);
    test::await(list.loadMore());
    EXPECT_EQ(list.value()->items.size(), 45u);
    EXPECT_FALSE(list.value()->hasMore());
    test::await(list.loadMore()); // nothing more to read
    EXPECT_EQ(list.value()->items.size(), 45u);
    EXPECT_EQ(test::await(repo().movements(30)).total, 0);
}

TEST_F(BillingRoad, PayFromWalletThenRequestAndWithdrawARefund) {
    auto& wallet = scope.read(walletControllerProvider);
    loaded(wallet);
    QSignalSpy walletSnacks(&wallet, &WalletController::snack);
    wallet.redeemDetached("GIFT-5000-6000-7000");
    ASSERT_TRUE(test::spinUntil([&] { return walletSnacks.count() == 1; }));
    EXPECT_EQ(walletSnacks[0][0], "done");
    EXPECT_EQ(walletSnacks[0][1], QStringLiteral("۲۰۰٬۰۰۰ تومان به کیف پول اضافه شد."));
    wallet.redeemDetached("GIFT-5000-6000-7000");
    ASSERT_TRUE(test::spinUntil([&] { return walletSnacks.count() == 2; }));
    EXPECT_EQ(walletSnacks[1][0], "failure");

    const Invoice invoice = test::await(repo().createInvoice(std::nullopt, BillingPeriod::monthly, 2));
    auto detail = scope.get(invoiceProvider(invoice.id));
    loaded(*detail);
    EXPECT_TRUE(detail->value()->invoice.isPayable);
    QSignalSpy snacks(detail.get(), &InvoiceDetailController::snack);
    test::await(detail->pay());
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][1], QStringLiteral("فاکتور پرداخت شد."));
    ASSERT_TRUE(test::spinUntil([&] { return detail->hasValue(); }));
    EXPECT_EQ(detail->value()->invoice.status, InvoiceStatus::paid);
    // The wallet page was watching: it reads the new balance at once.
    ASSERT_TRUE(test::spinUntil([&] { return wallet.hasValue(); }));
    EXPECT_EQ(wallet.value()->wallet.balanceIrr, Money(2500000 - invoice.totalIrr.amountIrr()));

    RefundStateLoad& refund = *detail->refund();
    loaded(refund);
    EXPECT_TRUE(refund.value()->canRequest);
    test::await(detail->requestRefund("   ")); // nothing sent
    EXPECT_EQ(snacks.count(), 1);
    test::await(detail->requestRefund(" دیگر لازم ندارم "));
    EXPECT_EQ(snacks.last()[1], QStringLiteral("درخواست ثبت شد و بررسی می\u200cشود."));
    ASSERT_TRUE(test::spinUntil([&] { return refund.hasValue(); }));
    ASSERT_TRUE(refund.value()->request);
    EXPECT_TRUE(refund.value()->request->isPending());
    EXPECT_TRUE(invoice_texts::refundCard(*refund.value())["canWithdraw"].toBool());

    test::await(detail->withdrawRefund(refund.value()->request->id));
    EXPECT_EQ(snacks.last()[0], "note");
    EXPECT_EQ(snacks.last()[1], QStringLiteral("درخواست لغو شد."));
    ASSERT_TRUE(test::spinUntil([&] { return refund.hasValue(); }));
    EXPECT_FALSE(refund.value()->request);
    EXPECT_TRUE(refund.value()->canRequest);
    test::await(detail->withdrawRefund(999999));
    EXPECT_EQ(snacks.last()[0], "failure");
}

TEST_F(BillingRoad, TopupKeyStaysForARetryAndChangesWithTheAmountOrRail) {
    opener->succeeds = false; // no browser: the sheet stays open for a retry
    TopupSheetModel sheet(scope, {});
    ASSERT_TRUE(test::spinUntil([&] { return sheet.walletState() == "read"; }));
    EXPECT_EQ(sheet.limitsText(), QStringLiteral("حداقل ۱۰٬۰۰۰ تومان"));
    EXPECT_TRUE(sheet.showRailPicker());

    sheet.setAmountText("12.5");
    test::await(sheet.start());
    EXPECT_FALSE(sheet.error().isEmpty());
    EXPECT_TRUE(opener->opened.isEmpty()); // refused, nothing sent

    sheet.setAmountText("۲۵٬۰۰۰");
    test::await(sheet.start());
    const QString first = sheet.idempotencyKey();
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(sheet.error(), QStringLiteral("صفحهٔ پرداخت باز نشد. مرورگری روی دستگاه نصب نیست؟"));
    test::await(sheet.start());
    EXPECT_EQ(sheet.idempotencyKey(), first);
    ASSERT_EQ(opener->opened.size(), 2);
    EXPECT_EQ(opener->opened[0], opener->opened[1]); // the service knew the retry

    sheet.setAmountText("300000");
    test::await(sheet.start());
    const QString second = sheet.idempotencyKey();
    EXPECT_NE(second, first);
    EXPECT_NE(opener->opened[2], opener->opened[1]);

    sheet.setRail("crypto");
    test::await(sheet.start());
    EXPECT_EQ(sheet.error(), QStringLiteral("شبکهٔ پرداخت را انتخاب کنید."));
    ASSERT_TRUE(test::spinUntil([&] { return sheet.networksState() == "available"; }));
    ASSERT_EQ(sheet.networks().size(), 2);
    sheet.setCurrency(sheet.networks()[0].toMap()["currency"].toString());
    test::await(sheet.start());
    EXPECT_NE(sheet.idempotencyKey(), second);

    TopupSheetModel other(scope, {});
    EXPECT_NE(other.idempotencyKey(), sheet.idempotencyKey());
}

TEST_F(BillingRoad, PaymentPageOpensOnlyWhenHttpsWithAHost) {
    EXPECT_TRUE(isSafeServiceLink(QUrl("https://127.0.0.1:8443/dev/pay/1?t=x")));
    EXPECT_FALSE(isSafeServiceLink(QUrl("http://127.0.0.1/dev/pay/1")));
    EXPECT_FALSE(isSafeServiceLink(QUrl("https:///nohost")));
    EXPECT_FALSE(isSafeServiceLink(QUrl("javascript:alert(1)")));
    EXPECT_FALSE(isSafeServiceLink(QUrl("file:///etc/passwd")));
}

TEST_F(BillingRoad, BillingDataIsDroppedAtSignOut) {
    auto& wallet = scope.read(walletControllerProvider);
    auto& sub = scope.read(subscriptionControllerProvider);
    loaded(wallet);
    loaded(sub);
    test::await(scope.read(sessionProvider).forget());
    EXPECT_FALSE(wallet.hasValue());
    EXPECT_FALSE(sub.hasValue());
}

} // namespace
} // namespace quelbor::billing
