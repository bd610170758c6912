// The desktop plans page: the featured plan, the yearly label, the standing
// card's ring and colours, and the plan cards' texts by period.
#include "app/features/billing/plans_page_model.h"

#include "app/core/router.h"
#include "app/features/billing/billing_hub.h"

#include <gtest/gtest.h>

namespace quelbor::billing {
namespace plans_page_model_test {

using namespace plans_page;

Plan plan(qint64 id, std::optional<QString> badge = std::nullopt, bool current = false) {
    Plan p;
    p.id = id;
    p.name = QStringLiteral("پلن ") + QString::number(id);
    p.badge = std::move(badge);
    p.isCurrent = current;
    p.monthlyIrr = Money(1'000'000);
    p.yearlyIrr = Money(10'000'000);
    p.yearlyMonthlyEquivalentIrr = Money(833'330);
    return p;
}

Plan freePlan() {
    Plan p = plan(99);
    p.isFree = true;
    return p;
}

TEST(PlansPage, TheFeaturedPlan) {
    struct Case {
        const char* name;
        std::vector<Plan> paid;
        std::optional<std::size_t> featured;
    } cases[] = {
        {"middle of three", {plan(1), plan(2), plan(3)}, 1},
        {"two without badges", {plan(1), plan(2)}, std::nullopt},
        {"a badge wins over the middle", {plan(1), plan(2), plan(3, QStringLiteral("ویژه"))}, 2},
        {"not the current plan's badge", {plan(1, QStringLiteral("ویژه"), true), plan(2)}, std::nullopt},
        {"an empty badge is none", {plan(1, QString()), plan(2), plan(3), plan(4)}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(featured(c.paid), c.featured) << c.name;
}

TEST(PlansPage, CardsShowOnlyPaidPlansWithTheirPillsAndButtons) {
    SubscriptionView view;
    view.catalogue.plans = {freePlan(), plan(1, QStringLiteral("محبوب"), true), plan(2), plan(3)};
    const auto cards = plans_page::cards(view, BillingPeriod::monthly);
    ASSERT_EQ(cards.size(), 3);
    const auto card = [&](int i) { return cards[i].toMap(); };
    EXPECT_EQ(card(0).value("pill").toMap().value("label"), QStringLiteral("پلن فعلی")) << "not its badge";
    EXPECT_EQ(card(0).value("buyLabel"), QStringLiteral("تمدید ماهانه"));
    EXPECT_EQ(card(0).value("highlightRole"), "success");
    EXPECT_EQ(card(1).value("featured"), true) << "the middle of the three paid plans";
    EXPECT_EQ(card(1).value("pill").toMap().value("label"), QStringLiteral("پیشنهاد ما"));
    EXPECT_EQ(card(1).value("buyKind"), "accent");
    EXPECT_EQ(card(2).value("buyLabel"), QStringLiteral("خرید پلن 3"));
    EXPECT_TRUE(card(2).value("pill").toMap().isEmpty());
    EXPECT_EQ(card(2).value("buyKind"), "standard");
    EXPECT_EQ(card(2).value("checkoutPath"), "/subscription/checkout?plan=3&period=monthly");
    EXPECT_EQ(card(2).value("price"), QStringLiteral("۱۰۰٬۰۰۰"));
    EXPECT_EQ(card(2).value("secondLine"), " ") << "keeps the card's height";
}

TEST(PlansPage, TheYearlyLineNamesTheSavingOnlyWhenThereIsOne) {
    SubscriptionView view;
    Plan saving = plan(1);
    saving.yearlySavingIrr = Money(2'000'000);
    view.catalogue.plans = {saving, plan(2)};
    const auto cards = plans_page::cards(view, BillingPeriod::yearly);
    EXPECT_EQ(cards[0].toMap().value("secondLine"),
              QStringLiteral("ماهی ۸۳٬۳۳۳ · ۲۰۰٬۰۰۰ تومان کمتر از ماهانه"));
    EXPECT_EQ(cards[1].toMap().value("secondLine"), QStringLiteral("ماهی ۸۳٬۳۳۳"));
    EXPECT_EQ(cards[1].toMap().value("priceUnit"), QStringLiteral("تومان در سال"));
    EXPECT_EQ(cards[1].toMap().value("checkoutPath"), "/subscription/checkout?plan=2&period=yearly");
}

TEST(PlansPage, TheYearlyLabelTakesTheLargestWholeDiscountOfPaidPlans) {
    Plan a = plan(1), b = plan(2), f = freePlan();
    a.yearlyDiscountPercent = QStringLiteral("16.7");
    b.yearlyDiscountPercent = QStringLiteral("x");
    f.yearlyDiscountPercent = QStringLiteral("50");
    EXPECT_EQ(yearlyLabel({a, b, f}), QStringLiteral("سالانه · ۱۶٪ تخفیف"));
    EXPECT_EQ(yearlyLabel({b, f}), QStringLiteral("سالانه"));
}

TEST(PlansPage, TheStandingCard) {
    SubscriptionView view;
    EXPECT_EQ(standing(view).value("subscribed"), false);
    EXPECT_EQ(standing(view).value("title"), QStringLiteral("هنوز اشتراکی ندارید"));

    Subscription s;
    s.planName = QStringLiteral("طلایی");
    s.status = SubscriptionStatus::active;
    s.period = BillingPeriod::monthly;
    s.expiresAtJalali = QStringLiteral("1404/05/01");
    s.daysRemaining = 15;
    view.overview.subscription = s;
    view.overview.limits.maxAuthorizedIps = 3;
    view.overview.limits.authorizedIpsUsed = 3;
    auto card = standing(view);
    EXPECT_DOUBLE_EQ(card.value("ring").toDouble(), 0.5);
    EXPECT_EQ(card.value("role"), "accent");
    EXPECT_EQ(card.value("dateLine"), QStringLiteral("اعتبار تا ۱۴۰۴/۰۵/۰۱"));
    EXPECT_EQ(card.value("networks"), QStringLiteral("۳ از ۳"));
    EXPECT_DOUBLE_EQ(card.value("networksFraction").toDouble(), 1.0);
    EXPECT_EQ(card.value("networksRole"), "warning");

    s.daysRemaining = 5;
    view.overview.subscription = s;
    view.overview.limits.maxAuthorizedIps = 0;
    view.overview.limits.authorizedIpsUsed = 0;
    card = standing(view);
    EXPECT_EQ(card.value("role"), "warning");
    EXPECT_EQ(card.value("dateRole"), "warning");
    EXPECT_DOUBLE_EQ(card.value("networksFraction").toDouble(), 0.0);
    EXPECT_EQ(card.value("networksRole"), "warning");

    s.daysRemaining.reset();
    s.expiresAtJalali.reset();
    view.overview.subscription = s;
    card = standing(view);
    EXPECT_EQ(card.value("days"), QStringLiteral("∞"));
    EXPECT_DOUBLE_EQ(card.value("ring").toDouble(), 1.0);
    EXPECT_EQ(card.value("dateLine"), QStringLiteral("بدون تاریخ انقضا"));
    EXPECT_EQ(card.value("role"), "accent");

    s.graceUntilJalali = QStringLiteral("1404/05/04");
    view.overview.subscription = s;
    view.overview.autoRenewDiscountPercent = 10;
    card = standing(view);
    EXPECT_EQ(card.value("role"), "warning") << "the grace period is urgent";
    EXPECT_EQ(card.value("dateLine"),
              QStringLiteral("منقضی شده؛ سرویس تا ۱۴۰۴/۰۵/۰۴ در مهلت ارفاقی برقرار است"));
    EXPECT_EQ(
        card.value("autoRenewText"),
        QStringLiteral(
            "با تمدید خودکار ۱۰٪ تخفیف می‌گیرید و سرویس بی‌وقفه ادامه دارد."));
}

TEST(PlansPage, ThePickedPeriodWinsOverThePreferredOne) {
    PlansPageModel model;
    EXPECT_EQ(model.period(), "yearly") << "without a subscription the page prefers yearly";
    EXPECT_EQ(model.segment(), 1);
    model.choose(0);
    EXPECT_EQ(model.period(), "monthly");
    model.choose(5);
    EXPECT_EQ(model.period(), "yearly");
    EXPECT_TRUE(PlansPageModel::cardsSideBySide(900, 3));
    EXPECT_FALSE(PlansPageModel::cardsSideBySide(899, 3));
    EXPECT_FALSE(PlansPageModel::cardsSideBySide(1200, 0));
    EXPECT_TRUE(PlansPageModel::standingInRow(760));
    EXPECT_FALSE(PlansPageModel::standingInRow(759));
}

TEST(PlansPage, TheVatNoteOnlyWhenPricesExcludeIt) {
    PlanCatalogue c;
    c.vatRate = QStringLiteral("10");
    EXPECT_EQ(
        vatNote(c),
        QStringLiteral(
            "قیمت‌ها بدون مالیات بر ارزش افزوده است؛ ۱۰٪ هنگام صدور فاکتور اضافه می‌شود."));
    c.vatIncludedInPrice = true;
    EXPECT_TRUE(vatNote(c).isEmpty());
}

// The wallet buttons of the plans pages follow the routes of the build: the
// store's build has no wallet page, so it shows no button to it.
TEST(PlansPage, TheWalletButtonOnlyWhereTheBuildHasTheWallet) {
    for (const auto& [channel, shown] :
         {std::pair{ReleaseChannel::direct, true}, {ReleaseChannel::dorva, false}})
        for (bool desktop : {true, false}) {
            ProviderScope scope;
            scope.overrideWith<Router>(routerProvider, [channel, desktop](ProviderScope&) {
                return std::make_shared<Router>(pageTableFor(channel, desktop),
                                                [] { return RedirectInputs{}; });
            });
            EXPECT_EQ(scope.read(billingHubProvider).walletShown(), shown)
                << releaseChannelName(channel).toStdString() << (desktop ? " desktop" : " compact");
        }
}

} // namespace plans_page_model_test
} // namespace quelbor::billing
