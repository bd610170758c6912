#pragma once
// The user's seven settings, their store and their controller.

#include "app/core/app_bootstrap.h"
#include "app/core/provider.h"
#include "app/core/shared_preferences.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <QtQml/qqmlregistration.h>
#include <cstddef>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class ThemeModes {
    Q_GADGET
public:
    enum Value { system, light, dark };
    Q_ENUM(Value)
};
using ThemeMode = ThemeModes::Value;

QString themeModeName(ThemeMode mode);
ThemeMode themeModeFromName(const QString& name); // anything unknown is `system`

namespace prefkey {
inline const QString themeMode = QStringLiteral("pref_theme_mode");
inline const QString connectOnLaunch = QStringLiteral("pref_connect_on_launch");
inline const QString notifyConnection = QStringLiteral("pref_notify_connection");
inline const QString notifyAccount = QStringLiteral("pref_notify_account");
inline const QString closeToTray = QStringLiteral("pref_close_to_tray");
inline const QString startMinimised = QStringLiteral("pref_start_minimised");
inline const QString launchAtStartup = QStringLiteral("pref_launch_at_startup");
} // namespace prefkey

struct Preferences {
    ThemeMode themeMode = ThemeMode::system;
    bool connectOnLaunch = false;
    bool notifyConnection = true;
    bool notifyAccount = true;
    bool closeToTray = true;
    bool startMinimised = false;
    bool launchAtStartup = false;

    struct Patch {
        std::optional<ThemeMode> themeMode = std::nullopt;
        std::optional<bool> connectOnLaunch = std::nullopt;
        std::optional<bool> notifyConnection = std::nullopt;
        std::optional<bool> notifyAccount = std::nullopt;
        std::optional<bool> closeToTray = std::nullopt;
        std::optional<bool> startMinimised = std::nullopt;
        std::optional<bool> launchAtStartup = std::nullopt;
    };
    Preferences copyWith(const Patch& p) const;

    bool operator==(const Preferences&) const = default;
};

std::size_t qHash(const Preferences& p, std::size_t seed = 0);

class PreferencesStore {
public:
    explicit PreferencesStore(std::shared_ptr<SharedPreferences> prefs)
        : _prefs(std::move(prefs)) {}
    Preferences read() const;
    // Stores all seven keys in table order; throws PreferencesWriteError.
    QCoro::Task<> write(Preferences next) const;

private:
    std::shared_ptr<SharedPreferences> _prefs;
};

class PreferencesController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppPreferences)
    QML_SINGLETON
    Q_PROPERTY(int themeMode READ themeModeValue NOTIFY changed)
    Q_PROPERTY(bool connectOnLaunch READ connectOnLaunch NOTIFY changed)
    Q_PROPERTY(bool notifyConnection READ notifyConnection NOTIFY changed)
    Q_PROPERTY(bool notifyAccount READ notifyAccount NOTIFY changed)
    Q_PROPERTY(bool closeToTray READ closeToTray NOTIFY changed)
    Q_PROPERTY(bool startMinimised READ startMinimised NOTIFY changed)
    Q_PROPERTY(bool launchAtStartup READ launchAtStartup NOTIFY changed)
public:
    static PreferencesController* create(QQmlEngine* engine, QJSEngine*);
    explicit PreferencesController(std::shared_ptr<PreferencesStore> store);

    const Preferences& state() const { return _state; }

    // Makes `next` the state at once, then stores the whole record. Equal
    // records change and write nothing. A failed write keeps the new state and
    // throws to the caller.
    QCoro::Task<> update(Preferences next);
    QCoro::Task<> setThemeMode(ThemeMode mode);
    QCoro::Task<> setConnectOnLaunch(bool on);
    QCoro::Task<> setNotifyConnection(bool on);
    QCoro::Task<> setNotifyAccount(bool on);
    QCoro::Task<> setCloseToTray(bool on);
    QCoro::Task<> setStartMinimised(bool on);
    QCoro::Task<> setLaunchAtStartup(bool on);

    int themeModeValue() const { return static_cast<int>(_state.themeMode); }
    bool connectOnLaunch() const { return _state.connectOnLaunch; }
    bool notifyConnection() const { return _state.notifyConnection; }
    bool notifyAccount() const { return _state.notifyAccount; }
    bool closeToTray() const { return _state.closeToTray; }
    bool startMinimised() const { return _state.startMinimised; }
    bool launchAtStartup() const { return _state.launchAtStartup; }

signals:
    void changed();

private:
    // `update` with one field changed.
    template <class T> QCoro::Task<> set(T Preferences::*field, T value);

    std::shared_ptr<PreferencesStore> _store;
    Preferences _state;
};

inline const Provider<PreferencesStore> preferencesStoreProvider{
    "preferencesStoreProvider", [](ProviderScope& scope) {
        return std::make_shared<PreferencesStore>(scope.get(sharedPreferencesProvider));
    }};

inline const Provider<PreferencesController> preferencesProvider{
    "preferencesProvider", [](ProviderScope& scope) {
        return std::make_shared<PreferencesController>(scope.get(preferencesStoreProvider));
    }};

} // namespace quelbor
