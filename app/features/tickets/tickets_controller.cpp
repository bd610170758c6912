#include "app/features/tickets/tickets_controller.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"
#include "app/net/http_types.h"
#include "app/net/json_answer_fields.h"
#include "app/net/session.h"

#include <QPointer>
#include <QVariantList>

namespace quelbor {

namespace {

// Reads into `state`; the newest read wins, a read that ends after a drop is lost.
template <class T, class Owner, class Read>
QCoro::Task<> reload(Owner* owner, Loaded<T> Owner::*member, Read read) {
    QPointer<Owner> self(owner);
    (owner->*member).started = true;
    const quint64 generation = ++(owner->*member).generation;
    std::optional<T> value;
    std::optional<kit::AsyncError> error;
    try {
        value = co_await read();
    } catch (...) {
        error = kit::AsyncError::from(std::current_exception());
    }
    if (!self || (owner->*member).generation != generation)
        co_return;
    auto& state = owner->*member;
    if (value)
        state.value = std::move(value);
    state.error = error;
    emit owner->changed();
}

template <class T> kit::AsyncValue asyncOf(const Loaded<T>& state, const QVariant& data) {
    kit::AsyncValue v = kit::AsyncValue::loading();
    if (state.value)
        v = v.toData(data);
    if (state.error)
        v = v.toError(*state.error);
    return v;
}

template <class T> void watchSignOut(QObject* owner, SessionController& session, T drop) {
    QObject::connect(&session, &SessionController::stateChanged, owner, [drop](SessionStatus s) {
        if (s == SessionStatus::signedOut)
            drop();
    });
}

} // namespace

TicketsController::TicketsController(ApiAccess api, std::shared_ptr<SessionController> session)
    : _api(std::move(api))
    , _session(std::move(session)) {
    watchSignOut(this, *_session, [this] { drop(); });
}

kit::AsyncValue TicketsController::value() const {
    QVariantMap data;
    if (_state.value) {
        const QDateTime now = QDateTime::currentDateTime();
        QVariantList items;
        for (const auto& t : _state.value->items)
            items.append(tickets::toView(t, now));
        const auto& support = _state.value->support;
        data = {{"items", items},
                {"mayOpenTicket", support.mayOpenTicket},
                {"message", support.message},
                {"hasOpenThreads", support.openThreads > 0}};
    }
    return asyncOf(_state, data);
}

bool TicketsController::mayOpenTicket() const {
    return _state.value && _state.value->support.mayOpenTicket;
}

void TicketsController::load() {
    if (!_state.started)
        refreshDetached();
}

void TicketsController::refreshDetached() {
    runDetached(refresh(), "tickets read");
}

QCoro::Task<> TicketsController::refresh() {
    ApiAccess api = _api;
    auto read = [api]() -> QCoro::Task<TicketInbox> {
        const QueryParams query{{QStringLiteral("per_page"), 30}};
        const QJsonObject answer = co_await api().get(path, query);
        co_return TicketInbox::fromJson(answer);
    };
    co_await reload(this, &TicketsController::_state, read);
}

QCoro::Task<qint64> TicketsController::create(QString body, QString department, QString subject) {
    QPointer<TicketsController> self(this);
    const FormFields fields{
        {"subject", subject}, {"department", department}, {"priority", "normal"}, {"body", body}};
    const QJsonObject answer = co_await _api().postForm(path, fields);
    if (self)
        co_await self->refresh();
    const QJsonValue id = answer.value("ticket_id");
    co_return json::wholeNumber(id).value_or(0);
}

void TicketsController::invalidate() {
    if (_state.started)
        refreshDetached();
}

void TicketsController::drop() {
    _state = {{}, {}, false, _state.generation + 1};
    emit changed();
}

TicketThreadController::TicketThreadController(qint64 id, ApiAccess api,
                                               std::shared_ptr<SessionController> session,
                                               std::function<void()> listChanged)
    : _id(id)
    , _api(std::move(api))
    , _session(std::move(session))
    , _listChanged(std::move(listChanged)) {
    watchSignOut(this, *_session, [this] { drop(); });
}

QString TicketThreadController::threadPath() const {
    return TicketsController::path + QLatin1Char('/') + QString::number(_id);
}

QString TicketThreadController::title() const {
    return QStringLiteral("تیکت #") + toPersianDigits(QString::number(_id));
}

kit::AsyncValue TicketThreadController::value() const {
    QVariantMap data;
    if (_state.value) {
        QVariantList messages;
        for (const auto& m : _state.value->messages)
            messages.append(tickets::toView(m));
        data = {{"ticket", tickets::toView(_state.value->ticket, QDateTime::currentDateTime())},
                {"messages", messages}};
    }
    return asyncOf(_state, data);
}

void TicketThreadController::load() {
    if (!_state.started)
        refreshDetached();
}

void TicketThreadController::refreshDetached() {
    runDetached(refresh(), "ticket read");
}

QCoro::Task<> TicketThreadController::refresh() {
    ApiAccess api = _api;
    const QString path = threadPath();
    auto read = [api, path]() -> QCoro::Task<TicketThread> {
        const QJsonObject answer = co_await api().get(path);
        co_return TicketThread::fromJson(answer);
    };
    co_await reload(this, &TicketThreadController::_state, read);
}

QCoro::Task<> TicketThreadController::reply(QString body) {
    QPointer<TicketThreadController> self(this);
    const QString path = threadPath() + QStringLiteral("/reply");
    const FormFields fields{{"body", body}};
    co_await _api().postForm(path, fields);
    if (!self)
        co_return;
    co_await refresh();
    if (self && _listChanged)
        _listChanged();
}

QCoro::Task<> TicketThreadController::close() {
    QPointer<TicketThreadController> self(this);
    const QString path = threadPath() + QStringLiteral("/close");
    co_await _api().post(path);
    if (!self)
        co_return;
    co_await refresh();
    if (self && _listChanged)
        _listChanged();
}

void TicketThreadController::drop() {
    _state = {{}, {}, false, _state.generation + 1};
    emit changed();
}

namespace {
ApiAccess apiOf(ProviderScope& scope) {
    return [&scope]() -> ApiClient& { return scope.read(apiClientProvider); };
}
} // namespace

const Provider<TicketsController> ticketsProvider{"ticketsProvider", [](ProviderScope& scope) {
                                                      return std::make_shared<TicketsController>(
                                                          apiOf(scope), scope.get(sessionProvider));
                                                  }};

const ProviderFamily<TicketThreadController, qint64> ticketThreadProvider{
    "ticketThreadProvider", [](ProviderScope& scope, const qint64& id) {
        std::weak_ptr<TicketsController> list = scope.get(ticketsProvider);
        return std::make_shared<TicketThreadController>(id, apiOf(scope), scope.get(sessionProvider), [list] {
            if (auto l = list.lock())
                l->invalidate();
        });
    }};

TicketsController* TicketsController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, ticketsProvider);
}

} // namespace quelbor
