#pragma once
// The billing subsystem's one way to the service: each call sends one request
// through the ApiClient and reads the answer as its record. No cache, no state.
//
//   auto& billing = scope.read(billingRepositoryProvider);
//   Quote q = co_await billing.quote(std::nullopt, BillingPeriod::yearly, planId);

#include "app/core/provider.h"
#include "app/features/billing/billing_records.h"
#include "app/net/api_client.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace quelbor::billing {

struct WalletPayment {
    Invoice invoice;
    std::optional<Subscription> subscription;
};

class BillingRepository {
public:
    explicit BillingRepository(std::shared_ptr<ApiClient> api)
        : _api(std::move(api)) {}

    static constexpr int invoicesPageSize = 20;
    static constexpr int movementsPageSize = 30;

    QCoro::Task<PlanCatalogue> plans();
    QCoro::Task<SubscriptionOverview> subscription();
    // The flag the service answered; the asked one when it answered none.
    QCoro::Task<bool> setAutoRenew(bool enabled);
    // The code is sent only when it is a non-empty text.
    QCoro::Task<Quote> quote(std::optional<QString> discountCode, BillingPeriod period, qint64 planId);
    QCoro::Task<Invoice> createInvoice(std::optional<QString> discountCode, BillingPeriod period,
                                       qint64 planId);
    QCoro::Task<WalletPayment> payFromWallet(qint64 invoiceId);
    QCoro::Task<Paged<Invoice>> invoices(qint64 offset = 0);
    QCoro::Task<InvoiceDetail> invoice(qint64 invoiceId);
    QCoro::Task<RefundState> refundState(qint64 invoiceId);
    QCoro::Task<RefundRequest> requestRefund(qint64 invoiceId, QString reason);
    QCoro::Task<> withdrawRefund(qint64 requestId);
    QCoro::Task<Wallet> wallet();
    QCoro::Task<Paged<WalletMovement>> movements(qint64 offset = 0);
    QCoro::Task<TopupIntent> startTopup(Money amount, QString gateway, QString idempotencyKey,
                                        std::optional<qint64> invoiceId, std::optional<QString> payCurrency);
    QCoro::Task<GiftRedemption> redeemGift(QString code);
    QCoro::Task<CryptoQuote> cryptoNetworks(Money amount);
    QCoro::Task<PaymentStatus> paymentStatus(qint64 paymentId);

private:
    std::shared_ptr<ApiClient> _api;
};

// The missing amount of a wallet payment the service refused for lack of
// balance, or none for any other failure. A shortfall that is no readable
// amount is none too: the refusal then shows as the failure it is, rather
// than as a top-up of a made-up amount.
std::optional<Money> shortfallFrom(std::exception_ptr error);

// Whether a wallet payment went through: the pay answer's invoice when it
// reads "paid", else the invoice read back; none when that read fails (the
// outcome is unknown).
QCoro::Task<std::optional<bool>> paidOnService(std::shared_ptr<BillingRepository> repo, Invoice invoice);

// Told when a wallet payment may or may not have gone through.
QString unknownPaymentText();
// Told when the invoice, read back after a payment, is not paid.
QString unpaidInvoiceText();
// What a failed billing step tells the user: a service error's message, an
// answer that does not read as such, anything else the generic text.
QString billingFailureText(std::exception_ptr error);
// An answer the service gave for a request it may have carried out: it came
// with a success status but does not read (the request's effect is unknown).
bool unreadableSuccess(std::exception_ptr error);

inline const Provider<BillingRepository> billingRepositoryProvider{
    "billingRepositoryProvider",
    [](ProviderScope& scope) { return std::make_shared<BillingRepository>(scope.get(apiClientProvider)); }};

} // namespace quelbor::billing
