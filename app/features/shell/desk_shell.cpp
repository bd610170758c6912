#include "app/features/shell/desk_shell.h"

#include "app/core/app_bootstrap.h"
#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/router.h"
#include "app/core/shared_preferences.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/kestrivon/kestrivon_seam.h"
#include "app/net/digits.h"

#include "app/platform/physical_keys.h"

#include <QColor>
#include <QDateTime>

#include <QKeyEvent>
#include <QQuickItem>
#include <algorithm>
#include <array>

namespace quelbor {

namespace {
class KeyFilter : public QObject {
public:
    KeyFilter(DeskShell* shell, QQuickWindow* window)
        : _shell(shell)
        , _window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || watched != _window)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool control = key->modifiers().testFlag(Qt::ControlModifier);
        if (!control)
            return false;
        return _shell->handleKey(keys::usageOf(*key), control, key->isAutoRepeat(), inTextField());
    }

private:
    bool inTextField() const {
        const QQuickItem* focus = _window ? _window->activeFocusItem() : nullptr;
        return focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
    }

    DeskShell* _shell;
    QPointer<QQuickWindow> _window;
};
} // namespace

DeskShell::DeskShell(std::shared_ptr<Router> router, std::shared_ptr<DnsEngine> engine, ProviderScope* scope,
                     QObject* parent)
    : QObject(parent)
    , _router(std::move(router))
    , _engine(std::move(engine))
    , _scope(scope) {
    if (_scope) {
        try {
            _compact = _scope->read(sharedPreferencesProvider).getBool(compactKey);
        } catch (...) {
        }
    }
    connect(_router.get(), &Router::changed, this, &DeskShell::locationChanged);
    connect(_engine.get(), &DnsEngine::stateChanged, this, &DeskShell::engineChanged);
}

void DeskShell::attachWindow(QQuickWindow* window) {
    _keyFilter.reset();
    if (!window)
        return;
    _keyFilter = std::make_unique<KeyFilter>(this, window);
    window->installEventFilter(_keyFilter.get());
}

int DeskShell::compactChoice() const {
    return _compact ? (*_compact ? 1 : 0) : -1;
}

bool DeskShell::compactFor(double windowWidth) const {
    return _compact.value_or(windowWidth < 1120);
}

void DeskShell::setCompact(bool on) {
    _compact = on;
    if (_scope) {
        try {
            _scope->read(sharedPreferencesProvider).setBool(compactKey, on);
        } catch (...) {
        }
    }
    emit compactChanged();
}

const EngineState& DeskShell::_state() const {
    return _preview ? *_preview : _engine->state();
}

void DeskShell::previewEngineState(std::optional<EngineState> state) {
    _preview = std::move(state);
    emit engineChanged();
}

QString DeskShell::_path() const {
    return _router->path();
}

bool DeskShell::_routeEnabled() const {
    return _scope && _scope->read(kestrivonSettingsProvider).state().enabled;
}

bool DeskShell::inAppNow() const {
    return inApp(_path());
}

int DeskShell::footerIndex() const {
    return inAppNow() ? footerIndexOf(_path()) : -1;
}

int DeskShell::selectedIndex() const {
    if (!inAppNow() || footerIndex() >= 0)
        return -1;
    return _router->branch();
}

QString DeskShell::chipText() const {
    const auto& s = _state();
    QString text = connectionState(s).label;
    if (s.phase == ConnectionPhase::connected && s.latency)
        text += QStringLiteral(" · پینگ ") + QString::number(s.latency->count() / 1000);
    return text;
}

bool DeskShell::busy() const {
    const auto p = _state().phase;
    return p == ConnectionPhase::enrolling || p == ConnectionPhase::starting ||
           p == ConnectionPhase::stopping || p == ConnectionPhase::awaitingPermission;
}

