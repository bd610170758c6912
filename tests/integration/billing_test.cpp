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
#include "app/net/api_exception.h"
#include "app/net/api_retry.h"
#include "app/net/digits.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/platform/app_lifecycle.h"
#include "app/platform/clipboard.h"
#include "app/platform/url_opener.h"
#include "tests/support/dev_service_tls.h"
#include "tests/support/qt_test.h"
#include "tools/devservice/demo_account.h"
#include "tools/devservice/dev_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <functional>

namespace quelbor::billing {
namespace {

using namespace std::chrono_literals;

class BillingRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(ca.make()); }
    static void TearDownTestSuite() { ca.drop(); }

    void SetUp() override {
        service = std::make_unique<dev::DevService>(ca.options());
        ASSERT_TRUE(service->start());
        trust = ca.trust();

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
        EXPECT_EQ(sheet->amountText(), toPersianDigits(presetTomansText(q.shortfallIrr)));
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

    static test::DevServiceTls ca;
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
test::DevServiceTls BillingRoad::ca;

// What every account's wallet opens with (the top-up and the referral reward).
const qint64 openingBalanceIrr =
    dev::demoAccount().topUpIrr + dev::demoAccount().earnedToman() * dev::DemoAccount::rialsPerToman;
constexpr int openingMovements = 2;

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
    EXPECT_EQ(wallet.value()->movements.items.size(), std::size_t(openingMovements));
    EXPECT_EQ(wallet.value()->wallet.balanceIrr, Money(openingBalanceIrr));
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
    EXPECT_EQ(test::await(repo().movements(30)).total, openingMovements);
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
    EXPECT_EQ(wallet.value()->wallet.balanceIrr,
              Money(openingBalanceIrr + 2000000 - invoice.totalIrr.amountIrr()));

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

// "پرداخت با کارت" refused with 429 and Retry-After, then pressed again within
// the wait: the sheet's error says the payment was not asked for and how long
// is left, where it used to set the first text back unchanged.
TEST_F(BillingRoad, ASecondTopupPressWithinTheWaitSaysItWasHeldBack) {
    TopupSheetModel sheet(scope, {});
    ASSERT_TRUE(test::spinUntil([&] { return sheet.walletState() == "read"; }));
    service->holdOffAnswers("/api/billing/wallet/topup", 429, 30);
    sheet.setAmountText("۲۵٬۰۰۰");
    test::await(sheet.start());
    const QString first = sheet.error();
    EXPECT_EQ(first, apiStatusText(429));
    const int sent = service->hits("/api/billing/wallet/topup");
    test::await(sheet.start());
    EXPECT_EQ(service->hits("/api/billing/wallet/topup"), sent) << "a held-back request is not sent";
    EXPECT_NE(sheet.error(), first);
    EXPECT_TRUE(sheet.error().startsWith(QStringLiteral("درخواست فرستاده نشد")))
        << sheet.error().toStdString();
    EXPECT_TRUE(opener->opened.isEmpty());
}

// What QML bindings do to a sheet: read its properties over and over, for
// `span` or until `done`.
bool readLikeBindings(TopupSheetModel& sheet, std::chrono::milliseconds span,
                      const std::function<bool()>& done = {}) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        sheet.walletState();
        sheet.limitsText();
        sheet.showRailPicker();
        sheet.networksState();
        sheet.networks();
        if (done && done())
            return true;
        test::spinFor(2ms);
    }
    return !done;
}

struct WalletFailureCase {
    const char* name;
    int status;
    int reads; // the first read and the retry rule's repeats
    friend void PrintTo(const WalletFailureCase& c, std::ostream* os) { *os << c.name; }
};

class TopupWalletFailure : public BillingRoad, public ::testing::WithParamInterface<WalletFailureCase> {};

TEST_P(TopupWalletFailure, AFailedReadIsRepeatedOnlyByTheRetryRuleOrTheNextSheet) {
    // The service's rule with short pauses.
    scope.setRetryRule([](int retries, std::exception_ptr e) -> std::optional<std::chrono::milliseconds> {
        if (!apiRetry(retries, e))
            return std::nullopt;
        return 20ms;
    });
    const QString path = "/api/billing/wallet";
    service->failAnswers(path, GetParam().status);
    {
        TopupSheetModel sheet(scope, {});
        ASSERT_TRUE(readLikeBindings(sheet, 10s, [&] { return sheet.walletState() == "failed"; }));
        readLikeBindings(sheet, 200ms); // failed: nothing more is asked
        EXPECT_EQ(service->hits(path), GetParam().reads);
        EXPECT_EQ(sheet.limitsText(),
                  QStringLiteral("محدودیت\u200cهای کیف پول خوانده نشد. مبلغ را وارد کنید؛ "
                                 "سرور آن را بررسی می\u200cکند."));
        EXPECT_FALSE(sheet.showRailPicker());
        EXPECT_EQ(sheet.startLabel(), QStringLiteral("پرداخت با کارت"));
    }
    service->restoreAnswers(path);
    TopupSheetModel next(scope, {}); // the user opens the sheet again
    ASSERT_TRUE(readLikeBindings(next, 10s, [&] { return next.walletState() == "read"; }));
    readLikeBindings(next, 100ms);
    EXPECT_EQ(service->hits(path), GetParam().reads + 1);
    TopupSheetModel third(scope, {}); // a read wallet is kept
    readLikeBindings(third, 50ms);
    EXPECT_EQ(service->hits(path), GetParam().reads + 1);
}

