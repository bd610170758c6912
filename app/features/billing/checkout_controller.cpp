#include "app/features/billing/checkout_controller.h"

#include "app/core/detached.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/billing_texts.h"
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
                                                 qint64 planId, std::optional<Invoice> payable) {
    auto repo = _scope.get(billingRepositoryProvider);
    if (payable) {
        _invoice = payable;
    } else {
        std::optional<Invoice> created;
        std::exception_ptr failed;
        try {
            created = co_await repo->createInvoice(code, period, planId);
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) {
            _maybeCreated = unreadableSuccess(failed);
            if (_maybeCreated)
                _scope.read(invoicesProvider).invalidate();
            std::rethrow_exception(failed);
        }
        _invoice = created;
        // "See it in the invoices" leads to a list that holds it.
        _scope.read(invoicesProvider).invalidate();
    }
    const Invoice invoice = *_invoice;
    std::exception_ptr refusal;
    try {
        const WalletPayment paid = co_await repo->payFromWallet(invoice.id);
        _scope.read(subscriptionControllerProvider).invalidate();
        co_return CheckoutPaid{paid.invoice};
    } catch (const ApiException&) {
        refusal = std::current_exception();
    } catch (...) {
        co_return CheckoutUnknown{invoice}; // an answer that does not read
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
    // The code field starts empty; the code in force follows once the new
    // quote is there, and the earlier quote stays visible until then.
    _asked.reset();
    _celebration.clear();
    refreshDetached();
}

void CheckoutController::clearValue() {
    _value.reset();
    _code.reset();
    _asked.reset();
    _kept.reset();
    _unsure.reset();
}

QCoro::Task<std::function<void()>> CheckoutController::fetch() {
    const std::optional<QString> asked = _asked;
    const Quote q =
        co_await _scope.read(billingRepositoryProvider).quote(asked, _target.period, _target.planId);
    // A refused code leaves force: the quote shown is the one without it.
    co_return [this, q, asked] {
        _value = q;
        _code = q.discountOk ? asked : std::nullopt;
    };
}

QCoro::Task<> CheckoutController::applyCode(QString text) {
    const QString code = text.trimmed();
    _asked = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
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

QCoro::Task<std::optional<bool>> CheckoutController::confirmPaid(Invoice invoice) {
    auto alive = this->alive();
    const std::optional<bool> paid = co_await paidOnService(_scope.get(billingRepositoryProvider), invoice);
    if (!*alive)
        co_return std::nullopt;
    if (paid.value_or(true)) {
        _scope.read(subscriptionControllerProvider).invalidate();
        _scope.read(walletControllerProvider).invalidate();
        _scope.read(invoicesProvider).invalidate();
    }
    co_return paid;
}

QCoro::Task<CheckoutController::Earlier> CheckoutController::earlierInvoice(std::optional<QString> code) {
    Earlier out;
    auto alive = this->alive();
    if (!_kept && _unsure) {
        const Unsure unsure = *_unsure;
        const Paged<Invoice> page = co_await _scope.read(billingRepositoryProvider).invoices();
        if (!*alive || _kept)
            co_return out;
        _unsure.reset();
        if (unsure.code != code)
            co_return out;                  // made for another code: a new one is made
        for (const Invoice& i : page.items) // newest first
            if (i.isPayable && i.status == InvoiceStatus::pending && i.totalIrr == unsure.total) {
                _kept = Kept{i, code};
                out.invoice = i;
                break;
            }
        co_return out;
    }
    if (!_kept)
        co_return out;
    const qint64 id = _kept->invoice.id;
    const InvoiceDetail now = co_await _scope.read(billingRepositoryProvider).invoice(id);
    if (!*alive || !_kept || _kept->invoice.id != id)
        co_return out;
    if (now.invoice.status == InvoiceStatus::paid) {
        out.invoice = now.invoice;
        out.paid = true;
    } else if (now.invoice.isPayable && _kept->code == code) {
        out.invoice = now.invoice;
    } else {
        _kept.reset(); // cancelled, or made for another code
    }
    co_return out;
}

QCoro::Task<> CheckoutController::buy() {
    if (_busy)
        co_return;
    auto alive = this->alive();
    _busy = true;
    emit changed();
    // The code of the quote on the screen, also while another one is asked.
    const std::optional<QString> code = _code;
    const std::optional<Money> quoted = _value ? std::optional<Money>(_value->totalIrr) : std::nullopt;
    const PaymentFlow::Visit visit = _flow.visit();
    CheckoutAction action(_scope);
    std::optional<CheckoutOutcome> outcome;
    try {
        const Earlier earlier = co_await earlierInvoice(code);
        if (earlier.paid)
            outcome = CheckoutPaid{*earlier.invoice};
        else
            outcome = co_await action.buy(code, _target.period, _target.planId, earlier.invoice);
    } catch (...) {
        // Whatever failed is told; the invoice the attempt may have made stays
        // for the next press.
        if (*alive)
            emit snack("failure", billingFailureText(std::current_exception()));
    }
    if (!*alive)
        co_return;
    // Until it reads back as paid, the invoice of this attempt is the one
    // the next attempt pays: a second press never makes a second invoice.
    if (action.invoice())
        _kept = Kept{*action.invoice(), code};
    else if (action.maybeCreated() && quoted)
        _unsure = Unsure{code, *quoted};
    // A definite read tells "not paid"; only a failed read leaves it unknown.
    const auto untold = [this](std::optional<bool> confirmed) {
        if (confirmed)
            emit snack("failure", unpaidInvoiceText());
        else
            emit snack("note", unknownPaymentText());
    };
    std::optional<Invoice> celebrate;
    if (outcome) {
        if (const auto* paid = std::get_if<CheckoutPaid>(&*outcome)) {
            const std::optional<bool> confirmed = co_await confirmPaid(paid->invoice);
            if (!*alive)
                co_return;
            if (confirmed.value_or(false))
                celebrate = paid->invoice;
            else
                untold(confirmed);
        } else if (const auto* unknown = std::get_if<CheckoutUnknown>(&*outcome)) {
            const std::optional<bool> confirmed = co_await confirmPaid(unknown->invoice);
            if (!*alive)
                co_return;
            if (confirmed.value_or(false))
                celebrate = unknown->invoice;
            else
                untold(confirmed);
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
            const FundOutcome funded = co_await _flow.fund(std::move(sheet), visit);
            if (!*alive)
                co_return;
            if (funded.started)
                _scope.read(walletControllerProvider).invalidate();
            if (funded.started && funded.settled() && !funded.abandoned) {
                const std::optional<bool> confirmed = co_await confirmPaid(need.invoice);
                if (!*alive)
                    co_return;
                if (confirmed.value_or(false))
                    celebrate = need.invoice;
                else
                    emit snack("note", billingTexts().paidNotSettled);
            }
        }
    }
    if (celebrate) {
        _kept.reset();
        // The number keeps its own order inside the sentence ("1405-00012").
        _celebration = QStringLiteral("فاکتور ") + isolateLtr(toPersianDigits(celebrate->number)) +
                       QStringLiteral(" پرداخت شد.");
    }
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
        {"label", billingTexts().planAmount}, {"amount", q.subtotalIrr.label()}, {"discount", false}}};
    if (q.periodDiscountIrr.amountIrr() >= 1)
        lines.append(QVariantMap{{"label", billingTexts().yearlyDiscount},
                                 {"amount", QStringLiteral("\u2212 ") + q.periodDiscountIrr.label()},
                                 {"discount", true}});
    if (q.couponDiscountIrr.amountIrr() >= 1)
        lines.append(QVariantMap{{"label", billingTexts().discountCode},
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
        {"payLabel", q.walletCovers() ? billingTexts().payFromWallet : billingTexts().pay},
        {"payIcon", q.walletCovers() ? QStringLiteral("wallet") : QStringLiteral("lock")},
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
