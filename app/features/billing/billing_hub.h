#pragma once
// The billing screens' way to their controllers from QML (singleton "Billing"
// of Quelbor.Features). The controllers live in the provider scope; QML
// never owns them.

#include "app/core/provider.h"
#include "app/features/billing/billing_texts.h"
#include "app/features/billing/checkout_controller.h"
#include "app/features/billing/invoices_controller.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/billing/wallet_controller.h"

#include <QObject>

#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;

namespace quelbor::billing {

// Where "the wallet cannot pay" leads, given whether this build's router has
// a path: the wallet page where the build has one, else the plans page, where
// a build without the wallet buys. No router known: the wallet page.
QString shortfallPath(const std::function<bool(const QString&)>& hasPage);

class BillingHub : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Billing)
    QML_SINGLETON
    Q_PROPERTY(quelbor::billing::SubscriptionController* subscription READ subscription CONSTANT)
    Q_PROPERTY(quelbor::billing::WalletController* wallet READ wallet CONSTANT)
    Q_PROPERTY(quelbor::billing::InvoicesController* invoices READ invoices CONSTANT)
    // Whether this build has the wallet page (not in the store's build), so
    // that no button leads to a page that is not there.
    Q_PROPERTY(bool walletShown READ walletShown CONSTANT)
    // The screens' fixed texts, each a property.
    Q_PROPERTY(quelbor::billing::BillingTexts texts READ texts CONSTANT)
public:
    static BillingHub* create(QQmlEngine* engine, QJSEngine*);
    explicit BillingHub(ProviderScope& scope, QObject* parent = nullptr);

    SubscriptionController* subscription();
    WalletController* wallet();
    InvoicesController* invoices();
    bool walletShown() const;
    Q_INVOKABLE quelbor::billing::CheckoutController* checkout(qint64 planId, const QString& period);
    Q_INVOKABLE quelbor::billing::InvoiceDetailController* invoice(qint64 invoiceId);
    // Puts a payment address on the clipboard.
    Q_INVOKABLE void copyAddress(const QString& address);
    const BillingTexts& texts() const { return billingTexts(); }
    // Western digits of a text made Persian.
    Q_INVOKABLE static QString persianDigits(const QString& text);

private:
    ProviderScope& _scope;
};

extern const Provider<BillingHub> billingHubProvider;

} // namespace quelbor::billing
