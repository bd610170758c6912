#pragma once
// The prepaid wallet: its settings and balance, its movements 30 at a time,
// gift codes, and top-ups through the sheet and the tracker.

#include "app/core/provider.h"
#include "app/features/billing/billing_records.h"
#include "app/features/billing/loadable.h"
#include "app/features/billing/payment_flow.h"
#include <QtQml/qqmlregistration.h>

namespace quelbor::billing {

struct WalletView {
    Wallet wallet;
    Paged<WalletMovement> movements;
    friend bool operator==(const WalletView&, const WalletView&) = default;
};

// The base is named in full: qmllint knows it only by that name.
class WalletController : public quelbor::billing::Loadable {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(quelbor::billing::PaymentFlow* flow READ flow CONSTANT)
public:
    explicit WalletController(ProviderScope& scope, QObject* parent = nullptr);

    const std::optional<WalletView>& value() const { return _value; }
    // The next page after those loaded; a second call while one reads is ignored.
    QCoro::Task<> loadMore();
    QCoro::Task<GiftRedemption> redeem(QString code);
    // Sheet, tracker, then the wallet read again, whatever the tracker ended with.
    QCoro::Task<> topup();

    Q_INVOKABLE void loadMoreDetached();
    Q_INVOKABLE void redeemDetached(const QString& code);
    Q_INVOKABLE void topupDetached();
    bool loadingMore() const { return _loadingMore; }
    PaymentFlow* flow() { return &_flow; }

signals:
    void snack(const QString& tone, const QString& text);

protected:
    QCoro::Task<std::function<void()>> fetch() override;
    void clearValue() override { _value.reset(); }
    QVariant present() const override;

private:
    ProviderScope& _scope;
    std::optional<WalletView> _value;
    bool _loadingMore = false;
    int _moreGeneration = 0;
    PaymentFlow _flow;
};

namespace wallet_texts {
QVariantMap body(const WalletView& view);
QVariantMap movementRow(const WalletMovement& m);
} // namespace wallet_texts

extern const Provider<WalletController> walletControllerProvider;

} // namespace quelbor::billing
