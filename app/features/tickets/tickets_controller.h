#pragma once
// The user's tickets: the inbox (first 30), one thread per ticket, opening,
// answering and closing. No polling: read when first shown, on refresh and
// after each change the user makes. Dropped at sign-out.

#include "app/core/provider.h"
#include "app/features/tickets/ticket_records.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class ApiClient;
class SessionController;

using ApiAccess = std::function<ApiClient&()>;

// An inbox or a thread, with the error of the last read; shared by both controllers.
template <class T> struct Loaded {
    std::optional<T> value;
    std::optional<kit::AsyncError> error;
    bool started = false;
    quint64 generation = 0;

    bool operator==(const Loaded&) const = default;
};

class TicketsController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Tickets)
    QML_SINGLETON
    // data: {"items": [ticket maps], "mayOpenTicket", "message", "hasOpenThreads"}
    Q_PROPERTY(quelbor::kit::AsyncValue value READ value NOTIFY changed)
    Q_PROPERTY(bool mayOpenTicket READ mayOpenTicket NOTIFY changed)
public:
    static TicketsController* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString path = QStringLiteral("/api/user/tickets");

    TicketsController(ApiAccess api, std::shared_ptr<SessionController> session);

    const Loaded<TicketInbox>& state() const { return _state; }
    kit::AsyncValue value() const;
    bool mayOpenTicket() const;

    // Reads the inbox the first time a screen shows it.
    Q_INVOKABLE void load();
    // Never throws: the outcome becomes the state (the old list stays meanwhile).
    QCoro::Task<> refresh();
    Q_INVOKABLE void refreshDetached();
    // The POST's ApiException reaches the caller and nothing is refreshed;
    // otherwise the list is read again before the new ticket's id returns.
    QCoro::Task<qint64> create(QString body, QString department, QString subject);
    // The list is out of date: read again now when it was shown, else when next shown.
    void invalidate();

signals:
    void changed();

private:
    void drop();

    ApiAccess _api;
    std::shared_ptr<SessionController> _session;
    Loaded<TicketInbox> _state;
};

class TicketThreadController : public QObject {
    Q_OBJECT
    // data: {"ticket": ticket map, "messages": [message maps]}
    Q_PROPERTY(quelbor::kit::AsyncValue value READ value NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
    Q_PROPERTY(bool hasThread READ hasThread NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    TicketThreadController(qint64 id, ApiAccess api, std::shared_ptr<SessionController> session,
                           std::function<void()> listChanged);

    qint64 id() const { return _id; }
    const Loaded<TicketThread>& state() const { return _state; }
    kit::AsyncValue value() const;
    // The thread shown (or the one before a reload or failure) is closed.
    bool closed() const { return _state.value && _state.value->ticket.isClosed(); }
    bool hasThread() const { return _state.value.has_value(); }
    QString title() const; // "تیکت #۱۲"

    Q_INVOKABLE void load();
    QCoro::Task<> refresh();
    Q_INVOKABLE void refreshDetached();
    // The POST's ApiException reaches the caller; the thread is read again
    // before these return, and the list is marked out of date.
    QCoro::Task<> reply(QString body);
    QCoro::Task<> close();

signals:
    void changed();

private:
    QString threadPath() const;
    void drop();

    qint64 _id;
    ApiAccess _api;
    std::shared_ptr<SessionController> _session;
    std::function<void()> _listChanged;
    Loaded<TicketThread> _state;
};

extern const Provider<TicketsController> ticketsProvider;
extern const ProviderFamily<TicketThreadController, qint64> ticketThreadProvider;

} // namespace quelbor
