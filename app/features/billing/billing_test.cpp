// Billing records, the shortfall of a refused payment, the typed amount and
// the payment tracker's schedule.
#include "app/core/async_completion.h"
#include "app/features/billing/billing_records.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/checkout_controller.h"
#include "app/features/billing/invoices_controller.h"
#include "app/features/billing/loadable.h"
#include "app/features/billing/payment_tracker.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/billing/topup_sheet.h"
#include "app/features/billing/wallet_controller.h"
#include "app/net/api_exception.h"
#include "app/platform/app_lifecycle.h"
#include "tests/support/qt_test.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

namespace quelbor::billing {
namespace {

using namespace std::chrono_literals;

QJsonObject obj(const char* json) {
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(d.isObject()) << json;
    return d.object();
}

// ---- records --------------------------------------------------------------

struct RecordCase {
    const char* name;
    const char* json;
    // Empty: the read must fail.
    std::function<void(const QJsonObject&)> check;
    std::function<void(const QJsonObject&)> read;
};

class RecordReading : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordReading, ReadsByTheRules) {
    const RecordCase& c = GetParam();
    const QJsonObject o = obj(c.json);
    if (c.check)
        c.check(o);
    else
        EXPECT_THROW(c.read(o), BillingReadError) << c.name;
}

template <class T> std::function<void(const QJsonObject&)> reads() {
    return [](const QJsonObject& o) { T::fromJson(o); };
}

const RecordCase recordCases[] = {
    {"SubscriptionWithoutStatusIsPending",
     R"({"id":1,"plan_slug":"pro","plan_name":"P","period":"weekly"})",
     [](const QJsonObject& o) {
         const auto s = Subscription::fromJson(o);
         EXPECT_EQ(s.status, SubscriptionStatus::pending);
         EXPECT_FALSE(s.period);
         EXPECT_FALSE(s.autoRenew);
         SubscriptionView v;
         v.overview.subscription = s;
         EXPECT_EQ(v.preferredPeriod(), BillingPeriod::yearly);
         EXPECT_TRUE(v.hasPaidPlan());
     },
     {}},
    {"SubscriptionPeriodOfAnotherKindIsNone",
     R"({"id":1,"plan_slug":"pro","plan_name":"P","period":12,"status":"cancelled"})",
     [](const QJsonObject& o) {
         const auto s = Subscription::fromJson(o);
         EXPECT_FALSE(s.period);
         EXPECT_EQ(s.status, SubscriptionStatus::cancelled);
         EXPECT_EQ(label(s.status), QStringLiteral("لغو شده"));
     },
     {}},
    {"SubscriptionWithoutPlanSlugFails", R"({"id":1,"plan_name":"P"})", {}, reads<Subscription>()},
    {"SubscriptionStatusOfWrongKindFails",
     R"({"id":1,"plan_slug":"p","plan_name":"P","status":3})",
     {},
     reads<Subscription>()},
    {"PlanNumbersAndFeatures",
     R"({"id":2,"slug":"pro","name":"Pro","yearly_discount_percent":16.5,"monthly_irr":"1500000",
        "yearly_irr":15000000.4,"features":["a",2,true,null,{"k":1}],"vat":1})",
     [](const QJsonObject& o) {
         const auto p = Plan::fromJson(o);
         EXPECT_EQ(p.yearlyDiscountPercent, "16.5");
         EXPECT_EQ(p.monthlyIrr, Money(1500000));
         EXPECT_EQ(p.yearlyIrr, Money(15000000));
         EXPECT_EQ(p.features, QStringList({"a", "2", "true", "null", "{\"k\":1}"}));
         EXPECT_FALSE(p.description);
     },
     {}},
    {"PlanDiscountAsIntegerAndAsWholeFloat",
     R"({"plans":[{"id":1,"slug":"a","name":"A","yearly_discount_percent":17},
                  {"id":2,"slug":"b","name":"B","yearly_discount_percent":17.0},{"id":3,"slug":"c","name":"C"}],
        "vat_rate":9})",
     [](const QJsonObject& o) {
         const auto c = PlanCatalogue::fromJson(o);
         ASSERT_EQ(c.plans.size(), 3u);
         EXPECT_EQ(c.plans[0].yearlyDiscountPercent, "17");
         // Qt's JSON keeps a whole number sent as 17.0 as the integer 17.
         EXPECT_EQ(c.plans[1].yearlyDiscountPercent, "17");
         EXPECT_EQ(c.plans[2].yearlyDiscountPercent, "0");
         EXPECT_EQ(c.vatRate, "9");
         EXPECT_FALSE(c.subscription);
     },
     {}},
    {"PlanWithoutSlugFails", R"({"id":1,"name":"A"})", {}, reads<Plan>()},
    {"PlanIdAsTextFails", R"({"id":"1","slug":"a","name":"A"})", {}, reads<Plan>()},
    {"PlanTestedFlagOfWrongKindFails",
     R"({"id":1,"slug":"a","name":"A","allow_filters":"yes"})",
     {},
     reads<Plan>()},
    {"PlanListElementThatIsNoObjectFails", R"({"plans":[1]})", {}, reads<PlanCatalogue>()},
    {"PlanAmountThatIsNoAmountFails",
     R"({"id":1,"slug":"a","name":"A","monthly_irr":"free"})",
     {},
     reads<Plan>()},
    {"AmountBeyondSixtyFourBitsFails",
     R"({"id":1,"slug":"a","name":"A","monthly_irr":1e30})",
     {},
     reads<Plan>()},
    {"AmountTextBeyondSixtyFourBitsFails",
     R"({"id":1,"slug":"a","name":"A","monthly_irr":"99999999999999999999"})",
     {},
     reads<Plan>()},
    {"OverviewWithoutAutorenew",
     R"({"limits":{"max_authorized_ips":3}})",
     [](const QJsonObject& o) {
         const auto v = SubscriptionOverview::fromJson(o);
         EXPECT_EQ(v.limits.maxAuthorizedIps, 3);
         EXPECT_EQ(v.limits.authorizedIpsUsed, 0);
         EXPECT_FALSE(v.autoRenewAvailable);
         EXPECT_EQ(v.autoRenewDiscountPercent, 0);
     },
     {}},
    {"OverviewAutorenewPercentTruncated",
     R"({"autorenew":{"available":true,"discount_percent":7.9}})",
     [](const QJsonObject& o) {
         const auto v = SubscriptionOverview::fromJson(o);
         EXPECT_TRUE(v.autoRenewAvailable);
         EXPECT_EQ(v.autoRenewDiscountPercent, 7);
     },
     {}},
    {"OverviewAutorenewOfWrongKindFails", R"({"autorenew":[]})", {}, reads<SubscriptionOverview>()},
    {"QuoteDefaults",
     R"({"shortfall_irr":"0"})",
     [](const QJsonObject& o) {
         const auto q = Quote::fromJson(o);
         EXPECT_EQ(q.period, BillingPeriod::monthly);
         EXPECT_TRUE(q.discountOk);
         EXPECT_TRUE(q.walletCovers());
         EXPECT_EQ(q.planName, "");
     },
     {}},
    {"QuoteTenRialsShort",
     R"({"shortfall_irr":10,"period":"yearly","carried_days":3.7})",
     [](const QJsonObject& o) {
         const auto q = Quote::fromJson(o);
         EXPECT_FALSE(q.walletCovers());
         EXPECT_EQ(q.period, BillingPeriod::yearly);
         EXPECT_EQ(q.carriedDays, 3);
     },
     {}},
    // A shortfall that is no amount must never read as "the wallet covers it".
    {"QuoteMalformedShortfallFails", R"({"shortfall_irr":"a lot"})", {}, reads<Quote>()},
    {"QuoteShortfallAsFlagFails", R"({"shortfall_irr":false})", {}, reads<Quote>()},
    {"QuoteDiscountOkOfWrongKindFails", R"({"discount_ok":"no"})", {}, reads<Quote>()},
    {"InvoiceVoidAndUnknownStatus",
     R"({"id":5,"status":"void","items":[{"description":"x","qty":1}]})",
     [](const QJsonObject& o) {
         const auto i = Invoice::fromJson(o);
         EXPECT_EQ(i.status, InvoiceStatus::voided);
         EXPECT_EQ(colorRole(i.status), "muted");
         EXPECT_FALSE(i.hasTax());
         ASSERT_EQ(i.items.size(), 1u);
         auto other = o;
         other["status"] = "overdue";
         EXPECT_EQ(Invoice::fromJson(other).status, InvoiceStatus::pending);
     },
     {}},
    {"InvoiceLineQtyOfWrongKindFails", R"({"id":5,"items":[{"qty":"1"}]})", {}, reads<Invoice>()},
    {"InvoiceItemsThatAreNoListFail", R"({"id":5,"items":{}})", {}, reads<Invoice>()},
    {"InvoiceDetailSellerAndBuyer",
     R"({"id":5,"seller":{"name":"S","tax_id":"1"},"buyer":{"name":"B"}})",
     [](const QJsonObject& o) {
         const auto d = InvoiceDetail::fromJson(o);
         ASSERT_TRUE(d.seller);
         EXPECT_EQ(d.seller->name, "S");
         EXPECT_EQ(d.seller->taxId, "1");
     },
     {}},
    {"InvoiceDetailBuyerPhoneOfWrongKindFails",
     R"({"id":5,"buyer":{"phone":9}})",
     {},
     reads<InvoiceDetail>()},
    {"MovementUnknownType",
     R"({"id":1,"type":"cashback","amount_irr":-30})",
     [](const QJsonObject& o) {
         const auto m = WalletMovement::fromJson(o);
         EXPECT_EQ(m.type, MovementType::unknown);
         EXPECT_EQ(label(m.type), QStringLiteral("تراکنش"));
         EXPECT_EQ(m.amountIrr, Money(-30));
     },
     {}},
    {"MovementWithoutIdFails", R"({"type":"deposit"})", {}, reads<WalletMovement>()},
    {"IntentPayAmountAsNumberText",
     R"({"payment_id":9,"pay_amount":12.5,"pay_url":"https://x/y"})",
     [](const QJsonObject& o) {
         const auto t = TopupIntent::fromJson(o);
         EXPECT_EQ(t.payAmount, "12.5");
         EXPECT_EQ(t.payUrl, "https://x/y");
         EXPECT_FALSE(t.payAddress);
     },
     {}},
    {"IntentWithoutPaymentIdFails", R"({"pay_url":"https://x"})", {}, reads<TopupIntent>()},
    {"CryptoNetworkWithoutCurrencyFails",
     R"({"available":true,"networks":[{"coin_label":"T"}]})",
     {},
     reads<CryptoQuote>()},
    {"PaymentExpiredIsFinalAndFailed",
     R"({"payment_id":1,"status":"expired"})",
     [](const QJsonObject& o) {
         const auto p = PaymentStatus::fromJson(o);
         EXPECT_TRUE(p.isFinal());
         EXPECT_TRUE(p.failed());
         auto settled = o;
         settled["settled"] = true;
         settled["status"] = "whatever";
         EXPECT_TRUE(PaymentStatus::fromJson(settled).isFinal());
         EXPECT_FALSE(PaymentStatus::fromJson(settled).failed());
     },
     {}},
    {"PaymentPendingIsNotFinal",
     R"({"payment_id":1,"status":"confirming","confirmations":2})",
     [](const QJsonObject& o) {
         const auto p = PaymentStatus::fromJson(o);
         EXPECT_FALSE(p.isFinal());
         EXPECT_EQ(p.confirmations, 2);
     },
     {}},
    {"PaymentInvoiceIdOfWrongKindFails",
     R"({"payment_id":1,"paid_invoice_id":"7"})",
     {},
     reads<PaymentStatus>()},
    {"RefundStateWithoutEvidence",
     R"({"can_request":true,"request":{"id":3,"invoice_id":5}})",
     [](const QJsonObject& o) {
         const auto s = RefundState::fromJson(o);
         EXPECT_EQ(s.windowDays, 0);
         ASSERT_TRUE(s.request);
         EXPECT_TRUE(s.request->isPending());
     },
     {}},
    {"RefundRequestWithoutInvoiceIdFails", R"({"request":{"id":3}})", {}, reads<RefundState>()},
    {"GiftCodePrefixOfWrongKindFails", R"({"amount_irr":5,"code_prefix":5})", {}, reads<GiftRedemption>()},
};

