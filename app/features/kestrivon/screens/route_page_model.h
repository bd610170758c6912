#pragma once
// The desktop route page for QML: the shared route status (the one the exit
// picker, the home page and the compact screens read), the discovered
// applications, the profiles and the supported list it loaded, the panel's
// search, filter, icons and last hand-over, and the extra volume purchase.
// The page creates one and keeps it while the shell keeps the page, so what
// the user typed or chose survives leaving the branch and coming back.
//
// Its wiring, loads and change teller are in route_page_model.cpp, each group
// of properties (a signal below) in route_page_model_<group>.cpp.
//
// QML:  RoutePageModel { id: model }  Component.onCompleted: model.start()
//       model.tileModel (rows by application key), model.toggleApp(key),
//       model.quota, model.buy(), ...

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/features/kestrivon/screens/route_page.h"
#include "app/features/shell/telemetry.h"
#include "app/ui_kit/keyed_list_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

class KestrivonApi;
class KestrivonPlatform;
class KestrivonSettingsNotifier;
class DeskRouteSwitch;
class KestrivonAppChoice;
class KestrivonStatusSource;

class RoutePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // page
    Q_PROPERTY(bool eligible READ eligible NOTIFY routeChanged)
    Q_PROPERTY(bool routeEnabled READ routeEnabled NOTIFY routeChanged)
    Q_PROPERTY(bool switchBusy READ switchBusy NOTIFY routeChanged)
    Q_PROPERTY(QVariantMap banner READ bannerView NOTIFY routeChanged)
    Q_PROPERTY(quelbor::RoutePageTexts texts READ texts CONSTANT)
    // applications panel
    Q_PROPERTY(QString appsState READ appsState NOTIFY appsChanged) // "loading", "failed", "list"
    // The grid's rows, one per shown application, keyed by its key: a choice
    // changes its row in place, the search and the filter add and remove rows.
    Q_PROPERTY(quelbor::kit::KeyedListModel* tileModel READ tileModel CONSTANT)
    Q_PROPERTY(QString panelSubtitle READ panelSubtitle NOTIFY appsChanged)
    Q_PROPERTY(QStringList chips READ chips NOTIFY appsChanged)
    Q_PROPERTY(int filter READ filter NOTIFY appsChanged)
    Q_PROPERTY(int mode READ mode NOTIFY appsChanged)
    Q_PROPERTY(QString query READ query NOTIFY appsChanged)
    Q_PROPERTY(QVariantMap appliedNote READ appliedNoteView NOTIFY appsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY appsChanged)
    // server, live, settings, supported
    Q_PROPERTY(bool serverShown READ serverShown NOTIFY exitChanged)
    Q_PROPERTY(QString serverSubtitle READ serverSubtitleText NOTIFY exitChanged)
    Q_PROPERTY(QVariantMap exitSummary READ exitSummaryView NOTIFY exitChanged)
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)
    Q_PROPERTY(QString liveIdleText READ liveIdleText NOTIFY liveChanged)
    Q_PROPERTY(QString downRate READ downRate NOTIFY liveChanged)
    Q_PROPERTY(QString upRate READ upRate NOTIFY liveChanged)
    Q_PROPERTY(QVariantList downSeries READ downSeries NOTIFY liveChanged)
    Q_PROPERTY(QVariantList upSeries READ upSeries NOTIFY liveChanged)
    Q_PROPERTY(QVariantList liveRows READ liveRowsView NOTIFY liveChanged)
    Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY optionsChanged)
    Q_PROPERTY(bool smallPackets READ smallPackets NOTIFY optionsChanged)
    Q_PROPERTY(QStringList supported READ supported NOTIFY supportedChanged)
    // month volume
    Q_PROPERTY(QString quotaState READ quotaState NOTIFY quotaChanged) // "loading", "failed", "data"
    Q_PROPERTY(QVariantMap quota READ quotaViewMap NOTIFY quotaChanged)
    Q_PROPERTY(bool purchaseBusy READ purchaseBusy NOTIFY quotaChanged)
    Q_PROPERTY(QVariantMap confirm READ confirm NOTIFY quotaChanged)

