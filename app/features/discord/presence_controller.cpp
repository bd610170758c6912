#include "app/features/discord/presence_controller.h"

#include "app/core/app_bootstrap.h"
#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/shared_preferences.h"
#include "app/features/discord/discord_rpc.h"
#include "app/features/dns/dns_engine.h"
#include "app/net/digits.h"

#include <QJsonArray>
#include <QPointer>

#include <tuple>

namespace quelbor {

PresenceSettingsController::PresenceSettingsController(std::shared_ptr<SharedPreferences> prefs)
    : _prefs(std::move(prefs))
    , _state(stored()) {
    // Another writer of these keys (or a cleared store) is followed; an equal
    // value publishes nothing, so writing from a watcher cannot loop.
    connect(_prefs.get(), &SharedPreferences::changed, this, [this](const QString& key) {
        if (key.isEmpty() || key == presencekey::enabled || key == presencekey::showPing)
            publish(stored());
    });
}

PresenceSettings PresenceSettingsController::stored() const {
    return {_prefs->getBool(presencekey::enabled).value_or(true),
            _prefs->getBool(presencekey::showPing).value_or(true)};
}

void PresenceSettingsController::publish(PresenceSettings next) {
    if (next == _state)
        return;
    _state = next;
    emit changed();
}

void PresenceSettingsController::store(const QString& key, bool value) {
    if (_prefs->getBool(key) != value)
        _prefs->setBool(key, value);
}

void PresenceSettingsController::setEnabled(bool value) {
    publish({value, _state.showPing});
    store(presencekey::enabled, value);
}

void PresenceSettingsController::setShowPing(bool value) {
    publish({_state.enabled, value});
    store(presencekey::showPing, value);
}

namespace richpresence {

std::optional<QJsonObject> activity(const EngineState& state, bool showPing, const QString& siteHost) {
    if (state.phase != ConnectionPhase::connected)
        return std::nullopt;
    const bool route = state.kestrivon && state.kestrivonUp;
    QJsonObject a;
    a.insert("details",
             route ? QStringLiteral("متصل با کلبور · مسیر ویژه") : QStringLiteral("متصل با DNS کلبور"));
    if (showPing && state.latency) {
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(*state.latency).count();
        a.insert("state", QStringLiteral("پینگ ") + toPersianDigits(QString::number(ms)) +
                              QStringLiteral(" میلی‌ثانیه"));
    } else {
        a.insert("state", QStringLiteral("سرویس‌های تحریم‌شده، باز"));
    }
    if (state.connectedAt)
        a.insert("timestamps", QJsonObject{{"start", state.connectedAt->toSecsSinceEpoch()}});
    a.insert("assets", route ? QJsonObject{{"large_image", "quelbor"},
                                           {"large_text", "Quelbor"},
                                           {"small_image", "kestrivon"},
                                           {"small_text", QStringLiteral("مسیر ویژه")}}
                             : QJsonObject{{"large_image", "quelbor"},
                                           {"large_text", "Quelbor DNS"},
                                           {"small_image", "dns"},
                                           {"small_text", "DNS"}});
    const QString site = QStringLiteral("https://") + siteHost;
    a.insert(
        "buttons",
        QJsonArray{
            QJsonObject{
                {"label", QStringLiteral("دانلود کلبور")},
                {"url", site + "/apps?utm_source=discord&utm_medium=rich_presence&utm_campaign=download"}},
            QJsonObject{{"label", QStringLiteral("سایت کلبور")},
                        {"url", site + "/?utm_source=discord&utm_medium=rich_presence&utm_campaign=site"}}});
    return a;
}

} // namespace richpresence

PresenceController::PresenceController(std::shared_ptr<PresenceSettingsController> settings,
                                       std::shared_ptr<DiscordPipe> pipe, PresenceConfig config)
    : _settings(std::move(settings))
    , _pipe(std::move(pipe))
    , _config(std::move(config)) {
    connect(_settings.get(), &PresenceSettingsController::changed, this, [this] { pushDetached(true); });
    _timer.setInterval(_config.tick);
    connect(&_timer, &QTimer::timeout, this, [this] { pushDetached(false); });
    _timer.start();
}

PresenceController::~PresenceController() {
    _timer.stop();
    if (_client) {
        _client->setActivity(std::nullopt);
        _client->close();
    }
}

void PresenceController::engineChanged(const EngineState& state) {
    const bool moved = state.phase != _engine.phase || state.connectedAt != _engine.connectedAt;
    _engine = state;
    if (moved)
        pushDetached(true);
}

void PresenceController::pushDetached(bool force) {
    runDetached(push(force), "discord presence");
}

QCoro::Task<> PresenceController::push(bool force) {
    // A Discord that went away took the activity with it: what was sent is
    // forgotten, so the next connection sends it again.
    if (_client) {
        _client->drain();
        if (!_client->connected())
            forgetClient();
    }
    auto [activity, signature] = current();
    if (!force && signature == _signature)
        co_return;
    if (!activity && !_client) {
        _signature.reset();
        co_return;
    }
    QPointer<PresenceController> self(this);
    DiscordRpc* client = co_await connectedClient();
    if (!self || !client)
        co_return;
    // The handshake takes a while: what is sent is what holds now.
    std::tie(activity, signature) = current();
    if (client->setActivity(activity)) {
        _signature = signature;
        if (_shown != activity.has_value()) {
            _shown = activity.has_value();
            emit changed();
        }
    } else {
        forgetClient();
    }
}

std::pair<std::optional<QJsonObject>, std::optional<QString>> PresenceController::current() const {
    const PresenceSettings settings = _settings->state();
    const auto activity = settings.enabled
                              ? richpresence::activity(_engine, settings.showPing, _config.siteHost)
                              : std::nullopt;
    std::optional<QString> signature;
    if (activity) {
        const QJsonValue start = activity->value("timestamps").toObject().value("start");
        signature = activity->value("details").toString() + "|" + activity->value("state").toString() + "|" +
                    (start.isDouble() ? QString::number(start.toDouble(), 'f', 0) : QStringLiteral("-"));
    }
    return {activity, signature};
}

void PresenceController::forgetClient() {
    _client.reset();
    _signature.reset();
}

QCoro::Task<DiscordRpc*> PresenceController::connectedClient() {
    if (_client && _client->connected())
        co_return _client.get();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (_lastAttempt.msecsTo(now) < _config.attemptEvery.count())
        co_return nullptr;
    _lastAttempt = now;
    DiscordRpc::Timing timing;
    timing.deadline = _config.handshakeDeadline;
    auto client = std::make_unique<DiscordRpc>(_config.clientId, _pipe, nullptr, timing);
    QPointer<PresenceController> self(this);
    const bool ok = co_await client->connect();
    if (!self || !ok)
        co_return nullptr;
    _client = std::move(client);
    co_return _client.get();
}

const Provider<DiscordPipe> discordPipeProvider{"discordPipeProvider",
                                                [](ProviderScope&) { return makeSystemDiscordPipe(); }};

const Provider<PresenceSettingsController> presenceSettingsProvider{
    "presenceSettingsProvider", [](ProviderScope& scope) {
        return std::make_shared<PresenceSettingsController>(scope.get(sharedPreferencesProvider));
    }};

const Provider<PresenceController> presenceProvider{
    "presenceProvider", [](ProviderScope& scope) {
        auto presence = std::make_shared<PresenceController>(scope.get(presenceSettingsProvider),
                                                             scope.get(discordPipeProvider));
        auto engine = scope.get(dnsEngineProvider);
        QObject::connect(engine.get(), &DnsEngine::stateChanged, presence.get(),
                         [p = presence.get()](const EngineState& s) { p->engineChanged(s); });
        presence->engineChanged(engine->state());
        return presence;
    }};

PresenceSettingsController* PresenceSettingsController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, presenceSettingsProvider);
}

} // namespace quelbor