INSTANTIATE_TEST_SUITE_P(Billing, TopupWalletFailure,
                         ::testing::Values(WalletFailureCase{"refused", 403, 1},
                                           WalletFailureCase{"down", 503, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillingRoad, CryptoNetworksAreReadOncePerAmountAndNotByReadingTheSheet) {
    const QString path = "/api/billing/crypto/networks";
    service->failAnswers(path, 403);
    TopupSheetModel sheet(scope, {});
    ASSERT_TRUE(test::spinUntil([&] { return sheet.walletState() == "read"; }));
    sheet.setAmountText("50000");
    readLikeBindings(sheet, 100ms);
    EXPECT_EQ(service->hits(path), 0) << "the card rail needs no networks";
    sheet.setRail("crypto");
    ASSERT_TRUE(readLikeBindings(sheet, 10s, [&] { return sheet.networksState() == "failed"; }));
    readLikeBindings(sheet, 200ms);
    EXPECT_EQ(service->hits(path), 1);
}

// A top-up bound to the invoice that the user closes, then a second press.
TEST_F(BillingRoad, ASecondPressAfterAClosedTopupPaysTheSameInvoice) {
    auto& list = scope.read(invoicesProvider);
    loaded(list);
    EXPECT_EQ(list.value()->total, 0);
    auto c = scope.get(checkoutProvider(CheckoutTarget{2, BillingPeriod::yearly}));
    c->watch();
    c->open();
    ASSERT_TRUE(test::spinUntil([&] { return c->hasValue(); }));
    for (int press = 0; press < 2; ++press) {
        c->buyDetached();
        ASSERT_TRUE(test::spinUntil([&] { return c->flow()->topup() != nullptr; })) << press;
        c->flow()->topup()->dismiss();
        ASSERT_TRUE(test::spinUntil([&] { return !c->busy(); })) << press;
        ASSERT_TRUE(c->keptInvoice());
        // The list the page watches holds the new invoice.
        ASSERT_TRUE(test::spinUntil([&] { return list.hasValue() && list.value()->total == 1; })) << press;
        EXPECT_EQ(list.value()->items.front().id, c->keptInvoice()->id);
    }
    EXPECT_EQ(test::await(repo().invoices()).total, 1) << "one invoice for both presses";
}

// A shortfall found after its page was left (another branch, another account
// after a sign-out) opens no top-up: the step belongs to the visit that asked.
// The next visit's press opens it as usual.
TEST_F(BillingRoad, ATopupAskedForByALeftPageNeverShowsAndTheNextVisitsDoes) {
    auto c = scope.get(checkoutProvider(CheckoutTarget{2, BillingPeriod::yearly}));
    c->watch();
    c->open();
    ASSERT_TRUE(test::spinUntil([&] { return c->hasValue(); }));
    const Invoice invoice = test::await(repo().createInvoice(std::nullopt, BillingPeriod::monthly, 2));
    auto detail = scope.get(invoiceProvider(invoice.id));
    loaded(*detail);
    struct Case {
        const char* page;
        PaymentFlow* flow;
        std::function<void()> press;
        std::function<bool()> busy;
    };
    const std::vector<Case> cases{
        {"checkout", c->flow(), [&] { c->buyDetached(); }, [&] { return c->busy(); }},
        {"invoice", detail->flow(), [&] { detail->payDetached(); }, [&] { return detail->payBusy(); }},
    };
    for (const Case& k : cases) {
        k.flow->attach(); // the page is shown
        bool shown = false;
        QObject::connect(k.flow, &PaymentFlow::changed, [&] { shown = shown || k.flow->topup(); });
        k.press();
        ASSERT_TRUE(k.busy()) << k.page;
        k.flow->abandon(); // the user leaves before the service answers
        ASSERT_TRUE(test::spinUntil([&] { return !k.busy(); })) << k.page;
        EXPECT_FALSE(shown) << k.page << ": the top-up opened after its page was left";
        EXPECT_FALSE(k.flow->topup()) << k.page;

        k.flow->attach(); // the next visit
        k.press();
        EXPECT_TRUE(test::spinUntil([&] { return k.flow->topup() != nullptr; })) << k.page;
        if (k.flow->topup())
            k.flow->topup()->dismiss();
        ASSERT_TRUE(test::spinUntil([&] { return !k.busy(); })) << k.page;
        k.flow->disconnect();
    }
}

TEST_F(BillingRoad, AnUnknownWalletPaymentIsToldAndTheNextPressPaysNoSecondInvoice) {
    test::await(repo().redeemGift("GIFT-5000-6000-7000")); // enough for a month of Pro
    auto& wallet = scope.read(walletControllerProvider);
    loaded(wallet);
    const Money before = wallet.value()->wallet.balanceIrr;
    auto c = scope.get(checkoutProvider(CheckoutTarget{2, BillingPeriod::monthly}));
    c->open();
    ASSERT_TRUE(test::spinUntil([&] { return c->hasValue(); }));
    ASSERT_TRUE(c->value()->walletCovers());
    QSignalSpy snacks(c.get(), &CheckoutController::snack);

    // The pay answer does not read and neither does the invoice read back.
    service->replaceAnswers("/api/billing/invoices/<arg>/pay", 200, {{"invoice", "?"}});
    service->failAnswers("/api/billing/invoices/<arg>");
    const int walletReads = service->hits("/api/billing/wallet");
    test::await(c->buy());
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][0], "note");
    EXPECT_EQ(snacks[0][1], unknownPaymentText());
    EXPECT_FALSE(c->busy());
    EXPECT_EQ(c->celebration(), "");
    EXPECT_TRUE(test::spinUntil([&] { return service->hits("/api/billing/wallet") > walletReads; }))
        << "the watched wallet is read again";

    service->restoreAnswers("/api/billing/invoices/<arg>/pay");
    service->restoreAnswers("/api/billing/invoices/<arg>");
    test::await(c->buy()); // the invoice went through after all
    EXPECT_FALSE(c->celebration().isEmpty());
    const auto invoices = test::await(repo().invoices());
    ASSERT_EQ(invoices.total, 1);
    ASSERT_TRUE(test::spinUntil([&] { return wallet.hasValue() && !wallet.reading(); }));
    EXPECT_EQ(wallet.value()->wallet.balanceIrr.amountIrr(),
              before.amountIrr() - invoices.items.front().totalIrr.amountIrr())
        << "paid once";
}