public:
    struct Deps {
        std::shared_ptr<KestrivonSettingsNotifier> settings;
        std::shared_ptr<KestrivonApi> api;
        std::shared_ptr<KestrivonPlatform> platform;
        std::shared_ptr<DeskRouteSwitch> routeSwitch; // none: the switch is never busy
        // The one write chain of the chosen list (none: the page makes its own).
        std::shared_ptr<KestrivonAppChoice> choice;
        // The shared route status (none: the page reads one from `api`).
        std::shared_ptr<KestrivonStatusSource> status;
        std::function<EngineState()> engine;
        std::function<Telemetry()> telemetry;
        std::function<QCoro::Task<>()> reconnectIfLive;
        std::function<QCoro::Task<>()> toggleEngine;
        std::function<QCoro::Task<>(bool)> setRouteEnabled;
        // The wallet and its movements may have changed (after a purchase).
        std::function<void()> walletChanged;
        // Whether this build's router has a path (none: every path is there).
        std::function<bool(const QString&)> hasPage;
        // Why the engine's last connection went without the route (none: it did not).
        std::function<std::optional<QString>()> routeSkipped;
        ProviderScope::RetryRule retry;
    };

    explicit RoutePageModel(QObject* parent = nullptr);
    ~RoutePageModel() override;

    // For tests; start() attaches the scope's parts when nothing was attached.
    void attach(Deps deps);
    // Loads what the page shows (once).
    Q_INVOKABLE void start();
    // The page's refresh: everything loads again; it does not wait for them.
    Q_INVOKABLE void refresh();
    // Loads still under way, the shared status's included (tests wait for none).
    int loading() const;

    // The engine or the telemetry changed.
    void followEngine();
    void followTelemetry();

    // page
    bool eligible() const { return route_page::countsEligible(status()); }
    bool routeEnabled() const;
    bool switchBusy() const;
    QVariantMap bannerView() const;
    const RoutePageTexts& texts() const { return routePageTexts(); }
    Q_INVOKABLE bool twoColumns(double contentWidth) const { return route_page::twoColumns(contentWidth); }
    Q_INVOKABLE void setRouteEnabled(bool on);
    Q_INVOKABLE void bannerAction();

    // applications panel
    QString appsState() const;
    // The rows of the grid as they are now (what tileModel holds after a sync).
    QVariantList tiles() const;
    kit::KeyedListModel* tileModel() { return &_tileModel; }
    QString panelSubtitle() const;
    QStringList chips() const;
    int filter() const { return static_cast<int>(_filter); }
    int mode() const;
    QString query() const { return _query; }
    QVariantMap appliedNoteView() const;
    QString emptyText() const { return route_page::emptyText(_filter); }
    Q_INVOKABLE int gridColumns(double width) const { return route_page::gridColumns(width); }
    Q_INVOKABLE double tileWidth(double width) const { return route_page::tileWidth(width); }
    Q_INVOKABLE void setQuery(const QString& text);
    Q_INVOKABLE void setFilter(int filter);
    // A tile's tap: adds the application to the chosen list or takes it out.
    Q_INVOKABLE void toggleApp(const QString& key);
    Q_INVOKABLE void chooseMode(int index);
    Q_INVOKABLE void retryApps();
    // The chosen list as it was handed over: what the panel awaits per change.
    QCoro::Task<> setSelection(QSet<QString> selection);
    QCoro::Task<> applyChoice(QCoro::Task<bool> change);
    KestrivonAppChoice& _choice();
    std::optional<bool> applied() const { return _applied; }
    QList<PickableApp> visible() const;

    // server, live, settings, supported
    bool serverShown() const { return route_page::serverSubtitle(status()).has_value(); }
    QString serverSubtitleText() const { return route_page::serverSubtitle(status()).value_or(QString()); }
    QVariantMap exitSummaryView() const;
    bool live() const;
    QString liveIdleText() const;
    QString downRate() const;
    QString upRate() const;
    QVariantList downSeries() const;
    QVariantList upSeries() const;
    QVariantList liveRowsView() const;
    bool killSwitch() const;
    bool smallPackets() const;
    QStringList supported() const { return _supported.value_or(QStringList{}); }
    Q_INVOKABLE void setKillSwitch(bool on);
    Q_INVOKABLE void setSmallPackets(bool on);
    QCoro::Task<> changeKillSwitch(bool on);
    QCoro::Task<> changeSmallPackets(bool on);

    // month volume
    QString quotaState() const;
    QVariantMap quotaViewMap() const;
    bool purchaseBusy() const { return _busy; }
    QVariantMap confirm() const;
    Q_INVOKABLE void retryStatus();
    // After the confirmation dialog closed with "buy".
    Q_INVOKABLE void buy();
    QCoro::Task<> purchase();
    const route_page::PurchaseTicket& ticket() const { return _ticket; }
    // The shared status's value (none while it never loaded).
    const std::optional<KestrivonStatus>& status() const;
    KestrivonStatusSource* statusSource() const { return _deps.status.get(); }

