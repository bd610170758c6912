#pragma once
// The account's in-app notifications (the first 50, the service's order),
// kept while the application runs and dropped at sign-out.

#include "app/core/provider.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class ApiClient;
class SessionController;
class UnreadCount;

struct AppNotification {
    qint64 id = 0;
    QString title;
    QString body;
    bool read = false;
    QString type;
    std::optional<QDateTime> createdAt;

    // A value of a wrong type makes the whole list unreadable (ApiException).
    static AppNotification fromJson(const QJsonObject& json);
    // The icon's name by type.
    static QString iconFor(const QString& type);
    // "همین حالا", "۵ دقیقه پیش", …, in Persian digits.
    static QString ago(const QDateTime& time, const QDateTime& now);

    bool operator==(const AppNotification&) const = default;
};

class NotificationsController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Notifications)
    QML_SINGLETON
    // data: a list of maps (id, title, body, read, icon, ago).
    Q_PROPERTY(quelbor::kit::AsyncValue value READ value NOTIFY changed)
    Q_PROPERTY(bool anyUnread READ anyUnread NOTIFY changed)
public:
    static NotificationsController* create(QQmlEngine* engine, QJSEngine*);
    // `retry`: the scope's rule, for the first read.
    NotificationsController(std::function<ApiClient&()> api, std::shared_ptr<UnreadCount> unread,
                            std::shared_ptr<SessionController> session, ProviderScope::RetryRule retry = {});

    kit::AsyncValue value() const;
    bool anyUnread() const;
    const std::optional<std::vector<AppNotification>>& items() const { return _items; }

    // Reads the list the first time the page shows it; a failing read is
    // tried again by the retry rule (a 429 after the wait it asked for).
    Q_INVOKABLE void load();
    // One read, as the page's refresh and its retry ask.
    QCoro::Task<> refresh();
    QCoro::Task<> markRead(qint64 id);
    // The POST's failure reaches the caller; nothing local changes then.
    QCoro::Task<> markAllRead();

    Q_INVOKABLE void refreshDetached();
    Q_INVOKABLE void markReadDetached(qint64 id);
    // A refused POST becomes markAllFailed with the service's message.
    Q_INVOKABLE void markAllReadDetached();

signals:
    void changed();
    void markAllFailed(const QString& message);

private:
    void drop();
    QCoro::Task<> read(ProviderScope::RetryRule rule);
    QCoro::Task<std::vector<AppNotification>> fetch();

    std::function<ApiClient&()> _api;
    std::shared_ptr<UnreadCount> _unread;
    std::shared_ptr<SessionController> _session;
    ProviderScope::RetryRule _retry;
    std::optional<std::vector<AppNotification>> _items;
    std::optional<kit::AsyncError> _error;
    bool _loading = false;
    bool _started = false;
    quint64 _generation = 0;
};

extern const Provider<NotificationsController> notificationsProvider;

} // namespace quelbor
