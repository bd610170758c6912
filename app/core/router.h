#pragma once
// The application's router: every screen's address, the redirect that decides
// where the user may be, and the five-branch shell whose branches keep their own
// page stacks.
//
//   Router& r = scope.read(routerProvider);
//   r.go("/account/tickets/7");     // plain navigation: branch 4 shows root, tickets, ticket 7
//   r.push("/account/devices");     // on top of the current branch's stack
//   r.goBranch(0);                  // branch 0 where it was left; goBranch(0, true) its root
//
// Pages are QML files of the application module, given relative to its root
// ("features/gate/MaintenanceScreen.qml"), with their arguments as initial
// properties. To add a screen: add a PageEntry in page_table.cpp.

#include "app/core/app_env.h"
#include "app/core/app_status.h"
#include "app/core/provider.h"

#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

// What the redirect reads at every evaluation.
struct RedirectInputs {
    bool introPending = false;
    bool upgradeNoticePending = false;
    bool signedIn = false;
    std::optional<AppStatus> gate; // none while the first answer is awaited
};

inline const QStringList entryPaths{"/",        "/sign-in", "/welcome", "/intro", "/maintenance",
                                    "/blocked", "/update"};
inline const std::array<QString, 5> branchPaths{"/home", "/route", "/services", "/subscription", "/account"};

// The global redirect: the path to move to, or none to stay. `location` is the
// path without query.
std::optional<QString> resolveDestination(const QString& location, bool introPending,
                                          bool upgradeNoticePending, bool signedIn,
                                          const std::optional<AppStatus>& gate);

// Builds a page's arguments from the path parameters and the query; none with
// `error` set when a required one is missing or malformed.
using PageArgs = std::function<std::optional<QVariantMap>(const QVariantMap& params, const QUrlQuery& query,
                                                          QString* error)>;

struct PageEntry {
    QString pattern; // "/account/tickets/:id"
    QString title;   // the screen's name
    QString page;    // QML file relative to the module root
    QVariantMap fixedArgs;
    PageArgs args;    // optional
    QString redirect; // route-level redirect, also for sub-routes
    int branch = -1;  // shell branch, -1 for top-level routes
};

std::vector<PageEntry> defaultPageTable(ReleaseChannel channel);
// The table of a layout: the desktop one as is; the compact one with the
// compact home, services, subscription, account and route screens in their places.
std::vector<PageEntry> pageTableFor(ReleaseChannel channel, bool desktopLayout);

// One page as the views show it.
struct ShownPage {
    QString location; // path and query
    QString title;
    QString page;
    QVariantMap args;
    QVariantMap toVariant() const;
    bool operator==(const ShownPage&) const = default;
};

inline const QString pageErrorView = QStringLiteral("core/PageErrorView.qml");

class Router : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppRouter)
    QML_SINGLETON
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(int branch READ branch NOTIFY changed)
    Q_PROPERTY(bool inShell READ inShell NOTIFY changed)
    Q_PROPERTY(QVariantMap topPage READ topPageVariant NOTIFY changed)
    Q_PROPERTY(QVariantList stacks READ stacksVariant NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
public:
    static Router* create(QQmlEngine* engine, QJSEngine*);
    static constexpr int hopLimit = 8;

    Router(std::vector<PageEntry> table, std::function<RedirectInputs()> inputs, QObject* parent = nullptr);

    QString location() const { return _location; }
    QString path() const;
    int branch() const { return _branch; }
    bool inShell() const { return _branch >= 0; }
    const ShownPage& topPage() const { return _top; }
    const std::vector<ShownPage>& stack(int branch) const { return _stacks.at(branch); }
    // The page shown now (the top of the current branch, or the top-level page).
    ShownPage current() const;

    // Plain navigation; a branch location replaces that branch's stack with the
    // chain of its ancestors.
    Q_INVOKABLE void go(const QString& location);
    // On top of the current branch when the location belongs to it, else as go().
    Q_INVOKABLE void push(const QString& location);
    bool canPop() const;
    Q_INVOKABLE void pop();
    // Shows branch `index` at the page where it was left, or at its root.
    Q_INVOKABLE void goBranch(int index, bool initialLocation = false);

    // Whether this build's table has a route for the path (without query).
    bool hasPage(const QString& path) const { return match(path).has_value(); }

    // The inputs of the redirect changed: evaluate it again where the user is.
    Q_INVOKABLE void refresh();

    // The redirect chain from `location` to its fixed point (the path and query
    // to show); stops after hopLimit hops.
    QString redirected(const QString& location) const;

signals:
    void changed();

private:
    struct Match {
        const PageEntry* entry = nullptr;
        QVariantMap params;
    };
    std::optional<Match> match(const QString& path) const;
    std::optional<QString> routeRedirect(const QString& path) const;
    ShownPage pageFor(const QString& location, const QString& path, const QUrlQuery& query) const;
    std::vector<ShownPage> chainFor(const QString& location, int branch) const;
    void show(const QString& location);
    // Sets the location and tells the watchers; a new location is logged.
    void moveTo(const QString& location);

    QVariantMap topPageVariant() const { return _top.toVariant(); }
    QVariantList stacksVariant() const;

    std::vector<PageEntry> _table;
    std::function<RedirectInputs()> _inputs;
    QString _location;
    int _branch = -1;
    ShownPage _top;
    std::array<std::vector<ShownPage>, 5> _stacks;
};

// The redirect's inputs with their change signal; the application joins it to
// the gate, the session and the onboarding flags.
class RedirectInputsSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual RedirectInputs current() const = 0;
signals:
    void changed();
};

inline const Provider<RedirectInputsSource> redirectInputsProvider{
    "redirectInputsProvider", Provider<RedirectInputsSource>::mustOverride("redirectInputsProvider")};

inline const Provider<Router> routerProvider{
    "routerProvider", [](ProviderScope& scope) {
        auto source = scope.get(redirectInputsProvider);
        auto router = std::make_shared<Router>(pageTableFor(AppEnv::channel(), AppEnv::desktopLayout()),
                                               [source] { return source->current(); });
        QObject::connect(source.get(), &RedirectInputsSource::changed, router.get(), &Router::refresh);
        router->go(QStringLiteral("/"));
        return router;
    }};

} // namespace quelbor