INSTANTIATE_TEST_SUITE_P(Billing, RecordReading, ::testing::ValuesIn(recordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen's data whose read fails as it is told to.
class RefusedLoad : public Loadable {
public:
    std::function<ApiException()> failure;
    int reads = 0;

protected:
    QCoro::Task<std::function<void()>> fetch() override {
        ++reads;
        throw failure();
        co_return [] {};
    }
    void clearValue() override {}
    QVariant present() const override { return {}; }
};

// A refusal that asks for a wait says how long is left: the figure counts
// down, and starts from what is left of the wait when the failure arrived
// later than the service's answer (a call held back by an earlier answer).
TEST(Loadable, TheWaitBeforeTheReadByItselfCountsDown) {
    const ApiException refusal =
        ApiException::fromResponse(HttpAnswer{.status = 429, .retryAfter = std::chrono::seconds(3)});
    QElapsedTimer since;
    since.start();
    test::spinUntil([&] { return since.elapsed() >= 1100; }, 5s); // a part of the wait has gone
    RefusedLoad load;
    load.failure = [&] { return refusal; };
    load.watch();
    ASSERT_TRUE(test::spinUntil([&] { return load.state().hasError(); }, 5s));
    const auto text = [&] { return load.state().error().message; };
    EXPECT_EQ(text(), waitThenRetryText(refusal, 2s)) << text().toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return text() == waitThenRetryText(refusal, 1s); }, 5s))
        << "the figure stands still: " << text().toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return load.reads == 2; }, 5s)) << "read again once the wait is over";
}

