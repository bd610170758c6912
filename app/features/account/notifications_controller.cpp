#include "app/features/account/notifications_controller.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/retrying.h"
#include "app/features/account/unread_controller.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/bounded_text.h"
#include "app/net/digits.h"
#include "app/net/http_types.h"
#include "app/net/json_answer_fields.h"
#include "app/net/session.h"

#include <QJsonArray>
#include <QPointer>
#include <QVariantMap>

#include <cmath>

namespace quelbor {

namespace {

const QString unreadable = QStringLiteral("پاسخ سرور قابل خواندن نبود.");
const QString listPath = QStringLiteral("/api/user/notifications");
const QString readPath = QStringLiteral("/api/user/notifications/%1/read");
const QString readAllPath = QStringLiteral("/api/user/notifications/read-all");

QString textOf(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined())
        return {};
    if (!v.isString())
        throw ApiException(unreadable);
    return v.toString();
}

qint64 numberOf(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined())
        return 0;
    const auto whole = json::wholeNumber(v);
    if (!whole)
        throw ApiException(unreadable);
    return *whole;
}

} // namespace

AppNotification AppNotification::fromJson(const QJsonObject& json) {
    AppNotification n;
    n.id = numberOf(json.value("id"));
    n.title = boundedText(textOf(json.value("title")), textRoom::line);
    n.body = boundedText(textOf(json.value("body")), textRoom::paragraph);
    n.read = json.value("read").isBool() && json.value("read").toBool();
    n.type = textOf(json.value("type"));
    const QJsonValue created = json.value("created_at");
    if (created.isString()) {
        const QDateTime t = QDateTime::fromString(created.toString(), Qt::ISODateWithMs);
        if (t.isValid())
            n.createdAt = t;
    }
    return n;
}

QString AppNotification::iconFor(const QString& type) {
    if (type == "payment" || type == "invoice")
        return QStringLiteral("receipt");
    if (type == "subscription" || type == "renewal")
        return QStringLiteral("card");
    if (type == "ticket")
        return QStringLiteral("support");
    if (type == "referral")
        return QStringLiteral("gift");
    if (type == "security")
        return QStringLiteral("shield");
    return QStringLiteral("info");
}

QString AppNotification::ago(const QDateTime& time, const QDateTime& now) {
    const qint64 seconds = time.toLocalTime().secsTo(now.toLocalTime());
    const qint64 minutes = seconds / 60, hours = seconds / 3600, days = seconds / 86400;
    auto fa = [](qint64 n, const char* unit) {
        return toPersianDigits(QString::number(n)) + QString::fromUtf8(unit);
    };
    if (minutes < 2)
        return QStringLiteral("همین حالا");
    if (hours < 1)
        return fa(minutes, " دقیقه پیش");
    if (days < 1)
        return fa(hours, " ساعت پیش");
    if (days > 29)
        return fa(days / 30, " ماه پیش");
    return fa(days, " روز پیش");
}

NotificationsController::NotificationsController(std::function<ApiClient&()> api,
                                                 std::shared_ptr<UnreadCount> unread,
                                                 std::shared_ptr<SessionController> session,
                                                 ProviderScope::RetryRule retry)
    : _api(std::move(api))
    , _unread(std::move(unread))
    , _session(std::move(session))
    , _retry(std::move(retry)) {
    connect(_session.get(), &SessionController::stateChanged, this, [this](SessionStatus s) {
        if (s == SessionStatus::signedOut)
            drop();
    });
}

kit::AsyncValue NotificationsController::value() const {
    kit::AsyncValue v = kit::AsyncValue::loading();
    if (_items) {
        QVariantList list;
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto& n : *_items)
            list.append(
                QVariantMap{{"id", n.id},
                            {"title", n.title},
                            {"body", n.body},
                            {"read", n.read},
                            {"icon", AppNotification::iconFor(n.type)},
                            {"ago", n.createdAt ? AppNotification::ago(*n.createdAt, now) : QString()}});
        v = v.toData(list);
    }
    if (_error)
        v = v.toError(*_error);
    if (_loading)
        v = v.toLoading();
    return v;
}

