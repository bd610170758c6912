#include "app/core/preferences.h"
#include "app/core/qml_scope.h"

#include <QHashFunctions>

#include <array>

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

namespace {
// The six switches beside the theme, in the store's key order.
struct Switch {
    const QString* key;
    bool Preferences::*value;
    std::optional<bool> Preferences::Patch::*patch;
};
const std::array<Switch, 6>& switches() {
    using P = Preferences;
    static const std::array<Switch, 6> table{{
        {&prefkey::connectOnLaunch, &P::connectOnLaunch, &P::Patch::connectOnLaunch},
        {&prefkey::notifyConnection, &P::notifyConnection, &P::Patch::notifyConnection},
        {&prefkey::notifyAccount, &P::notifyAccount, &P::Patch::notifyAccount},
        {&prefkey::closeToTray, &P::closeToTray, &P::Patch::closeToTray},
        {&prefkey::startMinimised, &P::startMinimised, &P::Patch::startMinimised},
        {&prefkey::launchAtStartup, &P::launchAtStartup, &P::Patch::launchAtStartup},
    }};
    return table;
}
} // namespace

Preferences Preferences::copyWith(const Patch& p) const {
    Preferences n = *this;
    if (p.themeMode)
        n.themeMode = *p.themeMode;
    for (const Switch& s : switches())
        if (const auto& v = p.*s.patch)
            n.*s.value = *v;
    return n;
}

std::size_t qHash(const Preferences& p, std::size_t seed) {
    return qHashMulti(seed, static_cast<int>(p.themeMode), p.connectOnLaunch, p.notifyConnection,
                      p.notifyAccount, p.closeToTray, p.startMinimised, p.launchAtStartup);
}

Preferences PreferencesStore::read() const {
    Preferences r{.themeMode = themeModeFromName(_prefs->getString(prefkey::themeMode).value_or(QString()))};
    for (const Switch& s : switches())
        r.*s.value = _prefs->getBool(*s.key).value_or(r.*s.value); // the default where unset
    return r;
}

QCoro::Task<> PreferencesStore::write(Preferences next) const {
    auto prefs = _prefs;
    prefs->setString(prefkey::themeMode, themeModeName(next.themeMode));
    for (const Switch& s : switches())
        prefs->setBool(*s.key, next.*s.value);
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

template <class T> QCoro::Task<> PreferencesController::set(T Preferences::*field, T value) {
    Preferences next = _state;
    next.*field = value;
    return update(next);
}

QCoro::Task<> PreferencesController::setThemeMode(ThemeMode v) {
    return set(&Preferences::themeMode, v);
}
QCoro::Task<> PreferencesController::setConnectOnLaunch(bool v) {
    return set(&Preferences::connectOnLaunch, v);
}
QCoro::Task<> PreferencesController::setNotifyConnection(bool v) {
    return set(&Preferences::notifyConnection, v);
}
QCoro::Task<> PreferencesController::setNotifyAccount(bool v) {
    return set(&Preferences::notifyAccount, v);
}
QCoro::Task<> PreferencesController::setCloseToTray(bool v) {
    return set(&Preferences::closeToTray, v);
}
QCoro::Task<> PreferencesController::setStartMinimised(bool v) {
    return set(&Preferences::startMinimised, v);
}
QCoro::Task<> PreferencesController::setLaunchAtStartup(bool v) {
    return set(&Preferences::launchAtStartup, v);
}

PreferencesController* PreferencesController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, preferencesProvider);
}

} // namespace quelbor