TEST_F(BillingRoad, AnInvoicePaymentWithAnUnknownOutcomeIsTold) {
    test::await(repo().redeemGift("GIFT-5000-6000-7000"));
    const Invoice invoice = test::await(repo().createInvoice(std::nullopt, BillingPeriod::monthly, 2));
    auto detail = scope.get(invoiceProvider(invoice.id));
    loaded(*detail);
    QSignalSpy snacks(detail.get(), &InvoiceDetailController::snack);
    service->replaceAnswers("/api/billing/invoices/<arg>/pay", 200, {{"invoice", "?"}});
    service->failAnswers("/api/billing/invoices/<arg>");
    test::await(detail->pay());
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][0], "note");
    EXPECT_EQ(snacks[0][1], unknownPaymentText());
    EXPECT_FALSE(detail->payBusy());
}

// The invoice is made but its answer does not read (no service error): the
// press says so, and the next press finds that invoice instead of making another.
TEST_F(BillingRoad, AnUnreadableInvoiceAnswerIsToldAndTheNextPressMakesNoSecondInvoice) {
    auto c = scope.get(checkoutProvider(CheckoutTarget{2, BillingPeriod::monthly}));
    c->watch();
    c->open();
    ASSERT_TRUE(test::spinUntil([&] { return c->hasValue(); }));
    ASSERT_FALSE(c->value()->walletCovers());
    QSignalSpy snacks(c.get(), &CheckoutController::snack);
    service->replaceAnswers("/api/billing/invoices", 201, {{"id", "?"}}, QHttpServerRequest::Method::Post);
    test::await(c->buy());
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][0], "failure");
    EXPECT_EQ(snacks[0][1], QStringLiteral("پاسخ سرور قابل خواندن نبود."));
    EXPECT_FALSE(c->busy());
    const auto made = test::await(repo().invoices());
    ASSERT_EQ(made.total, 1);

    service->restoreAnswers("/api/billing/invoices");
    c->buyDetached();
    ASSERT_TRUE(test::spinUntil([&] { return c->flow()->topup() != nullptr; }));
    c->flow()->topup()->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return !c->busy(); }));
    EXPECT_EQ(test::await(repo().invoices()).total, 1) << "one invoice for both presses";
    ASSERT_TRUE(c->keptInvoice());
    EXPECT_EQ(c->keptInvoice()->id, made.items.front().id);
}

