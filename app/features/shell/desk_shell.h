#pragma once
// The desktop frame's state for QML: where the user is, the shortcuts, the
// pane's selection and card, the title bar's chip, the mood and the palette.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/features/shell/desk_actions.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class Router;
class DnsEngine;

// DeskShell's fixed texts; QML reads each as a property of `texts`.
struct DeskShellTexts {
    Q_GADGET
    QML_VALUE_TYPE(deskShellTexts)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString paletteHint MEMBER paletteHint CONSTANT)
    Q_PROPERTY(QString nothingFound MEMBER nothingFound CONSTANT)
    Q_PROPERTY(QString paletteSearch MEMBER paletteSearch CONSTANT)
    Q_PROPERTY(QVariant paletteKeys MEMBER paletteKeys CONSTANT)
public:
    QString close;
    QString paletteHint;
    QString nothingFound;
    QString paletteSearch;
    QVariant paletteKeys;
};

class DeskShell : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DeskShell)
    QML_SINGLETON
    Q_PROPERTY(bool inApp READ inAppNow NOTIFY locationChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY locationChanged)
    Q_PROPERTY(int footerIndex READ footerIndex NOTIFY locationChanged)
    Q_PROPERTY(int mood READ mood NOTIFY engineChanged)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY engineChanged)
    Q_PROPERTY(QString stateTone READ stateTone NOTIFY engineChanged)
    Q_PROPERTY(QString chipText READ chipText NOTIFY engineChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY engineChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY engineChanged)
    Q_PROPERTY(bool paletteOpen READ paletteOpen NOTIFY paletteOpenChanged)
    Q_PROPERTY(int compactChoice READ compactChoice NOTIFY compactChanged)
    Q_PROPERTY(QString paneHint READ paneHint NOTIFY engineChanged)
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    Q_PROPERTY(QVariantList footers READ footers CONSTANT)
    Q_PROPERTY(quelbor::DeskShellTexts texts READ texts CONSTANT)
public:
    static DeskShell* create(QQmlEngine* engine, QJSEngine*);
    DeskShell(std::shared_ptr<Router> router, std::shared_ptr<DnsEngine> engine, ProviderScope* scope,
              QObject* parent = nullptr);

    bool inAppNow() const;
    int selectedIndex() const;
    int footerIndex() const;
    int mood() const { return static_cast<int>(deskMood(_state())); }
    QString stateLabel() const { return connectionState(_state()).label; }
    QString stateTone() const { return connectionState(_state()).tone; }
    QString chipText() const;
    bool busy() const;
    bool connected() const { return _state().phase == ConnectionPhase::connected; }
    bool paletteOpen() const { return _paletteOpen; }

    // The pane's stored mode: -1 absent, 0 expanded, 1 compact.
    int compactChoice() const;
    // Without a stored choice the pane is compact below 1120 logical pixels.
    Q_INVOKABLE bool compactFor(double windowWidth) const;
    Q_INVOKABLE void setCompact(bool on);
    static inline const QString compactKey = QStringLiteral("desk.nav.compact");

    // The window-wide shortcut handler: true when it acted on the key.
    Q_INVOKABLE bool handleKey(int usage, bool control, bool autoRepeat, bool inTextField);
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void selectFooter(int index);
    Q_INVOKABLE void toggleConnection();
    // "متصل · 1:02:05" in Persian digits, from the connection time to now.
    Q_INVOKABLE QString uptimeText() const;
    Q_INVOKABLE static QString badgeText(int count);
    // The backdrop's base and three lights for a mood, as colours.
    Q_INVOKABLE static QVariantList moodLights(int mood, bool dark);

    // The palette: opens one at a time, with the commands of this moment.
    Q_INVOKABLE void openPalette();
    Q_INVOKABLE void paletteClosed();
    Q_INVOKABLE QVariantList commands() const;
    // Indices into commands() that match the query, in list order.
    Q_INVOKABLE QVariantList filter(const QString& query) const;
    Q_INVOKABLE void runCommand(int index);
    // Tooltip of a pane row: the label and its shortcut while compact.
    Q_INVOKABLE static QString navTooltip(const QString& label, const QString& shortcut, bool compact);
    // The menu button's tooltip: it opens the compact pane, else collapses it.
    Q_INVOKABLE static QString menuTooltip(bool compact);
    // The pane card's second line when not connected (connected, it shows the
    // uptime): a wait while the engine is busy, else the way to connect.
    QString paneHint() const;
    // The pane's five branches and two footer entries, in order:
    // {label, icon, selectedIcon, shortcut}.
    static QVariantList destinations();
    static QVariantList footers();
    // The frame's fixed texts, each a property (the palette's hint, empty result,
    // search button and key legend as [label, keys] pairs).
    static const DeskShellTexts& texts();

    // Sees every key event of the window before the focused control does.
    void attachWindow(QQuickWindow* window);

    const std::vector<DeskCommand>& paletteCommands() const { return _commands; }

    // Shows the given engine state instead of the engine's (renders of the
    // window in states this machine cannot reach); none follows the engine again.
    void previewEngineState(std::optional<EngineState> state);

signals:
    void locationChanged();
    void engineChanged();
    void paletteOpenChanged();
    void compactChanged();
    // QML shows the palette over the page area.
    void paletteRequested();
    // A note for the window: why the route the palette switched on did not start.
    void snack(const QString& tone, const QString& text);

private:
    const EngineState& _state() const;
    QString _path() const;
    bool _routeEnabled() const;

    std::shared_ptr<Router> _router;
    std::shared_ptr<DnsEngine> _engine;
    std::optional<EngineState> _preview;
    ProviderScope* _scope;
    std::vector<DeskCommand> _commands;
    std::unique_ptr<QObject> _keyFilter;
    // Read once; a failed write still holds for this run.
    std::optional<bool> _compact;
    bool _paletteOpen = false;
};

extern const Provider<DeskShell> deskShellProvider;

} // namespace quelbor
