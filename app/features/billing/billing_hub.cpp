#include "app/features/billing/billing_hub.h"

#include "app/core/qml_scope.h"
#include "app/core/router.h"
#include "app/features/billing/checkout_controller.h"
#include "app/features/billing/invoices_controller.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/billing/topup_sheet.h"
#include "app/features/billing/wallet_controller.h"
#include "app/net/digits.h"
#include "app/platform/clipboard.h"

#include <QQmlEngine>

namespace quelbor::billing {

const Provider<BillingHub> billingHubProvider{
    "billingHubProvider", [](ProviderScope& scope) { return std::make_shared<BillingHub>(scope); }};

namespace {
template <class T> T* owned(std::shared_ptr<T> p) {
    QQmlEngine::setObjectOwnership(p.get(), QQmlEngine::CppOwnership);
    return p.get();
}
} // namespace

BillingHub::BillingHub(ProviderScope& scope, QObject* parent)
    : QObject(parent)
    , _scope(scope) {}

SubscriptionController* BillingHub::subscription() {
    return owned(_scope.get(subscriptionControllerProvider));
}
WalletController* BillingHub::wallet() {
    return owned(_scope.get(walletControllerProvider));
}
bool BillingHub::walletShown() const {
    return _scope.read(routerProvider).hasPage(QStringLiteral("/subscription/wallet"));
}

QString shortfallPath(const std::function<bool(const QString&)>& hasPage) {
    const QString wallet = QStringLiteral("/subscription/wallet");
    return !hasPage || hasPage(wallet) ? wallet : QStringLiteral("/subscription");
}

InvoicesController* BillingHub::invoices() {
    return owned(_scope.get(invoicesProvider));
}
CheckoutController* BillingHub::checkout(qint64 planId, const QString& period) {
    return owned(_scope.get(checkoutProvider(CheckoutTarget{planId, periodFromRoute(period)})));
}
InvoiceDetailController* BillingHub::invoice(qint64 invoiceId) {
    return owned(_scope.get(invoiceProvider(invoiceId)));
}
void BillingHub::copyAddress(const QString& address) {
    billing::copyAddress(_scope.read(clipboardProvider), address);
}
QString BillingHub::persianDigits(const QString& text) {
    return toPersianDigits(text);
}

BillingHub* BillingHub::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, billingHubProvider);
}

} // namespace quelbor::billing