TEST(BillingRecords, PagedHasMoreWhileFewerAreHeldThanTheTotal) {
    const auto p =
        Paged<Invoice>::fromJson(obj(R"({"total":45,"invoices":[{"id":1},{"id":2}]})"), "invoices");
    EXPECT_TRUE(p.hasMore());
    const auto empty = Paged<Invoice>::fromJson(obj(R"({})"), "invoices");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.hasMore());
}

TEST(BillingRecords, MovementTypeParseNamesEveryValue) {
    EXPECT_EQ(parseMovementType(QStringLiteral("referral")), MovementType::referral);
    EXPECT_EQ(parseMovementType(QStringLiteral("Deposit")), MovementType::unknown);
    EXPECT_EQ(parseMovementType(std::nullopt), MovementType::unknown);
    EXPECT_EQ(label(MovementType::bonus), QStringLiteral("هدیه"));
    EXPECT_EQ(periodFromRoute("yearly"), BillingPeriod::yearly);
    EXPECT_EQ(periodFromRoute("YEARLY"), BillingPeriod::monthly);
}

// ---- the shortfall ----------------------------------------------------------

TEST(Shortfall, OnlyAReadableShortfallOfAnInsufficientBalanceRefusal) {
    auto refusal = [](std::optional<QJsonObject> detail, QString reason = "insufficient_balance") {
        return std::make_exception_ptr(ApiException("کم است", reason, 402, false, std::move(detail)));
    };
    EXPECT_EQ(shortfallFrom(refusal(QJsonObject{{"shortfall_irr", "500000"}})), Money(500000));
    EXPECT_EQ(shortfallFrom(refusal(QJsonObject{{"shortfall_irr", 7}})), Money(7));
    EXPECT_EQ(shortfallFrom(refusal(std::nullopt)), std::nullopt);
    EXPECT_EQ(shortfallFrom(refusal(QJsonObject{{"other", 1}})), std::nullopt);
    EXPECT_EQ(shortfallFrom(refusal(QJsonObject{{"shortfall_irr", QJsonValue()}})), std::nullopt);
    // A shortfall that is no amount is no top-up offer (and no "covered").
    EXPECT_EQ(shortfallFrom(refusal(QJsonObject{{"shortfall_irr", "lots"}})), std::nullopt);
    EXPECT_EQ(shortfallFrom(refusal(QJsonObject{{"shortfall_irr", 1e300}})), std::nullopt);
    EXPECT_EQ(shortfallFrom(refusal(QJsonObject{{"shortfall_irr", 5}}, "frozen")), std::nullopt);
    EXPECT_EQ(shortfallFrom(std::make_exception_ptr(ApiException("شبکه", std::nullopt, std::nullopt, true))),
              std::nullopt);
    EXPECT_EQ(shortfallFrom(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
}

// ---- the typed amount -------------------------------------------------------

struct AmountCase {
    const char* text;
    std::optional<qint64> rials;
    bool refused; // a problem text is given
};

class AmountField : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountField, ReadsWholeTomansAndRefusesTheRest) {
    const AmountCase& c = GetParam();
    const AmountEntry e = AmountEntry::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(e.amount ? std::optional<qint64>(e.amount->amountIrr()) : std::nullopt, c.rials) << c.text;
    EXPECT_EQ(!e.problem.isEmpty(), c.refused) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Billing, AmountField,
    ::testing::Values(AmountCase{"25000", 250000, false}, AmountCase{"۲۵٬۰۰۰", 250000, false},
                      AmountCase{"25000 تومان", 250000, false}, AmountCase{"25,000", 250000, false},
                      AmountCase{"٢٥٠٠٠", 250000, false}, AmountCase{" 007 ", 70, false},
                      AmountCase{"", std::nullopt, false}, AmountCase{"0", std::nullopt, false},
                      AmountCase{"12.5", std::nullopt, true}, AmountCase{"۱۲٫۵", std::nullopt, true},
                      AmountCase{"-500", std::nullopt, true}, AmountCase{"+500", std::nullopt, true},
                      AmountCase{"5e3", std::nullopt, true}, AmountCase{"abc", std::nullopt, true},
                      AmountCase{"922337203685477581", std::nullopt, true},
                      AmountCase{"922337203685477580", 9223372036854775800, false}));

TEST(AmountField, PresetRoundsUpToWholeTomans) {
    EXPECT_EQ(presetTomansText(Money(1234565)), "123457");
    EXPECT_EQ(presetTomansText(Money(1234561)), "123457");
    EXPECT_EQ(presetTomansText(Money(1234560)), "123456");
    EXPECT_EQ(presetTomansText(Money(0)), "");
    EXPECT_EQ(presetTomansText(Money(-50)), "");
}

// ---- screen texts ---------------------------------------------------------------

Plan paidPlan(qint64 id, const char* discount, bool free = false) {
    Plan p;
    p.id = id;
    p.name = "P";
    p.isFree = free;
    p.yearlyDiscountPercent = discount;
    return p;
}

TEST(SubscriptionTexts, BestYearlyDiscountOverPaidPlans) {
    EXPECT_EQ(subscription_texts::bestYearlyDiscount(
                  {paidPlan(1, "12.5"), paidPlan(2, "20"), paidPlan(3, "many"), paidPlan(4, "50", true)}),
              QStringLiteral("۲۰٪ تخفیف"));
    EXPECT_EQ(subscription_texts::bestYearlyDiscount({paidPlan(1, "0"), paidPlan(2, "0.9")}), "");
}

TEST(SubscriptionTexts, UrgentWithinSevenDaysAndNeverForFree) {
    SubscriptionView v;
    Subscription s;
    s.planName = "P";
    s.daysRemaining = 7;
    s.expiresAtJalali = "1405/01/02";
    v.overview.subscription = s;
    auto card = subscription_texts::statusCard(v);
    EXPECT_TRUE(card["highlighted"].toBool());
    EXPECT_TRUE(card["remainingWarn"].toBool());
    EXPECT_EQ(card["remaining"].toString(), QStringLiteral("۷ روز باقی مانده — تا ۱۴۰۵/۰۱/۰۲"));
    v.overview.subscription->daysRemaining = 8;
    EXPECT_FALSE(subscription_texts::statusCard(v)["highlighted"].toBool());
    v.overview.subscription->isFree = true;
    EXPECT_TRUE(subscription_texts::statusCard(v)["free"].toBool());
}

TEST(SubscriptionTexts, CurrentPlanRenewsForTheShownPeriod) {
    SubscriptionView v;
    Plan p = paidPlan(7, "10");
    p.isCurrent = true;
    v.catalogue.plans = {p};
    const auto screen = subscription_texts::screen(v, BillingPeriod::yearly);
    const auto card = screen["plans"].toList().front().toMap();
    EXPECT_EQ(card["buyLabel"].toString(), QStringLiteral("تمدید سالانه"));
    EXPECT_EQ(card["checkoutPath"].toString(), "/subscription/checkout?plan=7&period=yearly");
    EXPECT_EQ(screen["sectionTitle"].toString(), QStringLiteral("پلن\u200cها"));
}

TEST(CheckoutTexts, CarryOverAndHiddenLines) {
    Quote q;
    q.planName = "P";
    q.currentDaysRemaining = 12;
    q.shortfallIrr = Money(10);
    const auto page = checkout_texts::page(q);
    EXPECT_TRUE(page["carryOverWarn"].toBool());
    EXPECT_TRUE(
        page["carryOver"].toString().endsWith(QStringLiteral(" این مدت به دورهٔ جدید منتقل نمی\u200cشود.")));
    EXPECT_EQ(page["lines"].toList().size(), 1); // no discount, no VAT
    EXPECT_EQ(page["payLabel"].toString(), QStringLiteral("پرداخت"));
    EXPECT_EQ(page["payIcon"].toString(), QStringLiteral("lock"));
    q.currentDaysRemaining = 0;
    q.shortfallIrr = Money(0);
    EXPECT_FALSE(checkout_texts::page(q)["showCarryOver"].toBool());
    EXPECT_EQ(checkout_texts::page(q)["payLabel"].toString(), QStringLiteral("پرداخت از کیف پول"));
    EXPECT_EQ(checkout_texts::page(q)["payIcon"].toString(), QStringLiteral("wallet"));
}

TEST(WalletTexts, MovementRows) {
    WalletMovement zero;
    zero.type = MovementType::deposit;
    const auto row = wallet_texts::movementRow(zero);
    EXPECT_FALSE(row["incoming"].toBool());
    EXPECT_EQ(row["title"].toString(), QStringLiteral("شارژ"));
    EXPECT_EQ(row["amount"].toString(), QStringLiteral("۰"));
    WalletMovement in;
    in.amountIrr = Money(500000);
    in.description = "هدیه";
    EXPECT_EQ(wallet_texts::movementRow(in)["amount"].toString(), QStringLiteral("+۵۰٬۰۰۰"));
}

TEST(InvoiceTexts, DeductionsTaxAndRefundCard) {
    InvoiceDetail d;
    d.invoice.number = "12";
    d.invoice.periodDiscountIrr = Money(50000);
    const auto doc = invoice_texts::document(d);
    const auto rows = doc["rows"].toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap()["amount"].toString(), QStringLiteral("\u2212 ۵٬۰۰۰ تومان"));
    EXPECT_EQ(invoice_texts::row(d.invoice)["title"].toString(), QStringLiteral("فاکتور \u206612\u2069"));
    EXPECT_TRUE(invoice_texts::refundCard(RefundState{}).isEmpty());
    RefundState decided;
    decided.request = RefundRequest{3, "rejected", "رد شد", QStringLiteral("استفاده شده")};
    const auto card = invoice_texts::refundCard(decided);
    EXPECT_FALSE(card["canWithdraw"].toBool());
    EXPECT_FALSE(card["canRequest"].toBool());
    EXPECT_EQ(card["note"].toString(), QStringLiteral("استفاده شده"));
}

