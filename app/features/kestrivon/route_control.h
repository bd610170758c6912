#pragma once
// What the route views share: the connection as they see it, the route switch
// with its one busy guard, the chosen applications with their one write chain,
// and the account's route status while a view shows it.

#include "app/core/provider.h"
#include "app/core/write_chain.h"
#include "app/features/dns/engine_state.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

class DnsEngine;

// The connection as the route views see it: the engine in the application.
class RouteConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual EngineState state() const = 0;
    virtual QCoro::Task<> disconnect() = 0;
    virtual QCoro::Task<> connect() = 0;

    // Disconnects and connects again when connected, so changed route settings
    // take effect; does nothing in any other phase.
    QCoro::Task<> reconnectIfConnected();

signals:
    void changed();
};

class EngineRouteConnection : public RouteConnection {
public:
    explicit EngineRouteConnection(std::shared_ptr<DnsEngine> engine);
    EngineState state() const override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> connect() override;

private:
    std::shared_ptr<DnsEngine> _engine;
};

// The master switch of the route screen and of the route card: stores the
// choice, then reconnects a live connection. A press while a change runs
// does nothing.
class KestrivonRouteSwitch : public QObject {
    Q_OBJECT
public:
    KestrivonRouteSwitch(std::shared_ptr<KestrivonSettingsNotifier> settings,
                         std::shared_ptr<RouteConnection> connection);

    // True while a change reconnects the connection.
    bool busy() const { return _busy; }
    // Stores the wish at once, then reconnects a live connection. A press
    // while an earlier change still reconnects is stored as well and resolves
    // at once with false: the running change reconnects once more when its
    // reconnection ends, so the connection follows the last wish.
    QCoro::Task<bool> setEnabled(bool on);
    // The kill switch and the small packets: stored at once, applied by a
    // reconnection only when the route helper was running.
    QCoro::Task<> setKillSwitch(bool on, bool routeWasRunning);
    QCoro::Task<> setSmallPackets(bool on, bool routeWasRunning);

signals:
    void busyChanged();

private:
    std::shared_ptr<KestrivonSettingsNotifier> _settings;
    std::shared_ptr<RouteConnection> _connection;
    bool _busy = false;
};

// The one way the chosen list changes (the compact picker and the desktop
// panel): every change is computed from the list that the changes before it
// asked for and is stored and handed to the running helper in the order the
// user made it, so quick taps are neither lost nor reordered.
class KestrivonAppChoice : public QObject {
    Q_OBJECT
public:
    KestrivonAppChoice(std::shared_ptr<KestrivonSettingsNotifier> settings,
                       std::shared_ptr<KestrivonPlatform> platform);

    // The chosen keys as the user last asked for them, in stored order.
    QStringList selection() const;

    // Each resolves to whether the running helper took that list at once.
    QCoro::Task<bool> toggle(QString key);
    QCoro::Task<bool> remove(QString key);
    QCoro::Task<bool> reset();
    // Sorted in code-unit order before it is stored.
    QCoro::Task<bool> choose(QStringList keys);

    static QStringList sorted(QStringList keys);

signals:
    void selectionChanged();

private:
    std::shared_ptr<KestrivonSettingsNotifier> _settings;
    std::shared_ptr<KestrivonPlatform> _platform;
    WriteChain _chain;
    std::optional<QStringList> _asked; // while changes are queued
    int _queued = 0;
};

// The account's route status while a view shows it (auto-disposed: each
// visit loads it again). Reloading keeps the value shown until the new one
// arrives.
class KestrivonStatusSource : public QObject {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<KestrivonStatus>()>;
    explicit KestrivonStatusSource(Load load);

    const std::optional<KestrivonStatus>& value() const { return _value; }
    bool loading() const { return _loading; }
    std::exception_ptr error() const { return _error; }
    // The value as AsyncView shows it; `present` turns the status into its data.
    kit::AsyncValue asyncValue(const std::function<QVariant(const KestrivonStatus&)>& present) const;

    void reload();

signals:
    void changed();

private:
    Load _load;
    std::optional<KestrivonStatus> _value;
    std::exception_ptr _error;
    bool _loading = false;
    int _generation = 0;
};

// What every route view reads: the settings, the connection, the route switch
// and the status, which `statusWatch` keeps alive while the view lives.
struct RouteViewParts {
    std::shared_ptr<KestrivonSettingsNotifier> settings;
    std::shared_ptr<RouteConnection> connection;
    std::shared_ptr<KestrivonRouteSwitch> routeSwitch;
    std::shared_ptr<KestrivonStatusSource> status;
    static RouteViewParts fromScope(ProviderScope& scope, ProviderSubscription& statusWatch);
    // For a view that QML made: the scope it was made in, with `parts` read
    // from it; none when the view has its parts already or has no scope.
    static ProviderScope* fill(const QObject* view, bool attached, RouteViewParts& parts,
                               ProviderSubscription& statusWatch);
};

// Why the route that is wanted is not on this connection, in the words the
// route page uses: the reason the engine gave when it connected without it,
// while that still holds. None while the route runs, is not wanted or the
// engine is not connected. A plan bought since (the status says eligible)
// ends "not in the plan".
std::optional<QString> routeOffReason(const EngineState& engine, bool wanted,
                                      const std::optional<QString>& skipped,
                                      const std::optional<KestrivonStatus>& status = std::nullopt);

// What a view that switched the route tells afterwards: awaits `change`, then
// gives the reason the route did not start (none when it was switched off,
// runs, or nothing is known against it).
struct RouteAsked {
    std::function<EngineState()> engine;
    std::function<bool()> wanted;
    std::function<std::optional<QString>()> skipped;
};
QCoro::Task<std::optional<QString>> routeSwitchOutcome(QCoro::Task<> change, bool on, RouteAsked asked);

extern const Provider<RouteConnection> routeConnectionProvider;
extern const Provider<KestrivonRouteSwitch> kestrivonRouteSwitchProvider;
extern const Provider<KestrivonAppChoice> kestrivonAppChoiceProvider;
extern const Provider<KestrivonStatusSource> kestrivonStatusProvider;

} // namespace quelbor
