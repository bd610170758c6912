#include "app/core/preferences.h"

#include <QHashFunctions>

namespace quelbor {

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromName(const QString& name) {
    if (name == QLatin1String("light"))
        return ThemeMode::light;
    if (name == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

Preferences Preferences::copyWith(const Patch& p) const {
    Preferences n = *this;
    if (p.themeMode)
        n.themeMode = *p.themeMode;
    if (p.connectOnLaunch)
        n.connectOnLaunch = *p.connectOnLaunch;
    if (p.notifyConnection)
        n.notifyConnection = *p.notifyConnection;
    if (p.notifyAccount)
        n.notifyAccount = *p.notifyAccount;
    if (p.closeToTray)
        n.closeToTray = *p.closeToTray;
    if (p.startMinimised)
        n.startMinimised = *p.startMinimised;
    if (p.launchAtStartup)
        n.launchAtStartup = *p.launchAtStartup;
    return n;
}

std::size_t qHash(const Preferences& p, std::size_t seed) {
    return qHashMulti(seed, static_cast<int>(p.themeMode), p.connectOnLaunch, p.notifyConnection,
                      p.notifyAccount, p.closeToTray, p.startMinimised, p.launchAtStartup);
}

Preferences PreferencesStore::read() const {
    Preferences d;
    return Preferences{
        .themeMode = themeModeFromName(_prefs->getString(prefkey::themeMode).value_or(QString())),
        .connectOnLaunch = _prefs->getBool(prefkey::connectOnLaunch).value_or(d.connectOnLaunch),
        .notifyConnection = _prefs->getBool(prefkey::notifyConnection).value_or(d.notifyConnection),
        .notifyAccount = _prefs->getBool(prefkey::notifyAccount).value_or(d.notifyAccount),
        .closeToTray = _prefs->getBool(prefkey::closeToTray).value_or(d.closeToTray),
        .startMinimised = _prefs->getBool(prefkey::startMinimised).value_or(d.startMinimised),
        .launchAtStartup = _prefs->getBool(prefkey::launchAtStartup).value_or(d.launchAtStartup),
    };
}

QCoro::Task<> PreferencesStore::write(Preferences next) const {
    auto prefs = _prefs;
    prefs->setString(prefkey::themeMode, themeModeName(next.themeMode));
    prefs->setBool(prefkey::connectOnLaunch, next.connectOnLaunch);
    prefs->setBool(prefkey::notifyConnection, next.notifyConnection);
    prefs->setBool(prefkey::notifyAccount, next.notifyAccount);
    prefs->setBool(prefkey::closeToTray, next.closeToTray);
    prefs->setBool(prefkey::startMinimised, next.startMinimised);
    prefs->setBool(prefkey::launchAtStartup, next.launchAtStartup);
    co_return;
}

PreferencesController::PreferencesController(std::shared_ptr<PreferencesStore> store)
    : _store(std::move(store))
    , _state(_store->read()) {}

QCoro::Task<> PreferencesController::update(Preferences next) {
    if (next == _state)
        co_return;
    _state = next;
    emit changed();
    auto store = _store; // this controller may go before the write ends
    co_await store->write(next);
}

QCoro::Task<> PreferencesController::setThemeMode(ThemeMode v) {
    Preferences::Patch p;
    p.themeMode = v;
    return update(_state.copyWith(p));
}
QCoro::Task<> PreferencesController::setConnectOnLaunch(bool v) {
    Preferences::Patch p;
    p.connectOnLaunch = v;
    return update(_state.copyWith(p));
}
QCoro::Task<> PreferencesController::setNotifyConnection(bool v) {
    Preferences::Patch p;
    p.notifyConnection = v;
    return update(_state.copyWith(p));
}
QCoro::Task<> PreferencesController::setNotifyAccount(bool v) {
    Preferences::Patch p;
    p.notifyAccount = v;
    return update(_state.copyWith(p));
}
QCoro::Task<> PreferencesController::setCloseToTray(bool v) {
    Preferences::Patch p;
    p.closeToTray = v;
    return update(_state.copyWith(p));
}
QCoro::Task<> PreferencesController::setStartMinimised(bool v) {
    Preferences::Patch p;
    p.startMinimised = v;
    return update(_state.copyWith(p));
}
QCoro::Task<> PreferencesController::setLaunchAtStartup(bool v) {
    Preferences::Patch p;
    p.launchAtStartup = v;
    return update(_state.copyWith(p));
}

} // namespace quelbor
