#pragma once
// Follows one started payment until the service reports it final: a poll
// every 4 s and on every return to the foreground, the crypto instructions
// while a crypto payment is open, giving up after 20 minutes (with a retry),
// and closing 900 ms after a final status. Overlapping polls are fine; the
// first final answer closes the tracker, once.

#include "app/features/billing/billing_records.h"
#include "app/features/billing/tracker_clock.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {
class AppLifecycle;
}

namespace quelbor::billing {

class PaymentTrackerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("from Billing")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showCrypto READ showCrypto NOTIFY changed)
    Q_PROPERTY(QString networkLabel READ networkLabel CONSTANT)
    Q_PROPERTY(QString cryptoInstruction READ cryptoInstruction CONSTANT)
    Q_PROPERTY(QString payAddress READ payAddress CONSTANT)
    // "settled", "failed", "gaveUp" or "waiting"
    Q_PROPERTY(QString statusCase READ statusCase NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString confirmationsText READ confirmationsText NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool gaveUp READ gaveUp NOTIFY changed)
public:
    using Poll = std::function<QCoro::Task<PaymentStatus>(qint64 paymentId)>;

    static constexpr std::chrono::milliseconds period{4000};
    static constexpr std::chrono::milliseconds closeDelay{900};
    static constexpr std::chrono::microseconds limit{1'200'000'000};

    PaymentTrackerModel(TopupIntent intent, Poll poll, std::shared_ptr<TrackerClock> clock,
                        AppLifecycle* lifecycle, QObject* parent = nullptr);
    ~PaymentTrackerModel() override;

    // The first poll and the schedule; call once when the sheet is shown.
    void start();
    Q_INVOKABLE void retry();
    // The close button: ends with the last status read.
    Q_INVOKABLE void close();

    const TopupIntent& intent() const { return _intent; }
    const std::optional<PaymentStatus>& last() const { return _last; }
    // Once finished: the final status, or the last one read when closed.
    const std::optional<PaymentStatus>& result() const { return _result; }
    bool finished() const { return _finished; }
    int pollsStarted() const { return _pollsStarted; }

    QString title() const;
    bool showCrypto() const;
    QString networkLabel() const { return _intent.networkLabel.value_or(QString()); }
    QString cryptoInstruction() const;
    QString payAddress() const { return _intent.payAddress.value_or(QString()); }
    QString statusCase() const;
    QString statusText() const;
    QString confirmationsText() const;
    QString problem() const { return _problem; }
    bool gaveUp() const { return _gaveUp; }

signals:
    void changed();
    void done();

private:
    void arm();
    void check();
    QCoro::Task<> poll();
    void finish(std::optional<PaymentStatus> result);
    bool settled() const { return _last && _last->settled; }
    bool failed() const { return _last && _last->failed(); }

    TopupIntent _intent;
    Poll _poll;
    std::shared_ptr<TrackerClock> _clock;
    std::chrono::microseconds _startedAt{0};
    TrackerClock::Handle _tick;
    TrackerClock::Handle _closing;
    QMetaObject::Connection _resume;
    std::optional<PaymentStatus> _last;
    std::optional<PaymentStatus> _result;
    QString _problem;
    bool _gaveUp = false;
    bool _finalTaken = false;
    bool _finished = false;
    int _pollsStarted = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quelbor::billing
