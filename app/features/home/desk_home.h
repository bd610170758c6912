#pragma once
// The desktop home page's texts and decisions: the greeting, the hero (pill,
// title, figures, main button, lanes), the layout thresholds and the five
// summary cards. The page only lays out what DeskHome gives and calls its
// actions, which go to the engine, the route switch and the router.
//
// Colours are named by palette slot ("success", "textMuted", ...), plus
// "route" (the route colour of the active theme), "routeFixed" (the route cyan
// on either theme) and "brand" (the brand green).

#include "app/core/provider.h"
#include "app/features/auth/account.h"
#include "app/features/billing/billing_records.h"
#include "app/features/dns/engine_state.h"
#include "app/features/identity/ip_registrar.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/kestrivon_api.h"
#include "app/features/kestrivon/route_control.h"
#include "app/features/services/service_profile.h"
#include "app/features/shell/telemetry.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class DnsEngine;
class Router;
class ProviderScope;

namespace home {

QString greeting(const std::optional<Account>& account);

// The card grid by the width the page gives it: 2 two columns, 1 one column
// with pairs, 0 one card a row.
int gridFor(double width);
double orbSize(double blockWidth);
bool orbBeside(double blockWidth);
bool lanesSideBySide(double laneWidth);

struct HeroView {
    QString tint; // "" none, "routeFixed", "brand", "danger"
    QString pill;
    QString pillTone;
    bool pillPulse = false;
    QString title;
    QString detail;
    bool figures = false;
    std::optional<qint64> latencyMs;
    qint64 answered = 0;
    qint64 blocked = 0;
    QString mainLabel;
    QString mainKind; // "accent" or "standard"
    bool toggleOffered = false;
    bool routed = false;
    // The connection's notice (empty: none): "warning" while the resolver is
    // silent, else "info".
    QString notice;
    QString noticeTone;
    QString orbPhase; // the phase the power orb paints, by name
    bool operator==(const HeroView&) const = default;
};
HeroView hero(const EngineState& state);

struct LaneView {
    QString subtitle;
    bool active = false;
    bool operator==(const LaneView&) const = default;
};
LaneView dnsLane(const EngineState& state);
// With a reason (routeOffReason), the lane says why the wanted route is off.
LaneView routeLane(const EngineState& state, const KestrivonSettings& settings,
                   const std::optional<QString>& reason = std::nullopt);

struct ExitLaneView {
    bool shown = false;
    QString name;
    QString flag; // the flag asset of a chosen, known exit
    QString code; // its country code when no flag is drawn
    bool automatic = true;
    int pingLevel = 0; // 0: no signal
    QString pingTone;
    QString ping;
    bool operator==(const ExitLaneView&) const = default;
};
ExitLaneView exitLane(const std::optional<KestrivonStatus>& status, const std::optional<QString>& chosen);

// "مدت اتصال"'s value from the connection time to `now`, in Persian digits.
QString uptimeText(const std::optional<QDateTime>& connectedAt, const QDateTime& now);

struct PlanCardView {
    bool loading = false;
    bool hasSubscription = false;
    QString tone;
    double fraction = 1;
    QString days;
    QString planName;
    QString line;
    bool urgent = false;
    QString button;
    bool buttonAccent = false;
    bool operator==(const PlanCardView&) const = default;
};
PlanCardView planCard(const std::optional<billing::SubscriptionView>& view, bool loading);

struct QuotaCardView {
    QString mode;     // "failed", "loading", "eligible", "promotion"
    QString ringTone; // "danger", "warning" or "route"
    double fraction = 0;
    QString percent;
    QString left;
    QString of;
    bool usedUp = false;
    bool operator==(const QuotaCardView&) const = default;
};
QuotaCardView quotaCard(const std::optional<KestrivonStatus>& status, bool failed);

struct LiveCardView {
    bool connected = false;
    bool chart = false;
    QString placeholder;
    QString dnsLegend;
    bool routed = false;
    QString routeLegend;
    bool operator==(const LiveCardView&) const = default;
};
LiveCardView liveCard(const EngineState& state, const Telemetry& telemetry);

struct NetworkCardView {
    QString pill;
    QString pillTone;
    QString ip;
    QString org;
    QString error;
    bool meter = false;
    QString count;
    double fraction = 0;
    bool operator==(const NetworkCardView&) const = default;
};
NetworkCardView networkCard(const IpRegistrarState& state);

struct ServicesCardView {
    bool loading = false;
    QString subtitle;
    QList<ServiceState> marks; // the first switched-on ones
    QString more;              // "+N" beyond them, or ""
    bool operator==(const ServicesCardView&) const = default;
};
inline constexpr int shownMarks = 12;
ServicesCardView servicesCard(const std::optional<ProfileState>& profile);

} // namespace home

