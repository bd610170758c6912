#pragma once
// Rich presence: while the DNS connection is up, the user's Discord profile
// shows it (how long, optionally the ping, two links to the service's site).
// No account data, number or server address ever goes into the activity.

#include "app/core/provider.h"
#include "app/features/discord/discord_pipe.h"
#include "app/features/dns/engine_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class DiscordRpc;
class SharedPreferences;

namespace presencekey {
inline const QString enabled = QStringLiteral("discord_presence");
inline const QString showPing = QStringLiteral("discord_presence_ping");
} // namespace presencekey

struct PresenceSettings {
    bool enabled = true;
    bool showPing = true;
    bool operator==(const PresenceSettings&) const = default;
};

class PresenceSettingsController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PresenceSettings)
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabledFromView NOTIFY changed)
    Q_PROPERTY(bool showPing READ showPing WRITE setShowPingFromView NOTIFY changed)
public:
    static PresenceSettingsController* create(QQmlEngine* engine, QJSEngine*);
    explicit PresenceSettingsController(std::shared_ptr<SharedPreferences> prefs);

    const PresenceSettings& state() const { return _state; }
    bool enabled() const { return _state.enabled; }
    bool showPing() const { return _state.showPing; }
    // Publishes at once, then stores; a failing write reaches the caller.
    void setEnabled(bool value);
    void setShowPing(bool value);

signals:
    void changed();

private:
    void setEnabledFromView(bool v) { setEnabled(v); }
    void setShowPingFromView(bool v) { setShowPing(v); }
    PresenceSettings stored() const;
    void publish(PresenceSettings next);
    void store(const QString& key, bool value);

    std::shared_ptr<SharedPreferences> _prefs;
    PresenceSettings _state;
};

struct PresenceConfig {
    QString clientId = QStringLiteral("1187345091265318912"); // the application registered at Discord
    QString siteHost = QStringLiteral("quelbor.ir");
    std::chrono::milliseconds tick{15000};
    std::chrono::milliseconds attemptEvery{60000};
    std::chrono::milliseconds handshakeDeadline{2000};
};

namespace richpresence {
// None unless connected.
std::optional<QJsonObject> activity(const EngineState& state, bool showPing, const QString& siteHost);
} // namespace richpresence

class PresenceController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
public:
    PresenceController(std::shared_ptr<PresenceSettingsController> settings,
                       std::shared_ptr<DiscordPipe> pipe, PresenceConfig config = {});
    ~PresenceController() override;

    bool shown() const { return _shown; }
    // Every engine state; a change of phase or connection time pushes at once.
    void engineChanged(const EngineState& state);
    QCoro::Task<> push(bool force = false);

signals:
    void changed();

private:
    QCoro::Task<DiscordRpc*> connectedClient();
    // The activity for the engine and settings of now, and its signature.
    std::pair<std::optional<QJsonObject>, std::optional<QString>> current() const;
    void pushDetached(bool force);
    void forgetClient();

    std::shared_ptr<PresenceSettingsController> _settings;
    std::shared_ptr<DiscordPipe> _pipe;
    PresenceConfig _config;
    EngineState _engine;
    std::unique_ptr<DiscordRpc> _client;
    QTimer _timer;
    QDateTime _lastAttempt = QDateTime::fromMSecsSinceEpoch(0);
    std::optional<QString> _signature;
    bool _shown = false;
};

extern const Provider<DiscordPipe> discordPipeProvider;
extern const Provider<PresenceSettingsController> presenceSettingsProvider;
extern const Provider<PresenceController> presenceProvider;

} // namespace quelbor
