#pragma once
// What every plan screen shows: the catalogue and the subscription overview,
// read together; and the switch of automatic renewal.

#include "app/core/provider.h"
#include "app/features/billing/billing_records.h"
#include "app/features/billing/loadable.h"

#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quelbor::billing {

// The base is named in full: qmllint knows it only by that name.
class SubscriptionController : public quelbor::billing::Loadable {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool autoRenewBusy READ autoRenewBusy NOTIFY changed)
public:
    explicit SubscriptionController(ProviderScope& scope, QObject* parent = nullptr);

    const std::optional<SubscriptionView>& value() const { return _value; }
    // Asks the service, reads everything again, and gives the flag it answered.
    QCoro::Task<bool> setAutoRenew(bool enabled);

    // The switch of the status card: busy while it runs; a declined change is
    // told by a note, a failure (a refusal, an answer that does not read) by
    // its text, after the subscription is read again.
    Q_INVOKABLE void switchAutoRenew(bool enabled);
    bool autoRenewBusy() const { return _autoRenewBusy; }

    // The plan cards for a period ("" follows the preferred period).
    Q_INVOKABLE QVariantMap screen(const QString& period) const;

signals:
    void snack(const QString& tone, const QString& text);

protected:
    QCoro::Task<std::function<void()>> fetch() override;
    void clearValue() override { _value.reset(); }
    QVariant present() const override;

private:
    QCoro::Task<> switchAutoRenewTask(bool enabled);

    ProviderScope& _scope;
    std::optional<SubscriptionView> _value;
    bool _autoRenewBusy = false;
};

// The compact subscription screen's texts, decided here.
namespace subscription_texts {
QVariantMap statusCard(const SubscriptionView& view);
// "" when no paid plan has a yearly discount of at least 1.
QString bestYearlyDiscount(const std::vector<Plan>& plans);
// The note that VAT is added on the invoice; "" when the prices include it.
QString vatNote(const PlanCatalogue& catalogue);
QVariantMap screen(const SubscriptionView& view, BillingPeriod period);
} // namespace subscription_texts

extern const Provider<SubscriptionController> subscriptionControllerProvider;

// Told whenever the subscription is out of date (a purchase or a payment
// completed), so that what the plan includes is read again by the views that
// show it. It needs nothing else: any part can follow it, made before or
// after the subscription.
class PlanChanges : public QObject {
    Q_OBJECT
signals:
    void changed();
};
extern const Provider<PlanChanges> planChangesProvider;

} // namespace quelbor::billing
