/*
 * Sends the billing requests through _api and turns the answers into records. A method builds its
 * path, query or body, awaits one call and hands the JSON to a record's fromJson or a json helper;
 * withdrawRefund alone ignores the answer. Failures are not caught in these methods but leave
 * through the awaited task. The free functions at the end then examine such a caught exception:
 * they find a wallet shortfall, choose the text to show, or tell whether the service had already
 * accepted the request.
 */
#include "app/features/billing/billing_repository.h"

#include "app/features/billing/billing_texts.h"
#include "app/net/api_exception.h"
#include "app/ui_kit/async_value.h"

namespace quelbor::billing {

namespace {

// Shared by quote and createInvoice, so the same choices are priced and invoiced with the same
// body.
QJsonObject purchaseBody(const std::optional<QString>& code, BillingPeriod period, qint64 planId) {
    QJsonObject body{{"plan_id", planId}, {"period", wireText(period)}};
    // A missing code and an empty one are treated alike: the key is left out of the body.
    if (code && !code->isEmpty())
        body.insert("discount_code", *code);
    return body;
}

// Joins prefix, decimal id and suffix, so "/api/billing/invoices/", 42 and "/pay" give
// "/api/billing/invoices/42/pay". The slashes must be in the arguments, as none are added.
QString idPath(const char* prefix, qint64 id, const char* suffix = "") {
    return QLatin1String(prefix) + QString::number(id) + QLatin1String(suffix);
}

} // namespace

QCoro::Task<PlanCatalogue> BillingRepository::plans() {
    co_return PlanCatalogue::fromJson(co_await _api->get(QStringLiteral("/api/billing/plans")));
}

QCoro::Task<SubscriptionOverview> BillingRepository::subscription() {
    co_return SubscriptionOverview::fromJson(co_await _api->get(QStringLiteral("/api/billing/subscription")));
}

QCoro::Task<bool> BillingRepository::setAutoRenew(bool enabled) {
    const QJsonObject body{{QStringLiteral("enabled"), enabled}};
    const QJsonObject answer =
        co_await _api->post(QStringLiteral("/api/billing/subscription/auto-renew"), body);
    // The service's answer wins over the requested value: asking for true and reading false
    // returns false. If the key is absent or null, the requested value is taken as accepted.
    co_return json::optFlag(answer, QStringLiteral("auto_renew")).value_or(enabled);
}

QCoro::Task<Quote> BillingRepository::quote(std::optional<QString> discountCode, BillingPeriod period,
                                            qint64 planId) {
    const QJsonObject body = purchaseBody(discountCode, period, planId);
    co_return Quote::fromJson(co_await _api->post(QStringLiteral("/api/billing/quote"), body));
}

QCoro::Task<Invoice> BillingRepository::createInvoice(std::optional<QString> discountCode,
                                                      BillingPeriod period, qint64 planId) {
    const QJsonObject body = purchaseBody(discountCode, period, planId);
    co_return Invoice::fromJson(co_await _api->post(QStringLiteral("/api/billing/invoices"), body));
}

// By the time the answer is read the service has already handled the payment, so a read failure
// here does not mean that nothing was paid. unreadableSuccess recognises that case.
QCoro::Task<WalletPayment> BillingRepository::payFromWallet(qint64 invoiceId) {
    const QJsonObject answer = co_await _api->post(idPath("/api/billing/invoices/", invoiceId, "/pay"));
    const QJsonValue invoice = answer.value(QStringLiteral("invoice"));
    // Must come before toObject(), which would otherwise make an empty object of a missing invoice
    // and hide the real cause.
    json::requireObject(invoice, QStringLiteral("invoice"));
    WalletPayment paid{Invoice::fromJson(invoice.toObject()), std::nullopt};
    if (const auto s = json::optObject(answer, QStringLiteral("subscription")))
        paid.subscription = Subscription::fromJson(*s);
    co_return paid;
}

QCoro::Task<Paged<Invoice>> BillingRepository::invoices(qint64 offset) {
    // The offset counts entries, not pages: to continue a list, pass the number of items already
    // gathered.
    const QueryParams query{{QStringLiteral("limit"), invoicesPageSize}, {QStringLiteral("offset"), offset}};
    const QJsonObject answer = co_await _api->get(QStringLiteral("/api/billing/invoices"), query);
    co_return Paged<Invoice>::fromJson(answer, QStringLiteral("invoices"));
}

QCoro::Task<InvoiceDetail> BillingRepository::invoice(qint64 invoiceId) {
    co_return InvoiceDetail::fromJson(co_await _api->get(idPath("/api/billing/invoices/", invoiceId)));
}

QCoro::Task<RefundState> BillingRepository::refundState(qint64 invoiceId) {
    co_return RefundState::fromJson(
        co_await _api->get(idPath("/api/billing/invoices/", invoiceId, "/refund")));
}

QCoro::Task<RefundRequest> BillingRepository::requestRefund(qint64 invoiceId, QString reason) {
    const QJsonObject body{{QStringLiteral("reason"), reason}};
    co_return RefundRequest::fromJson(
        co_await _api->post(idPath("/api/billing/invoices/", invoiceId, "/refund"), body));
}

// Takes the id of the refund request, not of the invoice. Completion without an exception is the
// only sign of success.
QCoro::Task<> BillingRepository::withdrawRefund(qint64 requestId) {
    co_await _api->del(idPath("/api/billing/refund-requests/", requestId));
}

QCoro::Task<Wallet> BillingRepository::wallet() {
    co_return Wallet::fromJson(co_await _api->get(QStringLiteral("/api/billing/wallet")));
}

QCoro::Task<Paged<WalletMovement>> BillingRepository::movements(qint64 offset) {
    const QueryParams query{{QStringLiteral("limit"), movementsPageSize}, {QStringLiteral("offset"), offset}};
    const QJsonObject answer = co_await _api->get(QStringLiteral("/api/billing/wallet/transactions"), query);
    co_return Paged<WalletMovement>::fromJson(answer, QStringLiteral("transactions"));
}

// The caller supplies the idempotency key and it is sent unchanged, so a repeat of the same top-up
// can carry the same key. Parameters are taken by value because a coroutine copies them into its
// frame, while a reference could dangle after a suspension.
QCoro::Task<TopupIntent> BillingRepository::startTopup(Money amount, QString gateway, QString idempotencyKey,
                                                       std::optional<qint64> invoiceId,
                                                       std::optional<QString> payCurrency) {
    // The cast selects QJsonValue's qint64 constructor; an integer type such as long would be
    // ambiguous between its numeric overloads.
    QJsonObject body{{QStringLiteral("amount_irr"), qint64(amount.amountIrr())},
                     {QStringLiteral("gateway"), gateway}};
    if (payCurrency)
        body.insert("pay_currency", *payCurrency);
    if (invoiceId)
        body.insert("invoice_id", *invoiceId);
    body.insert("idempotency_key", idempotencyKey);
    co_return TopupIntent::fromJson(co_await _api->post(QStringLiteral("/api/billing/wallet/topup"), body));
}

QCoro::Task<GiftRedemption> BillingRepository::redeemGift(QString code) {
    const QJsonObject body{{QStringLiteral("code"), code}};
    co_return GiftRedemption::fromJson(
        co_await _api->post(QStringLiteral("/api/billing/wallet/redeem-gift"), body));
}

QCoro::Task<CryptoQuote> BillingRepository::cryptoNetworks(Money amount) {
    const QueryParams query{{QStringLiteral("amount_irr"), QVariant::fromValue<qint64>(amount.amountIrr())}};
    co_return CryptoQuote::fromJson(
        co_await _api->get(QStringLiteral("/api/billing/crypto/networks"), query));
}

QCoro::Task<PaymentStatus> BillingRepository::paymentStatus(qint64 paymentId) {
    co_return PaymentStatus::fromJson(
        co_await _api->get(idPath("/api/billing/payments/", paymentId, "/status")));
}

std::optional<Money> shortfallFrom(std::exception_ptr error) {
    // std::rethrow_exception requires a non-null pointer, so an empty one is answered first.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        // Other refusals have no shortfall to report. The detail is tested here because the next
        // step dereferences it.
        if (e.reason() != QStringLiteral("insufficient_balance") || !e.detail())
            return std::nullopt;
        const QJsonValue v = e.detail()->value("shortfall_irr");
        // QJsonObject::value gives undefined for a missing key, so both that and an explicit null
        // end as none before any parsing.
        if (v.isNull() || v.isUndefined())
            return std::nullopt;
        return Money::tryParse(v);
    } catch (...) {
    }
    return std::nullopt;
}

