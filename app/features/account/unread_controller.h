#pragma once
// The number of unread in-app notifications, read every 120 s while the
// application is in the foreground and whenever it comes back, only while
// signed in. A new latest notification goes once to the account notices; the
// last one handed over is kept in the preferences, so neither a re-read nor a
// restart announces it again. At sign-out the count is dropped. The read that
// starts the poll is tried again by the scope's retry rule.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class ApiClient;
class SessionController;
class SharedPreferences;

class UnreadCount : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Unread)
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
    // The badge: empty for none, "۹۹+" from 100 up.
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
public:
    static UnreadCount* create(QQmlEngine* engine, QJSEngine*);
    static constexpr int pollSeconds = 120;
    static inline const QString lastAnnouncedKey = QStringLiteral("notifications_last_announced_id");

    struct Deps {
        std::function<ApiClient&()> api;
        std::shared_ptr<SessionController> session;
        std::shared_ptr<SharedPreferences> prefs;
        std::function<QCoro::Task<>(int id, QString title, QString body)> announce;
        std::function<bool()> foreground;
        // The first read of a start is tried again by the scope's rule.
        ProviderScope::RetryRule retry;
    };
    explicit UnreadCount(Deps deps);

    int count() const { return _count.value_or(0); }
    bool hasValue() const { return _count.has_value(); }
    QString badge() const { return badgeFor(count()); }
    static QString badgeFor(int count);
    bool polling() const { return _timer.isActive(); }
    std::optional<qint64> lastAnnounced() const;

    // A read: the count becomes the state; an ApiException keeps the old one.
    QCoro::Task<> refresh();
    // What invalidation does: the poll starts over with a read now.
    Q_INVOKABLE void invalidate();
    // The application came to the foreground.
    Q_INVOKABLE void resumed();
    void clear();
    void adjust(int delta);
    void setPollInterval(std::chrono::milliseconds interval) { _timer.setInterval(interval); }

signals:
    void changed();

private:
    QCoro::Task<int> fetch();
    // The read of a start (building, signing in, invalidation), under the
    // retry rule: a start that races the network still fills the badge.
    QCoro::Task<> firstRead();
    QCoro::Task<> announce(QJsonObject latest);
    void start();
    void stop();
    void setCount(std::optional<int> count);

    Deps _deps;
    QTimer _timer;
    std::optional<int> _count;
    quint64 _generation = 0;
};

extern const Provider<UnreadCount> unreadCountProvider;

} // namespace quelbor
