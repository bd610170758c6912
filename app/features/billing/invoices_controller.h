#pragma once
// The invoices: the list 20 at a time, one invoice as a document with its
// payment from the wallet (or a top-up bound to it), and its refund.

#include "app/core/provider.h"
#include "app/features/billing/billing_records.h"
#include "app/features/billing/loadable.h"
#include "app/features/billing/payment_flow.h"
#include <QtQml/qqmlregistration.h>

namespace quelbor::billing {

// The base is named in full: qmllint knows it only by that name.
class InvoicesController : public quelbor::billing::Loadable {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
public:
    explicit InvoicesController(ProviderScope& scope, QObject* parent = nullptr);

    const std::optional<Paged<Invoice>>& value() const { return _value; }
    QCoro::Task<> loadMore();
    Q_INVOKABLE void loadMoreDetached();
    bool loadingMore() const { return _loadingMore; }

protected:
    QCoro::Task<std::function<void()>> fetch() override;
    void clearValue() override { _value.reset(); }
    QVariant present() const override;

private:
    ProviderScope& _scope;
    std::optional<Paged<Invoice>> _value;
    bool _loadingMore = false;
    int _moreGeneration = 0;
};

// The base is named in full: qmllint knows it only by that name.
class RefundStateLoad : public quelbor::billing::Loadable {
    Q_OBJECT
public:
    RefundStateLoad(ProviderScope& scope, qint64 invoiceId, QObject* parent = nullptr);
    const std::optional<RefundState>& value() const { return _value; }

protected:
    QCoro::Task<std::function<void()>> fetch() override;
    void clearValue() override { _value.reset(); }
    QVariant present() const override;

private:
    ProviderScope& _scope;
    qint64 _invoiceId;
    std::optional<RefundState> _value;
};

// The base is named in full: qmllint knows it only by that name.
class InvoiceDetailController : public quelbor::billing::Loadable {
    Q_OBJECT
    Q_PROPERTY(quelbor::billing::RefundStateLoad* refund READ refund CONSTANT)
    Q_PROPERTY(quelbor::billing::PaymentFlow* flow READ flow CONSTANT)
    Q_PROPERTY(bool payBusy READ payBusy NOTIFY changed)
    Q_PROPERTY(bool withdrawBusy READ withdrawBusy NOTIFY changed)
public:
    InvoiceDetailController(ProviderScope& scope, qint64 invoiceId, QObject* parent = nullptr);

    const std::optional<InvoiceDetail>& value() const { return _value; }
    // Pays from the wallet; a shortfall opens a top-up bound to the invoice.
    QCoro::Task<> pay();
    QCoro::Task<> requestRefund(QString reason);
    QCoro::Task<> withdrawRefund(qint64 requestId);
    // Everything a payment may have changed is read again.
    void reload();

    Q_INVOKABLE void payDetached();
    Q_INVOKABLE void requestRefundDetached(const QString& reason);
    Q_INVOKABLE void withdrawRefundDetached(qint64 requestId);
    Q_INVOKABLE void refreshAll();
    bool payBusy() const { return _payBusy; }
    // A withdrawal is on its way; a second press sends nothing.
    bool withdrawBusy() const { return _withdrawBusy; }
    RefundStateLoad* refund() { return &_refund; }
    PaymentFlow* flow() { return &_flow; }

signals:
    void snack(const QString& tone, const QString& text);

protected:
    QCoro::Task<std::function<void()>> fetch() override;
    void clearValue() override { _value.reset(); }
    QVariant present() const override;

private:
    ProviderScope& _scope;
    qint64 _invoiceId;
    std::optional<InvoiceDetail> _value;
    RefundStateLoad _refund;
    PaymentFlow _flow;
    bool _payBusy = false;
    bool _withdrawBusy = false;
};

namespace invoice_texts {
QVariantMap row(const Invoice& i);
QVariantMap document(const InvoiceDetail& d);
// Empty when no card is shown.
QVariantMap refundCard(const RefundState& s);
} // namespace invoice_texts

extern const Provider<InvoicesController> invoicesProvider;
extern const ProviderFamily<InvoiceDetailController, qint64> invoiceProvider;

} // namespace quelbor::billing