bool NotificationsController::anyUnread() const {
    return _items && std::any_of(_items->begin(), _items->end(), [](const auto& n) { return !n.read; });
}

void NotificationsController::load() {
    if (_started)
        return;
    _started = true;
    runDetached(read(_retry), "notifications read");
}

void NotificationsController::refreshDetached() {
    runDetached(refresh(), "notifications read");
}

void NotificationsController::markReadDetached(qint64 id) {
    runDetached(markRead(id), "notification read");
}

void NotificationsController::markAllReadDetached() {
    runDetached(
        [](QPointer<NotificationsController> self) -> QCoro::Task<> {
            try {
                co_await self->markAllRead();
            } catch (const ApiException& e) {
                if (self)
                    emit self->markAllFailed(e.message());
            }
        }(this),
        "notifications read all");
}

QCoro::Task<> NotificationsController::refresh() {
    return read({});
}

QCoro::Task<std::vector<AppNotification>> NotificationsController::fetch() {
    const QueryParams query{{QStringLiteral("per_page"), 50}};
    const QJsonObject answer = co_await _api().get(listPath, query);
    std::vector<AppNotification> items;
    const QJsonValue list = answer.value("items");
    if (list.isArray())
        for (const auto& entry : list.toArray())
            if (entry.isObject())
                items.push_back(AppNotification::fromJson(entry.toObject()));
    co_return items;
}

QCoro::Task<> NotificationsController::read(ProviderScope::RetryRule rule) {
    _started = true;
    const quint64 generation = ++_generation;
    QPointer<NotificationsController> self(this);
    _loading = true;
    emit changed();
    // The tries after a wait are made only while this read is the current one.
    auto once = [self, generation]() -> QCoro::Task<std::vector<AppNotification>> {
        if (!self || generation != self->_generation)
            co_return std::vector<AppNotification>{};
        co_return co_await self->fetch();
    };
    try {
        std::vector<AppNotification> items = co_await loadWithRetry<std::vector<AppNotification>>(rule, once);
        if (!self || generation != _generation)
            co_return;
        _items = std::move(items);
        _error.reset();
    } catch (...) {
        if (!self || generation != _generation)
            co_return;
        _error = kit::AsyncError::from(std::current_exception());
    }
    _loading = false;
    emit changed();
}

QCoro::Task<> NotificationsController::markRead(qint64 id) {
    if (!_items)
        co_return;
    const auto it = std::find_if(_items->begin(), _items->end(), [id](const auto& n) { return n.id == id; });
    if (it == _items->end() || it->read)
        co_return;
    for (auto& n : *_items)
        if (n.id == id)
            n.read = true;
    emit changed();
    _unread->adjust(-1);
    try {
        const QString path = readPath.arg(id);
        co_await _api().post(path);
    } catch (const ApiException&) {
        // The card stays read; the next count read corrects the badge.
    }
}

QCoro::Task<> NotificationsController::markAllRead() {
    QPointer<NotificationsController> self(this);
    co_await _api().post(readAllPath);
    if (!self)
        co_return;
    _unread->clear();
    co_await refresh();
}

void NotificationsController::drop() {
    ++_generation;
    _items.reset();
    _error.reset();
    _loading = false;
    _started = false;
    emit changed();
}

const Provider<NotificationsController> notificationsProvider{
    "notificationsProvider", [](ProviderScope& scope) {
        return std::make_shared<NotificationsController>(
            [&scope]() -> ApiClient& { return scope.read(apiClientProvider); },
            scope.get(unreadCountProvider), scope.get(sessionProvider), scope.retryRule());
    }};

NotificationsController* NotificationsController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, notificationsProvider);
}

} // namespace quelbor