// Has three results: true for paid, false for not paid, none when the service could not be asked.
// Test has_value() and the value separately, since an optional holding false is itself true in a
// condition. The shared pointer keeps the repository alive while the request is suspended.
QCoro::Task<std::optional<bool>> paidOnService(std::shared_ptr<BillingRepository> repo, Invoice invoice) {
    // An invoice already known as paid needs no request; other statuses may be out of date and are
    // fetched again.
    if (invoice.status == InvoiceStatus::paid)
        co_return true;
    try {
        const InvoiceDetail d = co_await repo->invoice(invoice.id);
        co_return d.invoice.status == InvoiceStatus::paid;
    } catch (...) {
        // A failed lookup must stay distinct from "not paid", or a caller could offer to pay a
        // settled invoice again.
        co_return std::nullopt;
    }
}

QString unpaidInvoiceText() {
    return billingTexts().unpaidInvoice;
}

// The pointer must hold an exception. An ApiException speaks for itself, and anything unrecognised
// gets the generic text.
QString billingFailureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.message();
    } catch (const BillingReadError&) {
        // Borrows the API layer's wording, so a body that fails as a record reads the same to the
        // user as one that fails earlier.
        return ApiException::unreadable(0).message();
    } catch (...) {
    }
    return kit::AsyncError::genericText();
}

// True when the service reported success but its answer could not be read, so the requested action
// may have taken effect and should be checked before it is repeated.
bool unreadableSuccess(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        // The status is tested for presence before it is dereferenced. With an unreadable body,
        // 200 gives true, while 404, a network failure or no status gives false.
        return !e.isNetwork() && e.statusCode() && *e.statusCode() >= 200 && *e.statusCode() < 300;
    } catch (const BillingReadError&) {
        // Records are read only after the awaited call has returned an answer, so this error also
        // counts as a request that got through.
        return true;
    } catch (...) {
    }
    return false;
}

QString unknownPaymentText() {
    return billingTexts().unknownPayment;
}

} // namespace quelbor::billing
