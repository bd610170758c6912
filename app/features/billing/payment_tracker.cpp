#include "app/features/billing/payment_tracker.h"

#include "app/core/detached.h"
#include "app/features/billing/billing_texts.h"
#include "app/net/digits.h"
#include "app/platform/app_lifecycle.h"

namespace quelbor::billing {

PaymentTrackerModel::PaymentTrackerModel(TopupIntent intent, Poll poll, std::shared_ptr<TrackerClock> clock,
                                         AppLifecycle* lifecycle, QObject* parent)
    : QObject(parent)
    , _intent(std::move(intent))
    , _poll(std::move(poll))
    , _clock(std::move(clock)) {
    if (lifecycle)
        _resume = connect(lifecycle, &AppLifecycle::resumed, this, [this] { check(); });
}

PaymentTrackerModel::~PaymentTrackerModel() {
    *_alive = false;
}

void PaymentTrackerModel::start() {
    _startedAt = _clock->now();
    arm();
    check();
}

void PaymentTrackerModel::arm() {
    _tick = _clock->after(period, [this] {
        arm();
        check();
    });
}

void PaymentTrackerModel::retry() {
    if (_finished || !_gaveUp)
        return;
    _gaveUp = false;
    emit changed();
    start();
}

void PaymentTrackerModel::check() {
    if (_finished || _gaveUp || _finalTaken)
        return;
    if (_clock->now() - _startedAt > limit) {
        _tick.reset();
        _gaveUp = true;
        emit changed();
        return;
    }
    runDetached(poll(), "payment status poll");
}

QCoro::Task<> PaymentTrackerModel::poll() {
    auto alive = _alive;
    ++_pollsStarted;
    std::optional<PaymentStatus> answer;
    try {
        answer = co_await _poll(_intent.paymentId);
    } catch (...) {
    }
    // A later answer changes nothing once a final one was taken.
    if (!*alive || _finished || _finalTaken)
        co_return;
    if (!answer) {
        _problem = billingTexts().statusUnread;
        emit changed();
        co_return;
    }
    _last = answer;
    _problem.clear();
    if (answer->isFinal()) {
        _finalTaken = true;
        _tick.reset();
        _closing = _clock->after(closeDelay, [this, status = *answer] { finish(status); });
    }
    emit changed();
}

void PaymentTrackerModel::close() {
    if (!_finished)
        finish(_last);
}

void PaymentTrackerModel::finish(std::optional<PaymentStatus> result) {
    if (_finished)
        return;
    _finished = true;
    _result = std::move(result);
    _tick.reset();
    _closing.reset();
    disconnect(_resume);
    emit changed();
    emit done();
}

QString PaymentTrackerModel::title() const {
    if (settled())
        return billingTexts().paymentDone;
    if (failed())
        return billingTexts().paymentUnfinished;
    return billingTexts().awaitingPayment;
}

bool PaymentTrackerModel::showCrypto() const {
    return _intent.payAddress.has_value() && !settled() && !failed();
}

QString PaymentTrackerModel::cryptoInstruction() const {
    return QStringLiteral("دقیقاً ") + _intent.payAmount.value_or(QString()) + QLatin1Char(' ') +
           _intent.payCurrency.value_or(QString()).toUpper() +
           QStringLiteral(" به آدرس زیر بفرستید. مبلغ کمتر، پرداخت را ناقص می\u200cکند.");
}

QString PaymentTrackerModel::statusCase() const {
    if (settled())
        return QStringLiteral("settled");
    if (failed())
        return QStringLiteral("failed");
    if (_gaveUp)
        return QStringLiteral("gaveUp");
    return QStringLiteral("waiting");
}

QString PaymentTrackerModel::statusText() const {
    const QString c = statusCase();
    const QString label = _last ? _last->statusLabel : QString();
    auto or_ = [&](const QString& fallback) { return label.isEmpty() ? fallback : label; };
    if (c == QLatin1String("settled"))
        return or_(billingTexts().paymentConfirmed);
    if (c == QLatin1String("failed"))
        return or_(billingTexts().paymentFailed);
    if (c == QLatin1String("gaveUp"))
        return billingTexts().notConfirmedYet;
    return or_(billingTexts().checking);
}

QString PaymentTrackerModel::confirmationsText() const {
    if (!_last || !_last->confirmations || _last->settled)
        return {};
    return toPersianDigits(QString::number(*_last->confirmations)) + QStringLiteral(" تأیید شبکه");
}

} // namespace quelbor::billing