// The wallet cannot pay, the pay answer does not read, and the invoice read
// back is not paid: both pay buttons say it is not paid.
TEST_F(BillingRoad, AnInvoiceReadBackAsNotPaidIsToldAsNotPaid) {
    const Invoice invoice = test::await(repo().createInvoice(std::nullopt, BillingPeriod::monthly, 2));
    service->replaceAnswers("/api/billing/invoices/<arg>/pay", 200, {{"invoice", "?"}});
    auto detail = scope.get(invoiceProvider(invoice.id));
    loaded(*detail);
    QSignalSpy snacks(detail.get(), &InvoiceDetailController::snack);
    test::await(detail->pay());
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][0], "failure");
    EXPECT_EQ(snacks[0][1], unpaidInvoiceText());
    EXPECT_FALSE(detail->payBusy());

    auto c = scope.get(checkoutProvider(CheckoutTarget{2, BillingPeriod::monthly}));
    c->open();
    ASSERT_TRUE(test::spinUntil([&] { return c->hasValue(); }));
    QSignalSpy told(c.get(), &CheckoutController::snack);
    test::await(c->buy());
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told[0][0], "failure");
    EXPECT_EQ(told[0][1], unpaidInvoiceText());
    EXPECT_EQ(c->celebration(), "");
}

TEST_F(BillingRoad, TheDiscountInForceIsTheOneOfTheQuoteShown) {
    auto c = scope.get(checkoutProvider(CheckoutTarget{2, BillingPeriod::yearly}));
    c->watch();
    c->open();
    ASSERT_TRUE(test::spinUntil([&] { return c->hasValue() && !c->reading(); }));

    // A press while the quote for a new code is on its way buys what is shown.
    c->applyCodeDetached("WELCOME20");
    EXPECT_FALSE(c->code());
    c->buyDetached();
    ASSERT_TRUE(test::spinUntil([&] { return c->flow()->topup() != nullptr; }));
    c->flow()->topup()->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return !c->busy() && !c->codeBusy(); }));
    EXPECT_EQ(c->code(), "WELCOME20");
    const Invoice first = test::await(repo().invoices()).items.front();
    EXPECT_EQ(first.couponDiscountIrr, Money(0));

    // A refused code leaves force: the next invoice is made without it.
    test::await(c->applyCode("NOPE"));
    EXPECT_FALSE(c->value()->discountOk);
    EXPECT_FALSE(c->code());
    QSignalSpy snacks(c.get(), &CheckoutController::snack);
    c->buyDetached();
    ASSERT_TRUE(test::spinUntil([&] { return c->flow()->topup() != nullptr || !c->busy(); }));
    EXPECT_EQ(snacks.count(), 0) << "no refusal of the invoice";
    ASSERT_TRUE(c->flow()->topup());
    c->flow()->topup()->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return !c->busy(); }));
    EXPECT_EQ(c->keptInvoice()->id, first.id) << "the same quote, the same invoice";
}

TEST_F(BillingRoad, AnAutoRenewAnswerThatDoesNotReadFreesTheSwitch) {
    auto& sub = scope.read(subscriptionControllerProvider);
    loaded(sub);
    service->replaceAnswers("/api/billing/subscription/auto-renew", 200, {{"auto_renew", "yes"}});
    sub.switchAutoRenew(true);
    EXPECT_TRUE(sub.autoRenewBusy());
    EXPECT_TRUE(test::spinUntil([&] { return !sub.autoRenewBusy(); }));
}

TEST_F(BillingRoad, ADoubleClickOnTheRefundWithdrawalSendsOneRequest) {
    test::await(repo().redeemGift("GIFT-5000-6000-7000"));
    const Invoice invoice = test::await(repo().createInvoice(std::nullopt, BillingPeriod::monthly, 2));
    test::await(repo().payFromWallet(invoice.id));
    const RefundRequest request = test::await(repo().requestRefund(invoice.id, "دیگر لازم ندارم"));
    auto detail = scope.get(invoiceProvider(invoice.id));
    QSignalSpy snacks(detail.get(), &InvoiceDetailController::snack);
    detail->withdrawRefundDetached(request.id);
    detail->withdrawRefundDetached(request.id);
    ASSERT_TRUE(test::spinUntil([&] { return !detail->withdrawBusy(); }));
    test::spinFor(100ms);
    EXPECT_EQ(service->hits(QStringLiteral("/api/billing/refund-requests/%1").arg(request.id)), 1);
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][1], QStringLiteral("درخواست لغو شد."));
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
