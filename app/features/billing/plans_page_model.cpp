#include "app/features/billing/plans_page_model.h"

#include "app/features/billing/billing_texts.h"
#include "app/features/billing/subscription_controller.h"
#include "app/net/digits.h"

#include <algorithm>

namespace quelbor::billing {

const PlansPageTexts& plansPageTexts() {
    static const PlansPageTexts texts{
        .title = billingTexts().subscriptionTitle,
        .subtitle = QStringLiteral("پلن، زمان باقی\u200cمانده و خرید یا تمدید"),
        .wallet = billingTexts().wallet,
        .invoices = billingTexts().invoices,
        .daysLeft = QStringLiteral("روز مانده"),
        .registeredNetworks = QStringLiteral("شبکه\u200cهای ثبت\u200cشده"),
        .autoRenew = billingTexts().autoRenew,
        .noSubscriptionTitle = QStringLiteral("هنوز اشتراکی ندارید"),
        .noSubscriptionText =
            QStringLiteral("یکی از پلن\u200cهای زیر را انتخاب کنید؛ همه با DNS هوشمند و پشتیبانی."),
        .recommended = QStringLiteral("پیشنهاد ما"),
        .securePayment = QStringLiteral("پرداخت امن از درگاه بانکی"),
        .officialInvoice = QStringLiteral("فاکتور رسمی برای هر خرید"),
        .daysCarried = QStringLiteral("روزهای باقی\u200cمانده با تغییر پلن حساب می\u200cشود"),
        .supportInAll = QStringLiteral("پشتیبانی در همهٔ پلن\u200cها"),
    };
    return texts;
}

namespace plans_page {

std::vector<Plan> paidPlans(const PlanCatalogue& catalogue) {
    std::vector<Plan> out;
    std::copy_if(catalogue.plans.begin(), catalogue.plans.end(), std::back_inserter(out),
                 [](const Plan& p) { return !p.isFree; });
    return out;
}

std::optional<std::size_t> featured(const std::vector<Plan>& paid) {
    for (std::size_t i = 0; i < paid.size(); ++i)
        if (!paid[i].isCurrent && paid[i].badge && !paid[i].badge->isEmpty())
            return i;
    if (paid.size() >= 3)
        return paid.size() / 2;
    return std::nullopt;
}

QString yearlyLabel(const std::vector<Plan>& plans) {
    const QString discount = subscription_texts::bestYearlyDiscount(plans);
    return discount.isEmpty() ? billingTexts().yearly : QStringLiteral("سالانه · ") + discount;
}

QString vatNote(const PlanCatalogue& catalogue) {
    return subscription_texts::vatNote(catalogue);
}

QString heading(const SubscriptionView& view) {
    return view.hasPaidPlan() ? billingTexts().changePlan : billingTexts().plans;
}

QString checkoutPath(qint64 planId, BillingPeriod period) {
    return QStringLiteral("/subscription/checkout?plan=") + QString::number(planId) +
           QStringLiteral("&period=") + wireText(period);
}

QVariantMap standing(const SubscriptionView& view) {
    const auto s = view.current();
    if (!s || s->isFree)
        return {{"subscribed", false},
                {"role", "accent"},
                {"title", plansPageTexts().noSubscriptionTitle},
                {"text", plansPageTexts().noSubscriptionText}};
    const bool urgent = (s->daysRemaining && *s->daysRemaining >= 0 && *s->daysRemaining <= 7) ||
                        s->graceUntilJalali.has_value();
    const double length = s->period == BillingPeriod::yearly ? 365.0 : 30.0;
    const double ring = s->daysRemaining ? std::clamp(double(*s->daysRemaining) / length, 0.0, 1.0) : 1.0;
    QString dateLine;
    if (s->graceUntilJalali)
        dateLine = QStringLiteral("منقضی شده؛ سرویس تا ") + *s->graceUntilJalali +
                   QStringLiteral(" در مهلت ارفاقی برقرار است");
    else if (!s->expiresAtJalali)
        dateLine = billingTexts().noExpiry;
    else
        dateLine = QStringLiteral("اعتبار تا ") + *s->expiresAtJalali;
    const PlanUsage& u = view.overview.limits;
    const qint64 percent = view.overview.autoRenewDiscountPercent;
    return {
        {"subscribed", true},
        {"role", urgent ? "warning" : "accent"},
        {"urgent", urgent},
        {"ring", ring},
        {"days",
         s->daysRemaining ? toPersianDigits(QString::number(*s->daysRemaining)) : QStringLiteral("∞")},
        {"planName", s->planName},
        {"statusLabel", label(s->status)},
        {"statusRole", colorRole(s->status)},
        {"dateLine", toPersianDigits(dateLine)},
        {"dateRole", urgent ? "warning" : "secondary"},
        {"renewalError", s->lastRenewalError.value_or(QString())},
        {"networks", toPersianDigits(QString::number(u.authorizedIpsUsed) + QStringLiteral(" از ") +
                                     QString::number(u.maxAuthorizedIps))},
        {"networksFraction",
         u.maxAuthorizedIps > 0
             ? std::clamp(double(u.authorizedIpsUsed) / double(u.maxAuthorizedIps), 0.0, 1.0)
             : 0.0},
        {"networksRole", u.authorizedIpsUsed < u.maxAuthorizedIps ? "accent" : "warning"},
        {"autoRenewAvailable", view.overview.autoRenewAvailable},
        {"autoRenew", s->autoRenew},
        {"autoRenewText",
         percent < 1
             ? billingTexts().renewsItself
             : toPersianDigits(
                   QStringLiteral("با تمدید خودکار ") + QString::number(percent) +
                   QStringLiteral(
                       "٪ تخفیف می‌گیرید و سرویس بی‌وقفه ادامه دارد."))},
    };
}

QVariantList cards(const SubscriptionView& view, BillingPeriod period) {
    const bool yearly = period == BillingPeriod::yearly;
    const auto paid = paidPlans(view.catalogue);
    const auto feature = featured(paid);
    QVariantList out;
    for (std::size_t i = 0; i < paid.size(); ++i) {
        const Plan& p = paid[i];
        const bool isFeatured = feature == i;
        QVariantMap pill;
        if (p.isCurrent)
            pill = {{"label", billingTexts().currentPlan}, {"icon", "check-circle"}, {"role", "success"}};
        else if (p.badge && !p.badge->isEmpty())
            pill = {{"label", *p.badge}, {"icon", "star"}, {"role", "accent"}};
        else if (isFeatured)
            pill = {{"label", plansPageTexts().recommended}, {"icon", "star"}, {"role", "accent"}};
        QString second = QStringLiteral(" ");
        if (yearly) {
            second = QStringLiteral("ماهی ") + p.yearlyMonthlyEquivalentIrr.grouped();
            if (p.yearlySavingIrr.amountIrr() >= 1)
                second +=
                    QStringLiteral(" · ") + p.yearlySavingIrr.label() + QStringLiteral(" کمتر از ماهانه");
        }
        out.push_back(QVariantMap{
            {"id", p.id},
            {"name", p.name},
            {"description", rightToLeft(p.description.value_or(QString()))},
            {"pill", pill},
            {"current", p.isCurrent},
            {"featured", isFeatured},
            {"highlighted", p.isCurrent || isFeatured},
            {"highlightRole", p.isCurrent ? "success" : "accent"},
            {"price", (yearly ? p.yearlyIrr : p.monthlyIrr).grouped()},
            {"priceUnit", yearly ? billingTexts().perYear : billingTexts().perMonth},
            {"secondLine", toPersianDigits(second)},
            {"features", p.features},
            {"buyLabel",
             p.isCurrent ? QStringLiteral("تمدید ") + label(period) : QStringLiteral("خرید ") + p.name},
            {"buyIcon", p.isCurrent ? "renew" : "shopping-bag"},
            {"buyKind", !p.isCurrent && isFeatured ? "accent" : "standard"},
            {"checkoutPath", checkoutPath(p.id, period)},
        });
    }
    return out;
}

} // namespace plans_page

PlansPageModel::PlansPageModel(QObject* parent)
    : QObject(parent) {}

void PlansPageModel::setController(SubscriptionController* controller) {
    if (_controller == controller)
        return;
    QObject::disconnect(_watch);
    _controller = controller;
    if (controller)
        _watch = connect(controller, &SubscriptionController::changed, this, &PlansPageModel::changed);
    emit changed();
}

const SubscriptionView* PlansPageModel::view() const {
    return _controller && _controller->value() ? &*_controller->value() : nullptr;
}

bool PlansPageModel::hasView() const {
    return view() != nullptr;
}

BillingPeriod PlansPageModel::shownPeriod() const {
    if (_picked)
        return *_picked;
    return view() ? view()->preferredPeriod() : BillingPeriod::yearly;
}

QString PlansPageModel::period() const {
    return wireText(shownPeriod());
}

int PlansPageModel::segment() const {
    return shownPeriod() == BillingPeriod::monthly ? 0 : 1;
}

QStringList PlansPageModel::segments() const {
    return {label(BillingPeriod::monthly),
            view() ? plans_page::yearlyLabel(view()->catalogue.plans) : label(BillingPeriod::yearly)};
}

QString PlansPageModel::heading() const {
    return view() ? plans_page::heading(*view()) : QString();
}

QString PlansPageModel::vatNote() const {
    return view() ? plans_page::vatNote(view()->catalogue) : QString();
}

QVariantMap PlansPageModel::standing() const {
    return view() ? plans_page::standing(*view()) : QVariantMap{};
}

QVariantList PlansPageModel::cards() const {
    return view() ? plans_page::cards(*view(), shownPeriod()) : QVariantList{};
}

QVariantList PlansPageModel::trust() {
    return {
        QVariantMap{{"icon", "lock"}, {"text", plansPageTexts().securePayment}},
        QVariantMap{{"icon", "receipt"}, {"text", plansPageTexts().officialInvoice}},
        QVariantMap{{"icon", "swap"}, {"text", plansPageTexts().daysCarried}},
        QVariantMap{{"icon", "help"}, {"text", plansPageTexts().supportInAll}},
    };
}

QCoro::QmlTask PlansPageModel::refresh() {
    return [](QPointer<SubscriptionController> c) -> QCoro::Task<> {
        if (c)
            co_await c->refresh();
    }(_controller);
}

void PlansPageModel::choose(int segment) {
    const BillingPeriod p = segment == 0 ? BillingPeriod::monthly : BillingPeriod::yearly;
    if (_picked == p)
        return;
    _picked = p;
    emit changed();
}

} // namespace quelbor::billing
