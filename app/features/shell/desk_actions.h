#pragma once
// The desktop's shared actions and texts: connection and route states, the
// frame's mood, uptimes and rates, the branch paths and the command palette's
// list.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QtQml/qqmlregistration.h>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class ProviderScope;

// Colours are named by their palette slot; "route" is the route colour of the
// active theme.
struct ConnectionStateView {
    QString detail;
    QString label;
    QString tone;
    bool operator==(const ConnectionStateView&) const = default;
};
ConnectionStateView connectionState(const EngineState& state);

struct RouteStateView {
    QString label;
    bool live = false;
    QString tone;
    // Why the wanted route is off on this connection (routeOffReason).
    std::optional<QString> reason;
    bool operator==(const RouteStateView&) const = default;
};
RouteStateView routeState(const EngineState& state, bool routeEnabled,
                          const std::optional<QString>& reason = std::nullopt);

enum class DeskMood { idle, busy, protectedMood, routed, failed };
DeskMood deskMood(const EngineState& state);

QString formatUptime(std::optional<std::chrono::seconds> duration);
QString formatRate(double bytesPerSecond);

inline const std::array<QString, 5> deskBranchPaths{"/home", "/route", "/services", "/subscription",
                                                    "/account"};
inline const QString ticketsPath = QStringLiteral("/account/tickets");
inline const QString settingsPath = QStringLiteral("/account/settings");

// Inside the application's branches: a branch path or below one.
bool inApp(const QString& path);
// The footer entry a location selects: 0 support, 1 settings, -1 none.
int footerIndexOf(const QString& location);

// The shortcut keys by physical position (keyboard usage page 7).
namespace usage {
constexpr int k = 0x0E;
constexpr int enter = 0x28;
constexpr int escape = 0x29;
constexpr int comma = 0x36;
constexpr int digit1 = 0x1E;
constexpr int digit5 = 0x22;
constexpr int keypadEnter = 0x58;
} // namespace usage

struct DeskCommand {
    enum class Kind { toggleConnection, toggleRoute, navigate };
    QString title;
    QString icon;
    QString subtitle;
    QString shortcut;
    QString keywords;
    Kind kind = Kind::navigate;
    QString path; // for navigate
    bool matches(const QString& query) const;
};

// The palette's list of this moment; navigation commands whose path has no
// route in this build (`routeExists` false) are left out.
std::vector<DeskCommand> deskCommands(const EngineState& state, bool routeEnabled,
                                      const std::function<bool(const QString&)>& routeExists);

// Switches the route feature and reconnects a live connection so it applies.
// While one change runs, another does nothing (the shared route switch).
QCoro::Task<> setRouteEnabled(ProviderScope& scope, bool on);
// The same, then the reason the route did not start on the live connection
// (none when it started, was switched off or the engine is not connected).
QCoro::Task<std::optional<QString>> setRouteEnabledTelling(ProviderScope& scope, bool on);

class KestrivonRouteSwitch;

// The route switch as the desktop's views see it: the one switch every route
// view shares (its busy state, a press started detached).
class DeskRouteSwitch : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RouteSwitch)
    QML_SINGLETON
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static DeskRouteSwitch* create(QQmlEngine* engine, QJSEngine*);
    explicit DeskRouteSwitch(ProviderScope* scope, QObject* parent = nullptr);
    bool busy() const;
    // For the views: setRouteEnabled, started detached.
    Q_INVOKABLE void set(bool on);

signals:
    void busyChanged();

private:
    ProviderScope* _scope;
    std::shared_ptr<KestrivonRouteSwitch> _switch;
};

extern const Provider<DeskRouteSwitch> deskRouteSwitchProvider;
QCoro::Task<> reconnectIfLive(ProviderScope& scope);

} // namespace quelbor
