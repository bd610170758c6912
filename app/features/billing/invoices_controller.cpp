#include "app/features/billing/invoices_controller.h"

#include "app/core/detached.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/billing_texts.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/billing/wallet_controller.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"

namespace quelbor::billing {

const Provider<InvoicesController> invoicesProvider{"invoicesProvider", [](ProviderScope& scope) {
                                                        auto c = std::make_shared<InvoicesController>(scope);
                                                        c->followSession(scope);
                                                        return c;
                                                    }};

const ProviderFamily<InvoiceDetailController, qint64> invoiceProvider{
    "invoiceProvider", [](ProviderScope& scope, const qint64& id) {
        auto c = std::make_shared<InvoiceDetailController>(scope, id);
        c->followSession(scope);
        c->refund()->followSession(scope);
        return c;
    }};

// ---- the list -------------------------------------------------------------

InvoicesController::InvoicesController(ProviderScope& scope, QObject* parent)
    : Loadable(parent)
    , _scope(scope) {
    connect(this, &Loadable::changed, this, [this] {
        if (!hasValue())
            ++_moreGeneration;
    });
}

QCoro::Task<std::function<void()>> InvoicesController::fetch() {
    const Paged<Invoice> page = co_await _scope.read(billingRepositoryProvider).invoices(0);
    co_return [this, page] {
        _value = page;
        _loadingMore = false;
    };
}

QCoro::Task<> InvoicesController::loadMore() {
    if (!_value || !_value->hasMore() || _loadingMore)
        co_return;
    auto alive = this->alive();
    const int generation = ++_moreGeneration;
    _loadingMore = true;
    emit changed();
    std::optional<Paged<Invoice>> page;
    try {
        page = co_await _scope.read(billingRepositoryProvider)
                   .invoices(static_cast<qint64>(_value->items.size()));
    } catch (...) {
    }
    if (!*alive || generation != _moreGeneration)
        co_return;
    _loadingMore = false;
    if (page && _value) {
        _value->items.insert(_value->items.end(), page->items.begin(), page->items.end());
        _value->total = page->total;
    }
    emit changed();
}

void InvoicesController::loadMoreDetached() {
    runDetached(loadMore(), "invoices page");
}

QVariant InvoicesController::present() const {
    if (!_value)
        return {};
    QVariantList rows;
    for (const Invoice& i : _value->items)
        rows.append(invoice_texts::row(i));
    return QVariantMap{{"rows", rows}, {"hasMore", _value->hasMore()}};
}

// ---- one invoice --------------------------------------------------------------

RefundStateLoad::RefundStateLoad(ProviderScope& scope, qint64 invoiceId, QObject* parent)
    : Loadable(parent)
    , _scope(scope)
    , _invoiceId(invoiceId) {}

QCoro::Task<std::function<void()>> RefundStateLoad::fetch() {
    const RefundState s = co_await _scope.read(billingRepositoryProvider).refundState(_invoiceId);
    co_return [this, s] { _value = s; };
}

QVariant RefundStateLoad::present() const {
    return _value ? QVariant(invoice_texts::refundCard(*_value)) : QVariant();
}

InvoiceDetailController::InvoiceDetailController(ProviderScope& scope, qint64 invoiceId, QObject* parent)
    : Loadable(parent)
    , _scope(scope)
    , _invoiceId(invoiceId)
    , _refund(scope, invoiceId)
    , _flow(scope) {}

QCoro::Task<std::function<void()>> InvoiceDetailController::fetch() {
    const InvoiceDetail d = co_await _scope.read(billingRepositoryProvider).invoice(_invoiceId);
    co_return [this, d] { _value = d; };
}

QVariant InvoiceDetailController::present() const {
    return _value ? QVariant(invoice_texts::document(*_value)) : QVariant();
}

void InvoiceDetailController::reload() {
    invalidate();
    _refund.invalidate();
    _scope.read(invoicesProvider).invalidate();
    _scope.read(walletControllerProvider).invalidate();
    _scope.read(subscriptionControllerProvider).invalidate();
}

void InvoiceDetailController::refreshAll() {
    invalidate();
    _refund.invalidate();
}

QCoro::Task<> InvoiceDetailController::pay() {
    if (_payBusy || !_value)
        co_return;
    auto alive = this->alive();
    const Invoice invoice = _value->invoice;
    const PaymentFlow::Visit visit = _flow.visit();
    _payBusy = true;
    emit changed();
    auto repo = _scope.get(billingRepositoryProvider);
    std::exception_ptr refusal;
    std::optional<Invoice> answered;
    bool unreadable = false;
    try {
        const WalletPayment paid = co_await repo->payFromWallet(_invoiceId);
        answered = paid.invoice;
    } catch (const ApiException&) {
        refusal = std::current_exception();
    } catch (...) {
        unreadable = true; // it may have gone through
    }
    if (!*alive)
        co_return;
    if (answered || unreadable) {
        const std::optional<bool> paid = co_await paidOnService(repo, answered.value_or(invoice));
        if (!*alive)
            co_return;
        reload();
        if (paid.value_or(false))
            emit snack("done", billingTexts().invoicePaid);
        else if (paid)
            emit snack("failure", unpaidInvoiceText());
        else
            emit snack("note", unknownPaymentText());
    } else if (const auto shortfall = shortfallFrom(refusal)) {
        TopupSheetModel::Options sheet; // built outside the co_await (see checkout)
        sheet.preset = *shortfall;
        sheet.invoiceId = _invoiceId;
        sheet.title = QStringLiteral("پرداخت ") + invoice.totalIrr.label();
        sheet.note = billingTexts().settlesAfterPayment;
        const FundOutcome outcome = co_await _flow.fund(std::move(sheet), visit);
        if (*alive && outcome.started)
            reload();
    } else {
        try {
            std::rethrow_exception(refusal);
        } catch (const ApiException& e) {
            emit snack("failure", e.message());
        }
    }
    if (!*alive)
        co_return;
    _payBusy = false;
    emit changed();
}

QCoro::Task<> InvoiceDetailController::requestRefund(QString reason) {
    const QString text = reason.trimmed();
    if (text.isEmpty())
        co_return;
    auto alive = this->alive();
    try {
        co_await _scope.read(billingRepositoryProvider).requestRefund(_invoiceId, text);
        if (!*alive)
            co_return;
        _refund.invalidate();
        emit snack("done", billingTexts().refundRequested);
    } catch (const ApiException& e) {
        if (*alive)
            emit snack("failure", e.message());
    }
}

QCoro::Task<> InvoiceDetailController::withdrawRefund(qint64 requestId) {
    if (_withdrawBusy)
        co_return; // one request at a time
    auto alive = this->alive();
    _withdrawBusy = true;
    emit changed();
    std::exception_ptr other;
    try {
        co_await _scope.read(billingRepositoryProvider).withdrawRefund(requestId);
        if (*alive) {
            _refund.invalidate();
            emit snack("note", billingTexts().refundWithdrawn);
        }
    } catch (const ApiException& e) {
        if (*alive)
            emit snack("failure", e.message());
    } catch (...) {
        other = std::current_exception();
    }
    if (*alive) {
        _withdrawBusy = false;
        emit changed();
    }
    if (other)
        std::rethrow_exception(other);
}

void InvoiceDetailController::payDetached() {
    runDetached(pay(), "invoice payment");
}
void InvoiceDetailController::requestRefundDetached(const QString& reason) {
    runDetached(requestRefund(reason), "refund request");
}
void InvoiceDetailController::withdrawRefundDetached(qint64 requestId) {
    runDetached(withdrawRefund(requestId), "refund withdrawal");
}

// ---- texts ----------------------------------------------------------------

namespace invoice_texts {

QVariantMap row(const Invoice& i) {
    return {{"id", i.id},
            {"title", !i.items.empty() ? i.items.front().description
                                       : QStringLiteral("فاکتور ") + isolateLtr(i.number)},
            {"date", toPersianDigits(i.issuedAtJalali)},
            {"total", i.totalIrr.label()},
            {"statusLabel", i.statusLabel},
            {"statusRole", colorRole(i.status)}};
}

QVariantMap document(const InvoiceDetail& d) {
    const Invoice& i = d.invoice;
    QVariantList meta{
        QVariantMap{{"label", billingTexts().issuedAt}, {"value", toPersianDigits(i.issuedAtJalali)}}};
    if (i.paidAtJalali)
        meta.append(
            QVariantMap{{"label", billingTexts().paidAt}, {"value", toPersianDigits(*i.paidAtJalali)}});
    else if (i.dueAtJalali)
        meta.append(QVariantMap{{"label", billingTexts().dueAt}, {"value", toPersianDigits(*i.dueAtJalali)}});
    QVariantList lines;
    for (const InvoiceLine& l : i.items)
        lines.append(QVariantMap{{"description", l.description}, {"amount", l.totalIrr.label()}});
    QVariantList rows;
    auto deduction = [&](const QString& label, Money m) {
        if (m.amountIrr() > 0)
            rows.append(QVariantMap{
                {"label", label}, {"amount", QStringLiteral("\u2212 ") + m.label()}, {"deduction", true}});
    };
    deduction(billingTexts().periodDiscount, i.periodDiscountIrr);
    deduction(billingTexts().discountCode, i.couponDiscountIrr);
    deduction(billingTexts().autoRenewDiscount, i.autorenewDiscountIrr);
    if (i.hasTax())
        rows.append(QVariantMap{{"label", toPersianDigits(QStringLiteral("مالیات بر ارزش افزوده (") +
                                                          i.vatRate + QStringLiteral("٪)"))},
                                {"amount", i.taxIrr.label()},
                                {"deduction", false}});
    QVariantMap out{{"number", QStringLiteral("شمارهٔ فاکتور ") + isolateLtr(toPersianDigits(i.number))},
                    {"statusLabel", i.statusLabel},
                    {"statusRole", colorRole(i.status)},
                    {"meta", meta},
                    {"lines", lines},
                    {"rows", rows},
                    {"total", i.totalIrr.label()},
                    {"payable", i.isPayable},
                    {"payLabel", QStringLiteral("پرداخت ") + i.totalIrr.label()},
                    {"hasSeller", d.seller.has_value()}};
    if (d.seller) {
        out.insert("sellerName", d.seller->name);
        out.insert("sellerTaxId", d.seller->taxId ? toPersianDigits(*d.seller->taxId) : QString());
        out.insert("sellerVatNote", d.seller->vatNote.value_or(QString()));
    }
    return out;
}

QVariantMap refundCard(const RefundState& s) {
    if (!s.canRequest && !s.request)
        return {};
    QVariantMap card{{"title", billingTexts().refund},
                     {"text", s.request ? s.request->statusLabel : s.message},
                     {"note", s.request ? s.request->decisionNote.value_or(QString()) : QString()},
                     {"canRequest", !s.request && s.canRequest},
                     {"canWithdraw", s.request && s.request->isPending()},
                     {"requestId", s.request ? s.request->id : 0}};
    if (!s.request && s.canRequest)
        card.insert("explanation",
                    toPersianDigits(
                        QStringLiteral("تا ") + QString::number(s.windowDays) +
                        QStringLiteral(" روز پس از خرید و در صورت استفاده\u200cنکردن از سرویس (کمتر از ") +
                        QString::number(s.queryThreshold) +
                        QStringLiteral(" درخواست) قابل درخواست است. تا اینجا ") +
                        QString::number(s.queriesCounted) + QStringLiteral(" درخواست ثبت شده.")));
    return card;
}

} // namespace invoice_texts

} // namespace quelbor::billing