// DeskHome's fixed texts; QML reads each as a property of `texts`.
struct DeskHomeTexts {
    Q_GADGET
    QML_VALUE_TYPE(deskHomeTexts)
    Q_PROPERTY(QString ping MEMBER ping CONSTANT)
    Q_PROPERTY(QString uptime MEMBER uptime CONSTANT)
    Q_PROPERTY(QString answered MEMBER answered CONSTANT)
    Q_PROPERTY(QString blocked MEMBER blocked CONSTANT)
    Q_PROPERTY(QString route MEMBER route CONSTANT)
    Q_PROPERTY(QString smartDns MEMBER smartDns CONSTANT)
    Q_PROPERTY(QString exitServer MEMBER exitServer CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString planTitle MEMBER planTitle CONSTANT)
    Q_PROPERTY(QString days MEMBER days CONSTANT)
    Q_PROPERTY(QString quotaTitle MEMBER quotaTitle CONSTANT)
    Q_PROPERTY(QString quotaSubtitle MEMBER quotaSubtitle CONSTANT)
    Q_PROPERTY(QString quotaUnavailable MEMBER quotaUnavailable CONSTANT)
    Q_PROPERTY(QString quotaPromotion MEMBER quotaPromotion CONSTANT)
    Q_PROPERTY(QString quotaUsedUp MEMBER quotaUsedUp CONSTANT)
    Q_PROPERTY(QString liveTitle MEMBER liveTitle CONSTANT)
    Q_PROPERTY(QString liveSubtitle MEMBER liveSubtitle CONSTANT)
    Q_PROPERTY(QString live MEMBER live CONSTANT)
    Q_PROPERTY(QString networkTitle MEMBER networkTitle CONSTANT)
    Q_PROPERTY(QString registeredNetworks MEMBER registeredNetworks CONSTANT)
    Q_PROPERTY(QString servicesTitle MEMBER servicesTitle CONSTANT)
public:
    QString ping;
    QString uptime;
    QString answered;
    QString blocked;
    QString route;
    QString smartDns;
    QString exitServer;
    QString close;
    QString planTitle;
    QString days;
    QString quotaTitle;
    QString quotaSubtitle;
    QString quotaUnavailable;
    QString quotaPromotion;
    QString quotaUsedUp;
    QString liveTitle;
    QString liveSubtitle;
    QString live;
    QString networkTitle;
    QString registeredNetworks;
    QString servicesTitle;
};

class DeskHome : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DeskHome)
    QML_SINGLETON
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QVariantMap hero READ heroView NOTIFY changed)
    Q_PROPERTY(QVariantMap dnsLane READ dnsLaneView NOTIFY changed)
    Q_PROPERTY(QVariantMap routeLane READ routeLaneView NOTIFY changed)
    Q_PROPERTY(bool routeEnabled READ routeEnabled NOTIFY changed)
    Q_PROPERTY(QVariantMap exitLane READ exitLaneView NOTIFY changed)
    Q_PROPERTY(QVariantMap plan READ planView NOTIFY changed)
    Q_PROPERTY(QVariantMap quota READ quotaView NOTIFY changed)
    Q_PROPERTY(QVariantMap live READ liveView NOTIFY changed)
    Q_PROPERTY(QVariantMap network READ networkView NOTIFY changed)
    Q_PROPERTY(QVariantMap services READ servicesView NOTIFY changed)
    // The page's fixed texts, each a property: the figures, lanes and card headings.
    Q_PROPERTY(quelbor::DeskHomeTexts texts READ texts CONSTANT)
public:
    static DeskHome* create(QQmlEngine* engine, QJSEngine*);
    explicit DeskHome(ProviderScope& scope, QObject* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QVariantMap heroView() const;
    QVariantMap dnsLaneView() const;
    QVariantMap routeLaneView() const;
    bool routeEnabled() const;
    QVariantMap exitLaneView() const;
    QVariantMap planView() const;
    QVariantMap quotaView() const;
    QVariantMap liveView() const;
    QVariantMap networkView() const;
    QVariantMap servicesView() const;
    static const DeskHomeTexts& texts();

    Q_INVOKABLE static int gridFor(double width) { return home::gridFor(width); }
    Q_INVOKABLE static double orbSize(double width) { return home::orbSize(width); }
    Q_INVOKABLE static bool orbBeside(double width) { return home::orbBeside(width); }
    Q_INVOKABLE static bool lanesSideBySide(double width) { return home::lanesSideBySide(width); }
    Q_INVOKABLE QString uptimeText() const;

    // The page is shown: the data it needs is read when nothing is held.
    Q_INVOKABLE void watch();
    Q_INVOKABLE void unwatch();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void setRoute(bool on);
    // Replaces the location (branches and cards), never pushes.
    Q_INVOKABLE void go(const QString& path);
    // The route status afresh for the exit picker, and after a choice.
    Q_INVOKABLE void reloadRouteStatus();
    // Re-reads the subscription and route status in the background and the
    // services in full; `refreshed` follows.
    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshTask();

    // Shows the given engine state instead of the engine's (renders of the
    // page in states this machine cannot reach); none follows the engine again.
    void previewEngineState(std::optional<EngineState> state);

signals:
    void changed();
    void refreshed();
    // A note for the page: why the route that was just switched on did not start.
    void snack(const QString& tone, const QString& text);

private:
    const EngineState& _engineState() const;
    const KestrivonSettings& _settings() const;

    ProviderScope& _scope;
    std::shared_ptr<DnsEngine> _engine;
    std::shared_ptr<Router> _router;
    std::optional<EngineState> _preview;
    int _watchers = 0;
    // The route status shared with the route views, kept while the page shows.
    ProviderSubscription _statusWatch;
    std::shared_ptr<KestrivonStatusSource> _status;
};

extern const Provider<DeskHome> deskHomeProvider;

} // namespace quelbor
