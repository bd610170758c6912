#pragma once
// The activation checklist shown at the top of the home pages while the
// service says the account still needs activation. Read once, then again 6 s
// and 20 s after each moment the connection comes up; a first read that fails
// shows its failure with a retry.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class ApiClient;
class SessionController;

struct Activation {
    bool needsActivation = false;
    bool hasIdentity = false;
    bool everServed = false;
    bool isPaid = false;

    // A number or text key of the wrong type makes the read fail (ApiException).
    static Activation fromJson(const QJsonObject& json);
    bool operator==(const Activation&) const = default;
};

struct ActivationStep {
    bool done = false;
    QString title;
    QString text;
    bool last = false;
    bool optional = false;
    QString route; // the tap's destination, empty: no tap
    bool operator==(const ActivationStep&) const = default;
};

class ActivationController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ActivationChecklist)
    QML_SINGLETON
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    // Maps of done, title, text, last, optional, route, icon ("done", "optional", "pending"),
    // glyph and tone (the palette slot of the mark).
    Q_PROPERTY(QVariantList steps READ stepsView NOTIFY changed)
    Q_PROPERTY(QString title READ heading CONSTANT)
    // The state could not be read and none was read before: the card shows
    // the failure and a retry instead of the steps.
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString retryLabel READ retryLabel CONSTANT)
    Q_PROPERTY(bool reading READ reading NOTIFY changed)
public:
    static ActivationController* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString path = QStringLiteral("/api/user/activation");
    static inline const QString title = QStringLiteral("تا رسیدن به سرویس");
    static QString heading() { return title; }

    using Clock = std::chrono::milliseconds;
    ActivationController(std::function<ApiClient&()> api, std::shared_ptr<SessionController> session,
                         std::vector<Clock> recheckAfter = {Clock(6000), Clock(20000)});

    const std::optional<Activation>& value() const { return _value; }
    bool visible() const { return _value && _value->needsActivation; }
    bool failed() const { return !_value && _failure.has_value(); }
    QString failureText() const { return failed() ? *_failure : QString(); }
    static QString retryLabel() { return QStringLiteral("تلاش دوباره"); }
    bool reading() const { return _reading; }
    std::vector<ActivationStep> steps() const;
    QVariantList stepsView() const;
    int pendingRechecks() const { return int(_timers.size()); }

    Q_INVOKABLE void load();
    QCoro::Task<> refresh();
    // The card's retry after a failed read.
    Q_INVOKABLE void retry();
    // Each transition into connected schedules the re-reads while a card shows.
    void engineChanged(const EngineState& state);
    // A card joins or leaves the screen; the re-reads end with the last card.
    Q_INVOKABLE void cardShown();
    Q_INVOKABLE void cardGone();

signals:
    void changed();

private:
    void drop();

    std::function<ApiClient&()> _api;
    std::shared_ptr<SessionController> _session;
    std::vector<Clock> _recheckAfter;
    std::optional<Activation> _value;
    std::optional<QString> _failure; // the last read's failure, for the user
    bool _reading = false;
    std::optional<ConnectionPhase> _phase;
    std::list<std::unique_ptr<QTimer>> _timers;
    bool _started = false;
    int _cards = 0;
    quint64 _generation = 0;
};

extern const Provider<ActivationController> activationProvider;

} // namespace quelbor