bool DeskShell::handleKey(int usage, bool control, bool autoRepeat, bool inTextField) {
    if (autoRepeat || !control || !inAppNow())
        return false;
    if (usage == usage::k) {
        openPalette();
        return true;
    }
    if (usage == usage::enter || usage == usage::keypadEnter) {
        if (inTextField)
            return false;
        toggleConnection();
        return true;
    }
    if (usage == usage::comma) {
        _router->go(settingsPath);
        return true;
    }
    if (usage >= usage::digit1 && usage <= usage::digit5) {
        _router->go(deskBranchPaths.at(static_cast<std::size_t>(usage - usage::digit1)));
        return true;
    }
    return false;
}

void DeskShell::select(int index) {
    if (index < 0 || index >= 5)
        return;
    // A click on the current branch shows its root page, also from a footer
    // screen that lies below it.
    _router->goBranch(index, index == _router->branch());
}

void DeskShell::selectFooter(int index) {
    _router->go(index == 0 ? ticketsPath : settingsPath);
}

void DeskShell::toggleConnection() {
    runDetached(_engine->toggle(), "engine toggle");
}

QString DeskShell::uptimeText() const {
    const auto& at = _state().connectedAt;
    QString text = QStringLiteral("متصل · ");
    if (at)
        text += formatUptime(std::chrono::seconds(at->secsTo(QDateTime::currentDateTimeUtc())));
    return toPersianDigits(text);
}

QString DeskShell::badgeText(int count) {
    if (count < 1)
        return {};
    if (count > 99)
        return QStringLiteral("۹۹+");
    return toPersianDigits(QString::number(count));
}

QVariantList DeskShell::moodLights(int mood, bool dark) {
    static const std::array<std::array<QRgb, 4>, 5> darkLights{{
        {0xFF0A0C0D, 0x552B3A58, 0x441C3836, 0x33223024},
        {0xFF0A0C0D, 0x55704C10, 0x44264A16, 0x33293552},
        {0xFF0A0C0D, 0x5530870F, 0x4410574A, 0x33183F22},
        {0xFF0A0C0D, 0x5530870F, 0x55107A8C, 0x33203C70},
        {0xFF0A0C0D, 0x557A1C1C, 0x33522A18, 0x33282E48},
    }};
    static const std::array<std::array<QRgb, 4>, 5> lightLights{{
        {0xFFF1F3F0, 0x66D9DEF5, 0x55D2EEF0, 0x44DDF3D2},
        {0xFFF1F3F0, 0x66F8E4B8, 0x55E3F4D2, 0x44DDE3F5},
        {0xFFF1F3F0, 0x77C9F5B4, 0x55CDEFE4, 0x44E0F0D8},
        {0xFFF1F3F0, 0x77C9F5B4, 0x77C4EDF6, 0x55D8E2FA},
        {0xFFF1F3F0, 0x66F7CFCF, 0x44F3E1D6, 0x44E3E3F0},
    }};
    const auto& row = (dark ? darkLights : lightLights).at(static_cast<std::size_t>(std::clamp(mood, 0, 4)));
    QVariantList out;
    for (QRgb c : row)
        out.append(QColor::fromRgba(c));
    return out;
}

QString DeskShell::navTooltip(const QString& label, const QString& shortcut, bool compact) {
    if (!compact)
        return shortcut;
    return shortcut.isEmpty() ? label : label + QStringLiteral("  (") + shortcut + ')';
}

QString DeskShell::menuTooltip(bool compact) {
    return compact ? QStringLiteral("باز کردن منو") : QStringLiteral("جمع کردن منو");
}

QString DeskShell::paneHint() const {
    if (connected())
        return {};
    return busy() ? QStringLiteral("چند لحظه…") : QStringLiteral("برای اتصال کلیک کنید");
}

namespace {
QVariantMap deskNavEntry(const QString& label, const char* icon, const char* selectedIcon,
                         const char* shortcut) {
    return QVariantMap{{"label", label},
                       {"icon", QString::fromLatin1(icon)},
                       {"selectedIcon", QString::fromLatin1(selectedIcon)},
                       {"shortcut", QString::fromLatin1(shortcut)}};
}
} // namespace

