#include "app/features/billing/subscription_controller.h"

#include "app/core/detached.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/billing_texts.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"

#include <QCoro/QCoroFuture>

namespace quelbor::billing {

const Provider<SubscriptionController> subscriptionControllerProvider{
    "subscriptionControllerProvider", [](ProviderScope& scope) {
        auto c = std::make_shared<SubscriptionController>(scope);
        c->followSession(scope);
        QObject::connect(c.get(), &Loadable::invalidated, &scope.read(planChangesProvider),
                         &PlanChanges::changed);
        return c;
    }};

const Provider<PlanChanges> planChangesProvider{
    "planChangesProvider", [](ProviderScope&) { return std::make_shared<PlanChanges>(); }};

SubscriptionController::SubscriptionController(ProviderScope& scope, QObject* parent)
    : Loadable(parent)
    , _scope(scope) {}

namespace {
// Both reads run side by side; the load fails once both have ended.
QCoro::Task<SubscriptionView> fetchView(std::shared_ptr<BillingRepository> repo) {
    auto plans = repo->plans();
    auto overview = repo->subscription();
    std::optional<PlanCatalogue> catalogue;
    std::optional<SubscriptionOverview> sub;
    std::exception_ptr first, second;
    try {
        catalogue = co_await std::move(plans);
    } catch (...) {
        first = std::current_exception();
    }
    try {
        sub = co_await std::move(overview);
    } catch (...) {
        second = std::current_exception();
    }
    // The service's own failure (a refusal, Retry-After) is what the page shows.
    if (first)
        std::rethrow_exception(first);
    if (second)
        std::rethrow_exception(second);
    co_return SubscriptionView{*catalogue, *sub};
}
} // namespace

QCoro::Task<std::function<void()>> SubscriptionController::fetch() {
    auto view = co_await fetchView(_scope.get(billingRepositoryProvider));
    co_return [this, view] { _value = view; };
}

QCoro::Task<bool> SubscriptionController::setAutoRenew(bool enabled) {
    const bool answered = co_await _scope.read(billingRepositoryProvider).setAutoRenew(enabled);
    co_await refresh();
    co_return answered;
}

void SubscriptionController::switchAutoRenew(bool enabled) {
    if (_autoRenewBusy)
        return;
    runDetached(switchAutoRenewTask(enabled), "auto-renew switch");
}

QCoro::Task<> SubscriptionController::switchAutoRenewTask(bool enabled) {
    auto alive = this->alive();
    _autoRenewBusy = true;
    emit changed();
    std::optional<QString> failure;
    try {
        const bool answered = co_await setAutoRenew(enabled);
        if (*alive && answered != enabled)
            emit snack("note", billingTexts().autoRenewUnavailable);
    } catch (...) {
        failure = billingFailureText(std::current_exception());
    }
    if (failure && *alive) {
        // The switch shows what the service holds, whatever the failed change did.
        co_await refresh();
        if (*alive)
            emit snack("failure", *failure);
    }
    if (*alive) {
        _autoRenewBusy = false;
        emit changed();
    }
}

QVariant SubscriptionController::present() const {
    return _value ? QVariant(subscription_texts::statusCard(*_value)) : QVariant();
}

QVariantMap SubscriptionController::screen(const QString& period) const {
    if (!_value)
        return {};
    const BillingPeriod p = period.isEmpty() ? _value->preferredPeriod() : periodFromRoute(period);
    return subscription_texts::screen(*_value, p);
}

namespace subscription_texts {

QVariantMap statusCard(const SubscriptionView& view) {
    const auto s = view.current();
    if (!s || s->isFree)
        return {
            {"free", true}, {"title", billingTexts().freePlanTitle}, {"text", billingTexts().freePlanText}};
    const bool soon = s->daysRemaining && *s->daysRemaining >= 0 && *s->daysRemaining <= 7;
    QString remaining;
    if (!s->daysRemaining)
        remaining = billingTexts().noExpiry;
    else
        remaining =
            toPersianDigits(QString::number(*s->daysRemaining) + QStringLiteral(" روز باقی مانده — تا ") +
                            s->expiresAtJalali.value_or(QString()));
    const PlanUsage& u = view.overview.limits;
    const qint64 percent = view.overview.autoRenewDiscountPercent;
    return {
        {"free", false},
        {"highlighted", s->graceUntilJalali.has_value() || soon},
        {"planName", s->planName},
        {"statusLabel", label(s->status)},
        {"statusRole", colorRole(s->status)},
        {"remaining", remaining},
        {"remainingWarn", soon},
        {"grace", s->graceUntilJalali
                      ? toPersianDigits(QStringLiteral("اشتراک منقضی شده و در مهلت ارفاقی است. سرویس تا ") +
                                        *s->graceUntilJalali + QStringLiteral(" برقرار می\u200cماند."))
                      : QString()},
        {"renewalError", s->lastRenewalError.value_or(QString())},
        {"usage",
         toPersianDigits(QStringLiteral("آدرس ثبت\u200cشده: ") + QString::number(u.authorizedIpsUsed) +
                         QStringLiteral(" از ") + QString::number(u.maxAuthorizedIps))},
        {"usageWarn", u.authorizedIpsUsed >= u.maxAuthorizedIps},
        {"autoRenewAvailable", view.overview.autoRenewAvailable},
        {"autoRenew", s->autoRenew},
        {"autoRenewText",
         percent < 1
             ? billingTexts().renewsItself
             : toPersianDigits(
                   QStringLiteral("با تمدید خودکار ") + QString::number(percent) +
                   QStringLiteral("٪ تخفیف می\u200cگیرید و سرویس بدون وقفه ادامه پیدا می\u200cکند."))},
    };
}

QString bestYearlyDiscount(const std::vector<Plan>& plans) {
    qint64 best = 0;
    for (const Plan& p : plans) {
        if (p.isFree)
            continue;
        bool ok = false;
        const qint64 n = p.yearlyDiscountPercent.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
        if (ok)
            best = std::max(best, n);
    }
    if (best < 1)
        return {};
    return toPersianDigits(QString::number(best)) + QStringLiteral("٪ تخفیف");
}

QString vatNote(const PlanCatalogue& catalogue) {
    if (catalogue.vatIncludedInPrice)
        return {};
    return toPersianDigits(QStringLiteral("قیمت\u200cها بدون مالیات بر ارزش افزوده است؛ ") +
                           catalogue.vatRate + QStringLiteral("٪ هنگام صدور فاکتور اضافه می\u200cشود."));
}

QVariantMap screen(const SubscriptionView& view, BillingPeriod period) {
    const bool yearly = period == BillingPeriod::yearly;
    QVariantList cards;
    for (const Plan& p : view.catalogue.plans) {
        QString chip, chipRole;
        if (p.isCurrent) {
            chip = billingTexts().currentPlan;
            chipRole = "success";
        } else if (p.badge && !p.badge->isEmpty()) {
            chip = *p.badge;
            chipRole = "accent";
        }
        const Money price = yearly ? p.yearlyIrr : p.monthlyIrr;
        QStringList features;
        for (const QString& f : p.features)
            features << f;
        cards.append(QVariantMap{
            {"id", p.id},
            {"name", p.name},
            {"highlighted", p.isCurrent},
            {"chip", chip},
            {"chipRole", chipRole},
            {"description", rightToLeft(p.description.value_or(QString()))},
            {"free", p.isFree},
            {"price", p.isFree ? billingTexts().free : price.grouped()},
            {"priceUnit", p.isFree ? QString()
                          : yearly ? billingTexts().perYear
                                   : billingTexts().perMonth},
            {"monthlyEquivalent", !p.isFree && yearly
                                      ? QStringLiteral("ماهی ") + p.yearlyMonthlyEquivalentIrr.grouped()
                                      : QString()},
            {"saving", yearly && !p.isFree && p.yearlySavingIrr.amountIrr() > 0
                           ? p.yearlySavingIrr.label() + QStringLiteral(" کمتر از پرداخت ماهانه")
                           : QString()},
            {"features", features},
            {"buyLabel", p.isFree      ? QString()
                         : p.isCurrent ? QStringLiteral("تمدید ") + label(period)
                                       : billingTexts().buy},
            {"checkoutPath", QStringLiteral("/subscription/checkout?plan=") + QString::number(p.id) +
                                 QStringLiteral("&period=") + wireText(period)},
        });
    }
    const QString discount = bestYearlyDiscount(view.catalogue.plans);
    return {
        {"period", wireText(period)},
        {"sectionTitle", view.hasPaidPlan() ? billingTexts().changePlan : billingTexts().plans},
        {"sectionSubtitle", vatNote(view.catalogue)},
        {"yearlyLabel", discount.isEmpty() ? billingTexts().yearly : QStringLiteral("سالانه · ") + discount},
        {"plans", cards},
    };
}

} // namespace subscription_texts

} // namespace quelbor::billing
