#pragma once
// The activation checklist shown at the top of the home pages while the
// service says the account still needs activation. Read once, then again 6 s
// and 20 s after each moment the connection comes up, each read under the
// scope's retry rule. A state that still cannot be read shows no card (a
// fully activated account must not meet a checklist that failed) and asks for
// no re-reads.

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
public:
    static ActivationController* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString path = QStringLiteral("/api/user/activation");
    static inline const QString title = QStringLiteral("تا رسیدن به سرویس");
    static QString heading() { return title; }

    using Clock = std::chrono::milliseconds;
    // The re-reads after the connection comes up.
    static std::vector<Clock> rechecks() { return {Clock(6000), Clock(20000)}; }
    ActivationController(std::function<ApiClient&()> api, std::shared_ptr<SessionController> session,
                         std::vector<Clock> recheckAfter = rechecks(), ProviderScope::RetryRule retry = {});

    const std::optional<Activation>& value() const { return _value; }
    bool visible() const { return _value && _value->needsActivation; }
    // Not read, even after the retries, and nothing read before.
    bool failed() const { return !_value && _failure.has_value(); }
    bool reading() const { return _reading; }
    std::vector<ActivationStep> steps() const;
    QVariantList stepsView() const;
    int pendingRechecks() const { return int(_timers.size()); }

    Q_INVOKABLE void load();
    QCoro::Task<> refresh();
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
    ProviderScope::RetryRule _retry;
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