QVariantList DeskShell::destinations() {
    static const QVariantList all{
        deskNavEntry(QStringLiteral("خانه"), "space_dashboard_outlined", "space_dashboard_rounded", "Ctrl+1"),
        deskNavEntry(QStringLiteral("مسیر ویژه"), "bolt_outlined", "bolt_rounded", "Ctrl+2"),
        deskNavEntry(QStringLiteral("سرویس‌ها"), "apps_outlined", "apps_rounded", "Ctrl+3"),
        deskNavEntry(QStringLiteral("اشتراک"), "workspace_premium_outlined", "workspace_premium_rounded",
                     "Ctrl+4"),
        deskNavEntry(QStringLiteral("حساب کاربری"), "person_outline_rounded", "person_rounded", "Ctrl+5"),
    };
    return all;
}

QVariantList DeskShell::footers() {
    static const QVariantList all{
        deskNavEntry(QStringLiteral("پشتیبانی"), "support_agent_outlined", "support_agent_rounded", ""),
        deskNavEntry(QStringLiteral("تنظیمات"), "settings_outlined", "settings_rounded", "Ctrl+,"),
    };
    return all;
}

const DeskShellTexts& DeskShell::texts() {
    const auto keys = [](const QString& label, const char* caps) {
        return QVariantList{label, QString::fromUtf8(caps)};
    };
    static const DeskShellTexts all{
        .close = QStringLiteral("بستن"),
        .paletteHint = QStringLiteral("کجا بروید یا چه کاری انجام شود؟"),
        .nothingFound = QStringLiteral("چیزی پیدا نشد"),
        .paletteSearch = QStringLiteral("جستجو در کلبور یا اجرای یک فرمان…"),
        .paletteKeys =
            QVariantList{keys(QStringLiteral("حرکت"), "▲ ▼"), keys(QStringLiteral("اجرا"), "Enter"),
                         keys(QStringLiteral("بستن"), "Esc")},
    };
    return all;
}

void DeskShell::openPalette() {
    if (_paletteOpen || !inAppNow())
        return;
    _paletteOpen = true;
    _commands =
        deskCommands(_state(), _routeEnabled(), [this](const QString& p) { return _router->hasPage(p); });
    emit paletteOpenChanged();
    emit paletteRequested();
}

void DeskShell::paletteClosed() {
    if (!_paletteOpen)
        return;
    _paletteOpen = false;
    emit paletteOpenChanged();
}

QVariantList DeskShell::commands() const {
    QVariantList out;
    for (const auto& c : _commands)
        out.append(QVariantMap{
            {"title", c.title}, {"subtitle", c.subtitle}, {"shortcut", c.shortcut}, {"icon", c.icon}});
    return out;
}

QVariantList DeskShell::filter(const QString& query) const {
    QVariantList out;
    for (std::size_t i = 0; i < _commands.size(); ++i)
        if (_commands[i].matches(query))
            out.append(static_cast<int>(i));
    return out;
}

void DeskShell::runCommand(int index) {
    if (index < 0 || index >= static_cast<int>(_commands.size()))
        return;
    const DeskCommand command = _commands[static_cast<std::size_t>(index)];
    paletteClosed();
    switch (command.kind) {
    case DeskCommand::Kind::toggleConnection:
        toggleConnection();
        break;
    case DeskCommand::Kind::toggleRoute:
        if (_scope)
            runDetached(
                [](QPointer<DeskShell> self, QCoro::Task<std::optional<QString>> change) -> QCoro::Task<> {
                    const std::optional<QString> reason = co_await std::move(change);
                    if (self && reason)
                        emit self->snack(QStringLiteral("neutral"), *reason);
                }(QPointer<DeskShell>(this), setRouteEnabledTelling(*_scope, !_routeEnabled())),
                "route switch");
        break;
    case DeskCommand::Kind::navigate:
        _router->go(command.path);
        break;
    }
}

const Provider<DeskShell> deskShellProvider{
    "deskShellProvider", [](ProviderScope& scope) {
        return std::make_shared<DeskShell>(scope.get(routerProvider), scope.get(dnsEngineProvider), &scope);
    }};

DeskShell* DeskShell::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, deskShellProvider);
}

} // namespace quelbor