// ---- the payment tracker's schedule -----------------------------------------

class TrackerSchedule : public ::testing::Test {
protected:
    // Each poll waits until the test answers it.
    PaymentTrackerModel::Poll poll = [this](qint64 id) -> QCoro::Task<PaymentStatus> {
        EXPECT_EQ(id, 42);
        AsyncCompletion<std::optional<PaymentStatus>> answer;
        answers.push_back(answer);
        auto got = co_await answer;
        if (!got)
            throw std::runtime_error("status read failed");
        co_return *got;
    };
    static PaymentStatus status(const char* s, bool settled = false,
                                std::optional<qint64> confirmations = {}) {
        PaymentStatus p;
        p.status = s;
        p.settled = settled;
        p.confirmations = confirmations;
        return p;
    }
    static TopupIntent intentOf(qint64 id) {
        TopupIntent i;
        i.paymentId = id;
        return i;
    }
    std::unique_ptr<PaymentTrackerModel> make(TopupIntent intent = intentOf(42)) {
        auto t = std::make_unique<PaymentTrackerModel>(intent, poll, clock, &lifecycle);
        QObject::connect(t.get(), &PaymentTrackerModel::done, [this] { ++doneCount; });
        return t;
    }

    std::shared_ptr<FakeTrackerClock> clock = std::make_shared<FakeTrackerClock>();
    AppLifecycle lifecycle;
    std::vector<AsyncCompletion<std::optional<PaymentStatus>>> answers;
    int doneCount = 0;
};

