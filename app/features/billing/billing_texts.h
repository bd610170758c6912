#pragma once
// The billing screens' fixed texts, one object for them all: the wallet,
// invoices, invoice, checkout and subscription screens, the top-up and payment
// sheets share most of their words (cancel, apply, toman, the gift card, pay),
// and the controllers and records say the rest. QML reads each as a property
// of `Billing.texts`; texts built with figures are the controllers' functions.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelbor::billing {

struct BillingTexts {
    Q_GADGET
    QML_VALUE_TYPE(billingTexts)
    Q_PROPERTY(QString subscriptionTitle MEMBER subscriptionTitle CONSTANT)
    Q_PROPERTY(QString walletTitle MEMBER walletTitle CONSTANT)
    Q_PROPERTY(QString invoicesTitle MEMBER invoicesTitle CONSTANT)
    Q_PROPERTY(QString invoiceTitle MEMBER invoiceTitle CONSTANT)
    Q_PROPERTY(QString checkoutTitle MEMBER checkoutTitle CONSTANT)
    Q_PROPERTY(QString monthly MEMBER monthly CONSTANT)
    Q_PROPERTY(QString autoRenew MEMBER autoRenew CONSTANT)
    Q_PROPERTY(QString payableTotal MEMBER payableTotal CONSTANT)
    Q_PROPERTY(QString discountCode MEMBER discountCode CONSTANT)
    Q_PROPERTY(QString apply MEMBER apply CONSTANT)
    Q_PROPERTY(QString checkoutNote MEMBER checkoutNote CONSTANT)
    Q_PROPERTY(QString activated MEMBER activated CONSTANT)
    Q_PROPERTY(QString ok MEMBER ok CONSTANT)
    Q_PROPERTY(QString balance MEMBER balance CONSTANT)
    Q_PROPERTY(QString toman MEMBER toman CONSTANT)
    Q_PROPERTY(QString topup MEMBER topup CONSTANT)
    Q_PROPERTY(QString giftCard MEMBER giftCard CONSTANT)
    Q_PROPERTY(QString movements MEMBER movements CONSTANT)
    Q_PROPERTY(QString noMovementsTitle MEMBER noMovementsTitle CONSTANT)
    Q_PROPERTY(QString noMovementsText MEMBER noMovementsText CONSTANT)
    Q_PROPERTY(QString more MEMBER more CONSTANT)
    Q_PROPERTY(QString noInvoicesTitle MEMBER noInvoicesTitle CONSTANT)
    Q_PROPERTY(QString noInvoicesText MEMBER noInvoicesText CONSTANT)
    Q_PROPERTY(QString taxId MEMBER taxId CONSTANT)
    Q_PROPERTY(QString grandTotal MEMBER grandTotal CONSTANT)
    Q_PROPERTY(QString requestRefund MEMBER requestRefund CONSTANT)
    Q_PROPERTY(QString withdrawRefund MEMBER withdrawRefund CONSTANT)
    Q_PROPERTY(QString reasonTitle MEMBER reasonTitle CONSTANT)
    Q_PROPERTY(QString reasonHint MEMBER reasonHint CONSTANT)
    Q_PROPERTY(QString submit MEMBER submit CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString amount MEMBER amount CONSTANT)
    Q_PROPERTY(QString bankCard MEMBER bankCard CONSTANT)
    Q_PROPERTY(QString crypto MEMBER crypto CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString checkAgain MEMBER checkAgain CONSTANT)
    Q_PROPERTY(QString copied MEMBER copied CONSTANT)
    Q_PROPERTY(QString wallet MEMBER wallet CONSTANT)
    Q_PROPERTY(QString invoices MEMBER invoices CONSTANT)
    Q_PROPERTY(QString yearly MEMBER yearly CONSTANT)
    Q_PROPERTY(QString active MEMBER active CONSTANT)
    Q_PROPERTY(QString expired MEMBER expired CONSTANT)
    Q_PROPERTY(QString cancelled MEMBER cancelled CONSTANT)
    Q_PROPERTY(QString awaitingPayment MEMBER awaitingPayment CONSTANT)
    Q_PROPERTY(QString deposit MEMBER deposit CONSTANT)
    Q_PROPERTY(QString purchase MEMBER purchase CONSTANT)
    Q_PROPERTY(QString refund MEMBER refund CONSTANT)
    Q_PROPERTY(QString adjustment MEMBER adjustment CONSTANT)
    Q_PROPERTY(QString donation MEMBER donation CONSTANT)
    Q_PROPERTY(QString bonus MEMBER bonus CONSTANT)
    Q_PROPERTY(QString referral MEMBER referral CONSTANT)
    Q_PROPERTY(QString movement MEMBER movement CONSTANT)
    Q_PROPERTY(QString unpaidInvoice MEMBER unpaidInvoice CONSTANT)
    Q_PROPERTY(QString unknownPayment MEMBER unknownPayment CONSTANT)
    Q_PROPERTY(QString autoRenewUnavailable MEMBER autoRenewUnavailable CONSTANT)
    Q_PROPERTY(QString freePlanTitle MEMBER freePlanTitle CONSTANT)
    Q_PROPERTY(QString freePlanText MEMBER freePlanText CONSTANT)
    Q_PROPERTY(QString noExpiry MEMBER noExpiry CONSTANT)
    Q_PROPERTY(QString renewsItself MEMBER renewsItself CONSTANT)
    Q_PROPERTY(QString currentPlan MEMBER currentPlan CONSTANT)
    Q_PROPERTY(QString free MEMBER free CONSTANT)
    Q_PROPERTY(QString perYear MEMBER perYear CONSTANT)
    Q_PROPERTY(QString perMonth MEMBER perMonth CONSTANT)
    Q_PROPERTY(QString buy MEMBER buy CONSTANT)
    Q_PROPERTY(QString changePlan MEMBER changePlan CONSTANT)
    Q_PROPERTY(QString plans MEMBER plans CONSTANT)
    Q_PROPERTY(QString walletFrozen MEMBER walletFrozen CONSTANT)
    Q_PROPERTY(QString invoicePaid MEMBER invoicePaid CONSTANT)
    Q_PROPERTY(QString settlesAfterPayment MEMBER settlesAfterPayment CONSTANT)
    Q_PROPERTY(QString refundRequested MEMBER refundRequested CONSTANT)
    Q_PROPERTY(QString refundWithdrawn MEMBER refundWithdrawn CONSTANT)
    Q_PROPERTY(QString issuedAt MEMBER issuedAt CONSTANT)
    Q_PROPERTY(QString paidAt MEMBER paidAt CONSTANT)
    Q_PROPERTY(QString dueAt MEMBER dueAt CONSTANT)
    Q_PROPERTY(QString periodDiscount MEMBER periodDiscount CONSTANT)
    Q_PROPERTY(QString autoRenewDiscount MEMBER autoRenewDiscount CONSTANT)
    Q_PROPERTY(QString paidNotSettled MEMBER paidNotSettled CONSTANT)
    Q_PROPERTY(QString planAmount MEMBER planAmount CONSTANT)
    Q_PROPERTY(QString yearlyDiscount MEMBER yearlyDiscount CONSTANT)
    Q_PROPERTY(QString payFromWallet MEMBER payFromWallet CONSTANT)
    Q_PROPERTY(QString pay MEMBER pay CONSTANT)
    Q_PROPERTY(QString paymentDone MEMBER paymentDone CONSTANT)
    Q_PROPERTY(QString paymentUnfinished MEMBER paymentUnfinished CONSTANT)
    Q_PROPERTY(QString statusUnread MEMBER statusUnread CONSTANT)
    Q_PROPERTY(QString paymentConfirmed MEMBER paymentConfirmed CONSTANT)
    Q_PROPERTY(QString paymentFailed MEMBER paymentFailed CONSTANT)
    Q_PROPERTY(QString notConfirmedYet MEMBER notConfirmedYet CONSTANT)
    Q_PROPERTY(QString checking MEMBER checking CONSTANT)
    Q_PROPERTY(QString enterAmount MEMBER enterAmount CONSTANT)
    Q_PROPERTY(QString digitsOnly MEMBER digitsOnly CONSTANT)
    Q_PROPERTY(QString amountTooLarge MEMBER amountTooLarge CONSTANT)
    Q_PROPERTY(QString limitsUnread MEMBER limitsUnread CONSTANT)
    Q_PROPERTY(QString goOn MEMBER goOn CONSTANT)
    Q_PROPERTY(QString payByCard MEMBER payByCard CONSTANT)
    Q_PROPERTY(QString networksHint MEMBER networksHint CONSTANT)
    Q_PROPERTY(QString networksUnread MEMBER networksUnread CONSTANT)
    Q_PROPERTY(QString cryptoUnavailable MEMBER cryptoUnavailable CONSTANT)
    Q_PROPERTY(QString chooseNetwork MEMBER chooseNetwork CONSTANT)
    Q_PROPERTY(QString badPaymentPage MEMBER badPaymentPage CONSTANT)
    Q_PROPERTY(QString noBrowser MEMBER noBrowser CONSTANT)
public:
    // The screens' own: titles, labels, buttons and empty states.
    QString subscriptionTitle;
    QString walletTitle;
    QString invoicesTitle;
    QString invoiceTitle;
    QString checkoutTitle;
    QString monthly;
    QString autoRenew;
    QString payableTotal;
    QString discountCode;
    QString apply;
    QString checkoutNote;
    QString activated;
    QString ok;
    QString balance;
    QString toman;
    QString topup;
    QString giftCard;
    QString movements;
    QString noMovementsTitle;
    QString noMovementsText;
    QString more;
    QString noInvoicesTitle;
    QString noInvoicesText;
    QString taxId;
    QString grandTotal;
    QString requestRefund;
    QString withdrawRefund;
    QString reasonTitle;
    QString reasonHint;
    QString submit;
    QString cancel;
    QString code;
    QString amount;
    QString bankCard;
    QString crypto;
    QString close;
    QString checkAgain;
    QString copied;
    QString wallet;
    QString invoices;
    // Said by the records: a period, a subscription's state, a movement's kind.
    QString yearly;
    QString active;
    QString expired;
    QString cancelled;
    QString awaitingPayment;
    QString deposit;
    QString purchase;
    QString refund;
    QString adjustment;
    QString donation;
    QString bonus;
    QString referral;
    QString movement;
    // Said by the controllers: snacks, cards, rows and the payment's outcomes.
    QString unpaidInvoice;
    QString unknownPayment;
    QString autoRenewUnavailable;
    QString freePlanTitle;
    QString freePlanText;
    QString noExpiry;
    QString renewsItself;
    QString currentPlan;
    QString free;
    QString perYear;
    QString perMonth;
    QString buy;
    QString changePlan;
    QString plans;
    QString walletFrozen;
    QString invoicePaid;
    QString settlesAfterPayment;
    QString refundRequested;
    QString refundWithdrawn;
    QString issuedAt;
    QString paidAt;
    QString dueAt;
    QString periodDiscount;
    QString autoRenewDiscount;
    QString paidNotSettled;
    QString planAmount;
    QString yearlyDiscount;
    QString payFromWallet;
    QString pay;
    QString paymentDone;
    QString paymentUnfinished;
    QString statusUnread;
    QString paymentConfirmed;
    QString paymentFailed;
    QString notConfirmedYet;
    QString checking;
    QString enterAmount;
    QString digitsOnly;
    QString amountTooLarge;
    QString limitsUnread;
    QString goOn;
    QString payByCard;
    QString networksHint;
    QString networksUnread;
    QString cryptoUnavailable;
    QString chooseNetwork;
    QString badPaymentPage;
    QString noBrowser;
};
const BillingTexts& billingTexts();

} // namespace quelbor::billing
