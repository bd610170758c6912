#include "app/features/billing/checkout_controller.h"

#include "app/core/detached.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/invoices_controller.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/billing/wallet_controller.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"

namespace quelbor::billing {

const ProviderFamily<CheckoutController, CheckoutTarget> checkoutProvider{
    "checkoutProvider", [](ProviderScope& scope, const CheckoutTarget& target) {
        auto c = std::make_shared<CheckoutController>(scope, target);
        c->followSession(scope);
        return c;
    }};

QCoro::Task<CheckoutOutcome> CheckoutAction::buy(std::optional<QString> code, BillingPeriod period,
                                                 qint64 planId) {
    auto repo = _scope.get(billingRepositoryProvider);
    const Invoice invoice = co_await repo->createInvoice(code, period, planId);
    std::exception_ptr refusal;
    try {
        const WalletPayment paid = co_await repo->payFromWallet(invoice.id);
        _scope.read(subscriptionControllerProvider).invalidate();
        co_return CheckoutPaid{paid.invoice};
    } catch (...) {
        refusal = std::current_exception();
    }
    const auto shortfall = shortfallFrom(refusal);
    if (!shortfall)
        std::rethrow_exception(refusal);
    co_return CheckoutNeedsPayment{invoice, *shortfall};
}

CheckoutController::CheckoutController(ProviderScope& scope, CheckoutTarget target, QObject* parent)
    : Loadable(parent)
    , _scope(scope)
    , _target(target)
    , _flow(scope) {}

void CheckoutController::open() {
    _code.reset();
    _celebration.clear();
    // An earlier quote stays visible until the new one arrives.
    refreshDetached();
}

QCoro::Task<std::function<void()>> CheckoutController::fetch() {
    const Quote q =
        co_await _scope.read(billingRepositoryProvider).quote(_code, _target.period, _target.planId);
    co_return [this, q] { _value = q; };
}

QCoro::Task<> CheckoutController::applyCode(QString text) {
    const QString code = text.trimmed();
    _code = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    co_await refresh();
}

void CheckoutController::applyCodeDetached(const QString& text) {
    if (_codeBusy)
        return;
    runDetached(
        [](CheckoutController* self, QString text) -> QCoro::Task<> {
            auto alive = self->alive();
            self->_codeBusy = true;
            emit self->changed();
            co_await self->applyCode(text);
            if (!*alive)
                co_return;
            self->_codeBusy = false;
            emit self->changed();
        }(this, text),
        "discount code");
}

void CheckoutController::buyDetached() {
    if (_busy)
        return;
    runDetached(buy(), "checkout");
}

QCoro::Task<bool> CheckoutController::confirmPaid(Invoice invoice) {
    auto alive = this->alive();
    bool paid = invoice.status == InvoiceStatus::paid;
    if (!paid) {
        try {
            const InvoiceDetail d = co_await _scope.read(billingRepositoryProvider).invoice(invoice.id);
            paid = d.invoice.status == InvoiceStatus::paid;
        } catch (...) {
            paid = false;
        }
    }
    if (!*alive)
        co_return false;
    if (paid) {
        _scope.read(subscriptionControllerProvider).invalidate();
        _scope.read(walletControllerProvider).invalidate();
        _scope.read(invoicesProvider).invalidate();
    }
    co_return paid;
}

QCoro::Task<> CheckoutController::buy() {
    if (_busy)
        co_return;
    auto alive = this->alive();
    _busy = true;
    emit changed();
    std::optional<CheckoutOutcome> outcome;
    try {
        CheckoutAction action(_scope);
        outcome = co_await action.buy(_code, _target.period, _target.planId);
    } catch (const ApiException& e) {
        if (*alive)
            emit snack("failure", e.message());
    } catch (...) {
    }
    if (!*alive)
        co_return;
    std::optional<Invoice> celebrate;
    if (outcome) {
        if (const auto* paid = std::get_if<CheckoutPaid>(&*outcome)) {
            if (co_await confirmPaid(paid->invoice))
                celebrate = paid->invoice;
        } else {
            const auto& need = std::get<CheckoutNeedsPayment>(*outcome);
            // Arguments are built before the co_await: temporaries inside it
            // are destroyed twice by this compiler.
            TopupSheetModel::Options sheet;
            sheet.preset = need.shortfall;
            sheet.invoiceId = need.invoice.id;
            sheet.title = QStringLiteral("پرداخت ") + need.invoice.totalIrr.label();
            sheet.note = toPersianDigits(
                QStringLiteral("موجودی کیف پول ") + need.shortfall.grouped() + QStringLiteral(" تومان") +
                QStringLiteral(" کم دارد. پس از پرداخت، فاکتور خودکار تسویه می\u200cشود."));
            const FundOutcome funded = co_await _flow.fund(std::move(sheet));
            if (!*alive)
                co_return;
            if (funded.started) {
                _scope.read(walletControllerProvider).invalidate();
                if (funded.settled()) {
                    if (co_await confirmPaid(need.invoice))
                        celebrate = need.invoice;
                    else if (*alive)
                        emit snack("note",
                                   QStringLiteral("پرداخت رسید؛ فاکتور هنوز تسویه نشده است. وضعیت آن را در "
                                                  "فاکتورها ببینید."));
                }
            }
        }
    }
    if (!*alive)
        co_return;
    if (celebrate)
        // The number keeps its own order inside the sentence ("1405-00012").
        _celebration = QStringLiteral("فاکتور ") + isolateLtr(toPersianDigits(celebrate->number)) +
                       QStringLiteral(" پرداخت شد.");
    _busy = false;
    emit changed();
}

void CheckoutController::dismissCelebration() {
    if (_celebration.isEmpty())
        return;
    _celebration.clear();
    emit changed();
    emit finished();
}

QVariant CheckoutController::present() const {
    return _value ? QVariant(checkout_texts::page(*_value)) : QVariant();
}

namespace checkout_texts {

QVariantMap page(const Quote& q) {
    QVariantList lines{QVariantMap{
        {"label", QStringLiteral("مبلغ پلن")}, {"amount", q.subtotalIrr.label()}, {"discount", false}}};
    if (q.periodDiscountIrr.amountIrr() >= 1)
        lines.append(QVariantMap{{"label", QStringLiteral("تخفیف دورهٔ سالانه")},
                                 {"amount", QStringLiteral("\u2212 ") + q.periodDiscountIrr.label()},
                                 {"discount", true}});
    if (q.couponDiscountIrr.amountIrr() >= 1)
        lines.append(QVariantMap{{"label", QStringLiteral("کد تخفیف")},
                                 {"amount", QStringLiteral("\u2212 ") + q.couponDiscountIrr.label()},
                                 {"discount", true}});
    if (q.taxIrr.amountIrr() != 0)
        lines.append(QVariantMap{{"label", toPersianDigits(QStringLiteral("مالیات بر ارزش افزوده (") +
                                                           q.vatRate + QStringLiteral("٪)"))},
                                 {"amount", q.taxIrr.label()},
                                 {"discount", false}});
    QVariantMap out{
        {"title", q.planName + QStringLiteral(" — ") + label(q.period)},
        {"lines", lines},
        {"totalIrr", QVariant::fromValue<qint64>(q.totalIrr.amountIrr())},
        {"total", q.totalIrr.label()},
        {"walletCovers", q.walletCovers()},
        {"walletLine", q.walletCovers() ? QStringLiteral("موجودی کیف پول: ") + q.walletBalanceIrr.label()
                                        : QStringLiteral("کیف پول ") + q.shortfallIrr.label() +
                                              QStringLiteral(" کم دارد؛ در مرحلهٔ بعد پرداخت می\u200cکنید.")},
        {"payLabel", q.walletCovers() ? QStringLiteral("پرداخت از کیف پول") : QStringLiteral("پرداخت")},
        {"discountError", !q.discountOk ? q.discountMessage.value_or(QString()) : QString()},
        {"discountNote", q.discountOk ? q.discountMessage.value_or(QString()) : QString()},
        {"showCarryOver", q.currentDaysRemaining > 0},
    };
    if (q.currentDaysRemaining > 0) {
        const QString days = QString::number(q.currentDaysRemaining);
        QString first = q.currentPlanName ? QStringLiteral("اشتراک فعلی شما (") + *q.currentPlanName +
                                                QStringLiteral(") ") + days
                                          : QStringLiteral("اشتراک فعلی شما ") + days;
        first += QStringLiteral(" روز باقی\u200cمانده دارد و با این خرید جایگزین می\u200cشود.");
        const QString second = q.carriedDays > 0
                                   ? QStringLiteral(" ارزش این مدت به دورهٔ جدید منتقل می\u200cشود و ") +
                                         QString::number(q.carriedDays) +
                                         QStringLiteral(" روز به آن اضافه می\u200cگردد.")
                                   : QStringLiteral(" این مدت به دورهٔ جدید منتقل نمی\u200cشود.");
        out.insert("carryOver", toPersianDigits(first + second));
        out.insert("carryOverWarn", q.carriedDays <= 0);
    }
    return out;
}

} // namespace checkout_texts

} // namespace quelbor::billing