TEST_F(TrackerSchedule, PollsAtOnceEveryFourSecondsAndOnResume) {
    auto t = make();
    t->start();
    EXPECT_EQ(t->pollsStarted(), 1);
    clock->advance(3999ms);
    EXPECT_EQ(t->pollsStarted(), 1);
    clock->advance(1ms);
    EXPECT_EQ(t->pollsStarted(), 2);
    emit lifecycle.resumed();
    EXPECT_EQ(t->pollsStarted(), 3);
    clock->advance(8s);
    EXPECT_EQ(t->pollsStarted(), 5);
    EXPECT_EQ(t->title(), QStringLiteral("در انتظار پرداخت"));
    EXPECT_EQ(t->statusText(), QStringLiteral("در حال بررسی…"));
}

TEST_F(TrackerSchedule, OverlappingFinalAnswersCloseOnceAfterTheirPause) {
    auto t = make();
    t->start();
    clock->advance(4s);
    ASSERT_EQ(answers.size(), 2u);
    answers[1].complete(status("finished", true));
    EXPECT_EQ(t->title(), QStringLiteral("پرداخت انجام شد"));
    EXPECT_EQ(t->statusText(), QStringLiteral("پرداخت تأیید شد."));
    answers[0].complete(status("failed")); // late: changes nothing
    EXPECT_EQ(t->title(), QStringLiteral("پرداخت انجام شد"));
    clock->advance(899ms);
    EXPECT_EQ(doneCount, 0);
    clock->advance(1ms);
    EXPECT_EQ(doneCount, 1);
    ASSERT_TRUE(t->result());
    EXPECT_TRUE(t->result()->settled);
    clock->advance(60s);
    emit lifecycle.resumed();
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(t->pollsStarted(), 2);
}

