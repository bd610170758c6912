#pragma once
// A payment into the wallet as the wallet, invoice and checkout pages run it:
// the top-up sheet, then the tracker for the intent it started. The models
// are exposed while they are open, so the page shows them as its sheets.

#include "app/core/provider.h"
#include "app/features/billing/payment_tracker.h"
#include "app/features/billing/topup_sheet.h"
#include "app/features/billing/tracker_clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quelbor::billing {

struct FundOutcome {
    bool started = false;                // the sheet started a payment
    std::optional<PaymentStatus> status; // what the tracker ended with
    bool abandoned = false;              // its page went away: the caller stops quietly
    bool settled() const { return status && status->settled; }
};

class PaymentFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("from Billing")
    Q_PROPERTY(quelbor::billing::TopupSheetModel* topup READ topup NOTIFY changed)
    Q_PROPERTY(quelbor::billing::PaymentTrackerModel* tracker READ tracker NOTIFY changed)
public:
    explicit PaymentFlow(ProviderScope& scope, QObject* parent = nullptr);
    ~PaymentFlow() override;

    // A step belongs to the page visit that asked for it: a page showing the
    // flow's sheets begins a visit when it comes (attach) and ends it when it
    // goes (abandon). An action captures visit() when the user starts it;
    // a step it asks for later, once that visit is over, never shows.
    using Visit = quint64;
    Visit visit() const { return _visit; }
    Q_INVOKABLE void attach();

    // The top-up sheet, then the tracker for the intent it started, for the
    // current visit, or for `visit` only while it lasts (else abandoned at once).
    QCoro::Task<FundOutcome> fund(TopupSheetModel::Options options);
    QCoro::Task<FundOutcome> fund(TopupSheetModel::Options options, Visit visit);
    // The top-up sheet alone: the intent it started, none when it was closed.
    QCoro::Task<std::optional<TopupIntent>> showTopupSheet(TopupSheetModel::Options options);
    // The tracker alone: the final status, else the last one read when it was closed.
    QCoro::Task<std::optional<PaymentStatus>> showPaymentTracker(TopupIntent intent);
    bool running() const { return _running; }
    // The page showing the flow went away: the open sheet ends as closed, the
    // tracker stops polling, fund() returns at once, abandoned, and the visit ends.
    Q_INVOKABLE void abandon();

    TopupSheetModel* topup() const { return _topup; }
    PaymentTrackerModel* tracker() const { return _tracker; }

signals:
    void changed();

private:
    ProviderScope& _scope;
    QPointer<TopupSheetModel> _topup;
    QPointer<PaymentTrackerModel> _tracker;
    bool _running = false;
    bool _abandoned = false;
    Visit _visit = 1;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

inline const Provider<TrackerClock> trackerClockProvider{
    "trackerClockProvider",
    [](ProviderScope&) -> std::shared_ptr<TrackerClock> { return std::make_shared<SystemTrackerClock>(); }};

} // namespace quelbor::billing
