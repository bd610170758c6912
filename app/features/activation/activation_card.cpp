#include "app/features/activation/activation_card.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/retrying.h"
#include "app/features/dns/dns_engine.h"
#include "app/net/api_client.h"
#include "app/net/json_answer_fields.h"
#include "app/net/session.h"

#include <QPointer>
#include <QVariantMap>

namespace quelbor {

Activation Activation::fromJson(const QJsonObject& json) {
    for (const char* key : {"ip_count", "token_count"})
        json::expectNumber(json.value(key));
    for (const char* key : {"serving_via", "plan_name"})
        json::expectText(json.value(key));
    return {json::flag(json.value("needs_activation")), json::flag(json.value("has_identity")),
            json::flag(json.value("ever_served")), json::flag(json.value("is_paid"))};
}

ActivationController::ActivationController(std::function<ApiClient&()> api,
                                           std::shared_ptr<SessionController> session,
                                           std::vector<Clock> recheckAfter, ProviderScope::RetryRule retry)
    : _api(std::move(api))
    , _session(std::move(session))
    , _recheckAfter(std::move(recheckAfter))
    , _retry(std::move(retry)) {
    // Another account's checklist is not this one's.
    connect(_session.get(), &SessionController::stateChanged, this, [this](SessionStatus s) {
        if (s == SessionStatus::signedOut)
            drop();
    });
}

// clang-format off
std::vector<ActivationStep> ActivationController::steps() const {
    if (!visible())
        return {};
    const Activation& a = *_value;
    std::vector<ActivationStep> out{
        {a.hasIdentity,
         QStringLiteral("شناخته‌شدن دستگاه"),
         a.hasIdentity ? QStringLiteral("انجام شد.")
                       : QStringLiteral("یک بار اتصال را روشن کنید تا این دستگاه نشانی خودش را بگیرد."),
         false,
         false,
         {}},
        {a.everServed,
         QStringLiteral("اولین پاسخ"),
         a.everServed ? QStringLiteral("ریزالور برای شما جواب داده است.")
                      : QStringLiteral("وقتی اتصال روشن باشد و صفحه‌ای باز کنید، همین‌جا تیک "
                                       "می‌خورد."),
         !a.isPaid,
         false,
         {}},
    };
    if (a.isPaid)
        out.push_back({false, QStringLiteral("تنظیم سرویس‌ها"),
                       QStringLiteral("چیزی که بابتش پول داده‌اید: انتخاب اینکه چه سرویسی روشن باشد و از "
                                      "کجا بیرون برود."),
                       true, true, QStringLiteral("/services")});
    return out;
}
// clang-format on

QVariantList ActivationController::stepsView() const {
    QVariantList out;
    for (const auto& s : steps())
        out.append(QVariantMap{{"done", s.done},
                               {"title", s.title},
                               {"text", s.text},
                               {"last", s.last},
                               {"optional", s.optional},
                               {"route", s.route},
                               {"icon", s.done       ? "done"
                                        : s.optional ? "optional"
                                                     : "pending"},
                               {"glyph", s.done       ? "check-circle"
                                         : s.optional ? "circle"
                                                      : "pending"},
                               {"tone", s.done       ? "success"
                                        : s.optional ? "textMuted"
                                                     : "warning"}});
    return out;
}

void ActivationController::load() {
    if (_started)
        return;
    _started = true;
    runDetached(refresh(), "activation read");
}

QCoro::Task<> ActivationController::refresh() {
    _started = true;
    QPointer<ActivationController> self(this);
    const quint64 generation = _generation;
    _reading = true;
    std::optional<Activation> next;
    std::optional<QString> failure;
    // The tries after a wait are made only while this account is the current one.
    auto once = [self, generation]() -> QCoro::Task<std::optional<Activation>> {
        if (!self || generation != self->_generation)
            co_return std::nullopt;
        const QJsonObject answer = co_await self->_api().get(path);
        co_return Activation::fromJson(answer);
    };
    try {
        next = co_await loadWithRetry<std::optional<Activation>>(_retry, once);
    } catch (const std::exception& e) {
        qDebug().noquote() << "activation: not read -" << e.what();
        failure = kit::AsyncError::from(std::current_exception()).userText();
    }
    if (!self || generation != _generation)
        co_return;
    _reading = false;
    _failure = failure;
    const bool valueChanged = next && next != _value;
    if (next) // a failed re-read keeps the state read before
        _value = next;
    if (valueChanged)
        emit changed();
}

void ActivationController::engineChanged(const EngineState& state) {
    const bool arrived = state.phase == ConnectionPhase::connected && _phase != ConnectionPhase::connected;
    _phase = state.phase;
    if (!arrived || !visible() || _cards == 0)
        return;
    for (const Clock after : _recheckAfter) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QTimer* t = timer.get();
        connect(t, &QTimer::timeout, this, [this, t] {
            for (auto it = _timers.begin(); it != _timers.end(); ++it)
                if (it->get() == t) {
                    it->release()->deleteLater(); // not deleted inside its own signal
                    _timers.erase(it);
                    break;
                }
            runDetached(refresh(), "activation re-read");
        });
        t->start(after);
        _timers.push_back(std::move(timer));
    }
}

void ActivationController::cardShown() {
    ++_cards;
}

void ActivationController::cardGone() {
    if (_cards > 0 && --_cards == 0)
        _timers.clear();
}

void ActivationController::drop() {
    ++_generation;
    _timers.clear();
    _value.reset();
    _failure.reset();
    _reading = false;
    _started = false;
    emit changed();
}

const Provider<ActivationController> activationProvider{
    "activationProvider", [](ProviderScope& scope) {
        auto c = std::make_shared<ActivationController>(
            [&scope]() -> ApiClient& { return scope.read(apiClientProvider); }, scope.get(sessionProvider),
            ActivationController::rechecks(), scope.retryRule());
        auto engine = scope.get(dnsEngineProvider);
        QObject::connect(engine.get(), &DnsEngine::stateChanged, c.get(),
                         [p = c.get()](const EngineState& s) { p->engineChanged(s); });
        return c;
    }};

ActivationController* ActivationController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, activationProvider);
}

} // namespace quelbor