signals:
    // Each group of properties has a signal of its own, given only when one of
    // its values changed: a click on a tile tells the applications panel, the
    // tunnel's status tick the live traffic, and nothing else is read again.
    void routeChanged();     // eligible, routeEnabled, switchBusy, banner
    void appsChanged();      // the applications panel (its rows: tileModel)
    void exitChanged();      // the server card
    void liveChanged();      // the live traffic
    void optionsChanged();   // the kill switch and the small packets
    void supportedChanged(); // the supported list
    void quotaChanged();     // the month volume and its purchase
    // A snack for the page: "success", "neutral" or "failure".
    void snack(const QString& tone, const QString& text);
    // The wallet cannot pay: open `path`, the wallet page or, in a build
    // without it, the plans page.
    void walletNeeded(const QString& path);

private:
    QCoro::Task<> _loadApps();
    QCoro::Task<> _loadProfiles();
    QCoro::Task<> _loadSupported();
    QCoro::Task<> _loadIcons();
    void _startLoads(bool status, bool apps, bool profiles, bool supported);
    template <class T> QCoro::Task<T> _retrying(std::function<QCoro::Task<T>()> load);
    QCoro::Task<> _settingThenReconnect(std::function<QCoro::Task<>()> store);
    QCoro::Task<> _routeAsked(QCoro::Task<> change);
    std::optional<QString> _routeSkipped() const;
    QSet<QString> _selection() const;
    // Brings the grid's rows up to what they show now.
    void _syncTiles();
    // The groups of properties, in the order of their signals above.
    enum Group : unsigned {
        routeGroup = 1u << 0,
        appsGroup = 1u << 1,
        exitGroup = 1u << 2,
        liveGroup = 1u << 3,
        optionsGroup = 1u << 4,
        supportedGroup = 1u << 5,
        quotaGroup = 1u << 6,
    };
    static constexpr int groupCount = 7;
    // Reads the properties of each group in `groups` and tells those whose
    // values differ from what was last told.
    void _tell(unsigned groups);
    EngineState _engine() const;

    Deps _deps;
    bool _started = false;
    bool _statusMadeHere = false; // made by attach() from the api
    QList<QMetaObject::Connection> _links;

    // loaded; the status is the shared one, kept alive by the watch
    ProviderSubscription _statusWatch;
    std::optional<QList<PickableApp>> _apps;
    bool _appsLoading = false, _appsFailed = false;
    route_page::ProfileMap _profiles;
    std::optional<QStringList> _supported;
    // Each load counts: an answer of an older load is dropped.
    quint64 _appsLoad = 0, _profilesLoad = 0, _supportedLoad = 0;
    int _running = 0; // loads under way

    // panel
    QString _query;
    QString _queryText;
    route_page::AppFilter _filter = route_page::AppFilter::all;
    QHash<QString, QString> _icons; // key → data URL of the PNG
    quint64 _iconsFor = 0;          // the apps load the icons were asked for
    std::optional<bool> _applied;
    kit::KeyedListModel _tileModel{QStringLiteral("key")};
    QStringList _rowsChosen; // the chosen list the rows were made for

    // What each group's properties read when it was last told.
    std::array<QVariantList, groupCount> _told;

    // purchase
    bool _busy = false;
    route_page::PurchaseTicket _ticket;
};

} // namespace quelbor
