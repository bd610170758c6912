#include "app/features/billing/payment_flow.h"

#include "app/core/async_completion.h"
#include "app/features/billing/billing_repository.h"
#include "app/platform/app_lifecycle.h"

namespace quelbor::billing {

PaymentFlow::PaymentFlow(ProviderScope& scope, QObject* parent)
    : QObject(parent)
    , _scope(scope) {}

PaymentFlow::~PaymentFlow() {
    *_alive = false;
}

void PaymentFlow::attach() {
    ++_visit;
}

QCoro::Task<FundOutcome> PaymentFlow::fund(TopupSheetModel::Options options) {
    return fund(std::move(options), _visit);
}

QCoro::Task<FundOutcome> PaymentFlow::fund(TopupSheetModel::Options options, Visit visit) {
    FundOutcome outcome;
    if (visit != _visit) {
        // Asked for by a page visit that is over (left, or another account's).
        outcome.abandoned = true;
        co_return outcome;
    }
    if (_running)
        co_return outcome;
    auto alive = _alive;
    _running = true;
    _abandoned = false;

    const std::optional<TopupIntent> intent = co_await showTopupSheet(std::move(options));
    if (!*alive)
        co_return outcome;
    outcome.abandoned = _abandoned;
    if (!intent || _abandoned) {
        _running = false;
        co_return outcome;
    }
    outcome.started = true;

    outcome.status = co_await showPaymentTracker(*intent);
    if (!*alive)
        co_return outcome;
    outcome.abandoned = _abandoned;
    _running = false;
    co_return outcome;
}

QCoro::Task<std::optional<TopupIntent>> PaymentFlow::showTopupSheet(TopupSheetModel::Options options) {
    auto alive = _alive;
    auto* sheet = new TopupSheetModel(_scope, std::move(options), this);
    AsyncCompletion<bool> sheetDone;
    connect(sheet, &TopupSheetModel::done, this, [sheetDone](bool started) { sheetDone.complete(started); });
    _topup = sheet;
    emit changed();
    const bool started = co_await sheetDone;
    if (!*alive)
        co_return std::nullopt;
    std::optional<TopupIntent> intent = started ? sheet->intent() : std::nullopt;
    _topup = nullptr;
    sheet->deleteLater();
    emit changed();
    co_return intent;
}

QCoro::Task<std::optional<PaymentStatus>> PaymentFlow::showPaymentTracker(TopupIntent intent) {
    auto alive = _alive;
    auto& scope = _scope;
    auto* tracker = new PaymentTrackerModel(
        intent,
        [&scope](qint64 paymentId) { return scope.read(billingRepositoryProvider).paymentStatus(paymentId); },
        _scope.get(trackerClockProvider), &_scope.read(appLifecycleProvider), this);
    AsyncCompletion<bool> trackerDone;
    connect(tracker, &PaymentTrackerModel::done, this, [trackerDone] { trackerDone.complete(true); });
    _tracker = tracker;
    emit changed();
    tracker->start();
    co_await trackerDone;
    if (!*alive)
        co_return std::nullopt;
    std::optional<PaymentStatus> result = tracker->result();
    _tracker = nullptr;
    tracker->deleteLater();
    emit changed();
    co_return result;
}

void PaymentFlow::abandon() {
    ++_visit;
    if (!_running)
        return;
    _abandoned = true;
    if (_topup)
        _topup->dismiss();
    if (_tracker)
        _tracker->close();
}

} // namespace quelbor::billing
