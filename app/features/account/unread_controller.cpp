#include "app/features/account/unread_controller.h"

#include "app/core/app_bootstrap.h"
#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/retrying.h"
#include "app/core/shared_preferences.h"
#include "app/features/dns/dns_wiring.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/bounded_text.h"
#include "app/net/digits.h"
#include "app/net/json_answer_fields.h"
#include "app/net/session.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace quelbor {

namespace {

const QString countPath = QStringLiteral("/api/user/notifications/unread-count");

QCoro::Task<> announceVia(std::shared_ptr<Notifier> notifier, int id, QString title, QString body) {
    auto shown = notifier->onAccountNews(id, std::move(title), std::move(body));
    co_await std::move(shown);
}

} // namespace

UnreadCount::UnreadCount(Deps deps)
    : _deps(std::move(deps)) {
    _timer.setInterval(std::chrono::seconds(pollSeconds));
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (_deps.foreground())
            runDetached(refresh(), "unread count");
    });
    connect(_deps.session.get(), &SessionController::stateChanged, this, [this](SessionStatus s) {
        if (s == SessionStatus::signedIn)
            start();
        else
            stop();
    });
    if (_deps.session->signedIn())
        start();
}

QString UnreadCount::badgeFor(int count) {
    if (count <= 0)
        return {};
    return count >= 100 ? QStringLiteral("۹۹+") : toPersianDigits(QString::number(count));
}

std::optional<qint64> UnreadCount::lastAnnounced() const {
    return _deps.prefs->getInt(lastAnnouncedKey);
}

void UnreadCount::start() {
    _timer.start();
    runDetached(firstRead(), "unread count");
}

void UnreadCount::stop() {
    ++_generation; // answers on their way belong to the old account
    _timer.stop();
    setCount(std::nullopt);
}

void UnreadCount::invalidate() {
    if (!_deps.session->signedIn())
        return;
    start();
}

void UnreadCount::resumed() {
    if (_deps.session->signedIn())
        runDetached(refresh(), "unread count");
}

void UnreadCount::setCount(std::optional<int> count) {
    if (count == _count)
        return;
    _count = count;
    emit changed();
}

QCoro::Task<> UnreadCount::refresh() {
    const quint64 generation = _generation;
    QPointer<UnreadCount> self(this);
    try {
        const int n = co_await fetch();
        if (self && generation == _generation)
            setCount(n);
    } catch (const ApiException&) {
        // The badge keeps its value until a later read succeeds.
    }
}

QCoro::Task<> UnreadCount::firstRead() {
    const quint64 generation = _generation;
    QPointer<UnreadCount> self(this);
    // The tries after a wait are made only while this start is the current one.
    auto once = [self, generation]() -> QCoro::Task<int> {
        if (!self || generation != self->_generation)
            co_return 0;
        co_return co_await self->fetch();
    };
    try {
        const int n = co_await loadWithRetry<int>(_deps.retry, once);
        if (self && generation == _generation)
            setCount(n);
    } catch (const ApiException&) {
        // Still failing after the retries: no count until a later read succeeds.
    }
}

QCoro::Task<int> UnreadCount::fetch() {
    const quint64 generation = _generation;
    QPointer<UnreadCount> self(this);
    const QJsonObject answer = co_await _deps.api().get(countPath);
    if (!self || generation != _generation)
        co_return 0;
    const QJsonValue unread = answer.value("unread");
    if (!unread.isDouble() && !unread.isNull() && !unread.isUndefined())
        throw ApiException(QStringLiteral("پاسخ سرور قابل خواندن نبود."));
    const int count =
        int(std::clamp<qint64>(json::wholeNumber(unread).value_or(0), 0, std::numeric_limits<int>::max()));
    const QJsonValue latest = answer.value("latest");
    if (latest.isObject())
        co_await announce(latest.toObject());
    else if (count == 0)
        _deps.prefs->remove(lastAnnouncedKey);
    co_return count;
}

QCoro::Task<> UnreadCount::announce(QJsonObject latest) {
    const auto id = json::wholeNumber(latest.value("id"));
    const QJsonValue title = latest.value("title");
    const QString t = title.isString() ? boundedText(title.toString().trimmed(), textRoom::line) : QString();
    if (!id || t.isEmpty() || lastAnnounced() == id)
        co_return;
    _deps.prefs->setInt(lastAnnouncedKey, *id);
    const QJsonValue bodyValue = latest.value("body");
    const QString body =
        bodyValue.isString() ? boundedText(bodyValue.toString().trimmed(), textRoom::paragraph) : QString();
    // The task is made in a statement of its own: g++ 12 destroys temporaries
    // of a co_await expression twice.
    auto handOver = _deps.announce(int(*id), t, body);
    co_await std::move(handOver);
}

void UnreadCount::clear() {
    setCount(0);
}

void UnreadCount::adjust(int delta) {
    if (_count)
        setCount(std::max(0, *_count + delta));
}

const Provider<UnreadCount> unreadCountProvider{
    "unreadCountProvider", [](ProviderScope& scope) {
        return std::make_shared<UnreadCount>(UnreadCount::Deps{
            .api = [&scope]() -> ApiClient& { return scope.read(apiClientProvider); },
            .session = scope.get(sessionProvider),
            .prefs = scope.get(sharedPreferencesProvider),
            // Read when news comes, not built on: the notices do not own the count.
            .announce =
                [&scope](int id, QString title, QString body) {
                    return announceVia(scope.get(notifierProvider), id, std::move(title), std::move(body));
                },
            .foreground = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
            .retry = scope.retryRule(),
        });
    }};

UnreadCount* UnreadCount::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, unreadCountProvider);
}

} // namespace quelbor