TEST_F(TrackerSchedule, FailedReadIsToldUntilTheNextAnswer) {
    auto t = make();
    t->start();
    answers[0].complete(std::nullopt);
    EXPECT_EQ(t->problem(), QStringLiteral("وضعیت خوانده نشد؛ دوباره تلاش می\u200cشود."));
    clock->advance(4s);
    answers[1].complete(status("confirming", false, 2));
    EXPECT_EQ(t->problem(), "");
    EXPECT_EQ(t->confirmationsText(), QStringLiteral("۲ تأیید شبکه"));
}

TEST_F(TrackerSchedule, GivesUpAfterTwentyMinutesAndRetryStartsANewRun) {
    auto t = make();
    t->start();
    clock->advance(1200s); // exactly 20 minutes still polls
    EXPECT_FALSE(t->gaveUp());
    const int polls = t->pollsStarted();
    EXPECT_EQ(polls, 301);
    clock->advance(4s);
    EXPECT_TRUE(t->gaveUp());
    EXPECT_EQ(t->statusCase(), "gaveUp");
    emit lifecycle.resumed(); // no poll while given up
    clock->advance(60s);
    EXPECT_EQ(t->pollsStarted(), polls);
    t->retry();
    EXPECT_FALSE(t->gaveUp());
    EXPECT_EQ(t->pollsStarted(), polls + 1);
    clock->advance(4s);
    EXPECT_EQ(t->pollsStarted(), polls + 2);
}

