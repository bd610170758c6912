#include "app/features/billing/billing_hub.h"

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

QVariantMap BillingHub::labels() {
    static const QVariantMap all{
        {"subscriptionTitle", QStringLiteral("اشتراک")},
        {"walletTitle", QStringLiteral("کیف پول")},
        {"invoicesTitle", QStringLiteral("فاکتورها")},
        {"invoiceTitle", QStringLiteral("فاکتور")},
        {"checkoutTitle", QStringLiteral("تکمیل خرید")},
        {"monthly", QStringLiteral("ماهانه")},
        {"autoRenew", QStringLiteral("تمدید خودکار")},
        {"payableTotal", QStringLiteral("مبلغ قابل پرداخت")},
        {"discountCode", QStringLiteral("کد تخفیف")},
        {"apply", QStringLiteral("اعمال")},
        {"checkoutNote",
         QStringLiteral("با تکمیل خرید، فاکتور رسمی صادر می\u200cشود و در بخش فاکتورها در دسترس است.")},
        {"activated", QStringLiteral("اشتراک فعال شد")},
        {"ok", QStringLiteral("باشد")},
        {"balance", QStringLiteral("موجودی")},
        {"toman", QStringLiteral("تومان")},
        {"topup", QStringLiteral("افزایش موجودی")},
        {"giftCard", QStringLiteral("کارت هدیه")},
        {"movements", QStringLiteral("گردش حساب")},
        {"noMovementsTitle", QStringLiteral("هنوز تراکنشی نیست")},
        {"noMovementsText", QStringLiteral("پس از اولین شارژ یا خرید، اینجا فهرست می\u200cشود.")},
        {"more", QStringLiteral("موارد بیشتر")},
        {"noInvoicesTitle", QStringLiteral("فاکتوری صادر نشده")},
        {"noInvoicesText", QStringLiteral("پس از اولین خرید، فاکتور رسمی اینجا در دسترس است.")},
        {"taxId", QStringLiteral("شناسهٔ مالیاتی")},
        {"grandTotal", QStringLiteral("جمع کل")},
        {"requestRefund", QStringLiteral("درخواست بازگشت وجه")},
        {"withdrawRefund", QStringLiteral("انصراف از درخواست")},
        {"reasonTitle", QStringLiteral("دلیل درخواست")},
        {"reasonHint", QStringLiteral("چرا می\u200cخواهید مبلغ برگردد؟")},
        {"submit", QStringLiteral("ثبت")},
        {"cancel", QStringLiteral("انصراف")},
        {"code", QStringLiteral("کد")},
        {"amount", QStringLiteral("مبلغ")},
        {"bankCard", QStringLiteral("کارت بانکی")},
        {"crypto", QStringLiteral("رمزارز")},
        {"close", QStringLiteral("بستن")},
        {"checkAgain", QStringLiteral("بررسی دوباره")},
        {"copied", QStringLiteral("آدرس کپی شد.")},
        {"wallet", QStringLiteral("کیف پول")},
        {"invoices", QStringLiteral("فاکتورها")},
    };
    return all;
}

} // namespace quelbor::billing