TEST_F(TrackerSchedule, ClosingBeforeAnyAnswerGivesNone) {
    auto t = make();
    t->start();
    t->close();
    EXPECT_EQ(doneCount, 1);
    EXPECT_FALSE(t->result());
    EXPECT_EQ(clock->pending(), 0);
    answers[0].complete(status("finished", true)); // after closing: ignored
    EXPECT_FALSE(t->result());
}

TEST_F(TrackerSchedule, ExpiredIsFailedAndCryptoInstructionsGo) {
    TopupIntent intent = intentOf(42);
    intent.payAddress = "TQ123";
    intent.payAmount = "12.5";
    intent.payCurrency = "usdttrc20";
    auto t = make(intent);
    EXPECT_TRUE(t->showCrypto());
    EXPECT_EQ(
        t->cryptoInstruction(),
        QStringLiteral("دقیقاً 12.5 USDTTRC20 به آدرس زیر بفرستید. مبلغ کمتر، پرداخت را ناقص می\u200cکند."));
    t->start();
    answers[0].complete(status("expired"));
    EXPECT_EQ(t->title(), QStringLiteral("پرداخت ناتمام ماند"));
    EXPECT_EQ(t->statusText(), QStringLiteral("پرداخت انجام نشد."));
    EXPECT_FALSE(t->showCrypto());
    clock->advance(900ms);
    ASSERT_TRUE(t->result());
    EXPECT_TRUE(t->result()->failed());
}

} // namespace
} // namespace quelbor::billing
