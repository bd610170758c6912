#pragma once
// The desktop route page's decisions and texts: eligibility and layout, the
// state banner, the applications panel (search, filters, order, grid), the
// server, live traffic, settings and supported cards, and the month volume card
// with its extra volume purchase. Pure functions over the route feature's
// records; RoutePageModel (route_page_model.h) binds them to the page.

#include "app/features/dns/engine_state.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/kestrivon_api.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>

namespace quelbor {

class ApiException;

// The route page's fixed texts (its panels and cards included); QML reads each
// as a property of the model's `texts`. Texts with figures in them are made by
// the functions below.
struct RoutePageTexts {
    Q_GADGET
    QML_VALUE_TYPE(routePageTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString switchName MEMBER switchName CONSTANT)
    Q_PROPERTY(QString on MEMBER on CONSTANT)
    Q_PROPERTY(QString off MEMBER off CONSTANT)
    Q_PROPERTY(QString apply MEMBER apply CONSTANT)
    Q_PROPERTY(QString connect MEMBER connect CONSTANT)
    Q_PROPERTY(QString promoTitle MEMBER promoTitle CONSTANT)
    Q_PROPERTY(QStringList promoPoints MEMBER promoPoints CONSTANT)
    Q_PROPERTY(QString promoButton MEMBER promoButton CONSTANT)
    Q_PROPERTY(QString appsTitle MEMBER appsTitle CONSTANT)
    Q_PROPERTY(QStringList modes MEMBER modes CONSTANT)
    Q_PROPERTY(QString searchHint MEMBER searchHint CONSTANT)
    Q_PROPERTY(QString appsFailed MEMBER appsFailed CONSTANT)
    Q_PROPERTY(QString retry MEMBER retry CONSTANT)
    Q_PROPERTY(QString supportedTag MEMBER supportedTag CONSTANT)
    Q_PROPERTY(QString gameTag MEMBER gameTag CONSTANT)
    Q_PROPERTY(QString serverTitle MEMBER serverTitle CONSTANT)
    Q_PROPERTY(QString changeServer MEMBER changeServer CONSTANT)
    Q_PROPERTY(QString liveTitle MEMBER liveTitle CONSTANT)
    Q_PROPERTY(QString liveSubtitle MEMBER liveSubtitle CONSTANT)
    Q_PROPERTY(QString livePill MEMBER livePill CONSTANT)
    Q_PROPERTY(QString down MEMBER down CONSTANT)
    Q_PROPERTY(QString up MEMBER up CONSTANT)
    Q_PROPERTY(QString settingsTitle MEMBER settingsTitle CONSTANT)
    Q_PROPERTY(QString killTitle MEMBER killTitle CONSTANT)
    Q_PROPERTY(QString killText MEMBER killText CONSTANT)
    Q_PROPERTY(QString mtuTitle MEMBER mtuTitle CONSTANT)
    Q_PROPERTY(QString mtuText MEMBER mtuText CONSTANT)
    Q_PROPERTY(QString supportedTitle MEMBER supportedTitle CONSTANT)
    Q_PROPERTY(QString supportedSubtitle MEMBER supportedSubtitle CONSTANT)
    Q_PROPERTY(QString quotaTitle MEMBER quotaTitle CONSTANT)
    Q_PROPERTY(QString used MEMBER used CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString buy MEMBER buy CONSTANT)
    Q_PROPERTY(QString bannerOff MEMBER bannerOff CONSTANT)
    Q_PROPERTY(QString bannerActive MEMBER bannerActive CONSTANT)
    Q_PROPERTY(QString bannerConnecting MEMBER bannerConnecting CONSTANT)
    Q_PROPERTY(QString bannerOnReconnect MEMBER bannerOnReconnect CONSTANT)
    Q_PROPERTY(QString bannerOnNext MEMBER bannerOnNext CONSTANT)
    Q_PROPERTY(QString bannerActiveText MEMBER bannerActiveText CONSTANT)
    Q_PROPERTY(QString bannerReconnectText MEMBER bannerReconnectText CONSTANT)
    Q_PROPERTY(QString bannerNextText MEMBER bannerNextText CONSTANT)
    Q_PROPERTY(QString bannerOffText MEMBER bannerOffText CONSTANT)
    Q_PROPERTY(QString allApps MEMBER allApps CONSTANT)
    Q_PROPERTY(QString filterAll MEMBER filterAll CONSTANT)
    Q_PROPERTY(QString filterSupported MEMBER filterSupported CONSTANT)
    Q_PROPERTY(QString filterGames MEMBER filterGames CONSTANT)
    Q_PROPERTY(QString filterChosen MEMBER filterChosen CONSTANT)
    Q_PROPERTY(QString noneChosen MEMBER noneChosen CONSTANT)
    Q_PROPERTY(QString noneFound MEMBER noneFound CONSTANT)
    Q_PROPERTY(QString appliedHere MEMBER appliedHere CONSTANT)
    Q_PROPERTY(QString appliedNext MEMBER appliedNext CONSTANT)
    Q_PROPERTY(QString liveOffHere MEMBER liveOffHere CONSTANT)
    Q_PROPERTY(QString liveWhenConnected MEMBER liveWhenConnected CONSTANT)
    Q_PROPERTY(QString quotaUsedUp MEMBER quotaUsedUp CONSTANT)
    Q_PROPERTY(QString purchaseUnknown MEMBER purchaseUnknown CONSTANT)
public:
    QString title;
    QString subtitle;
    QString switchName;
    QString on;
    QString off;
    QString apply;
    QString connect;
    QString promoTitle;
    QStringList promoPoints;
    QString promoButton;
    QString appsTitle;
    QStringList modes;
    QString searchHint;
    QString appsFailed;
    QString retry;
    QString supportedTag;
    QString gameTag;
    QString serverTitle;
    QString changeServer;
    QString liveTitle;
    QString liveSubtitle;
    QString livePill;
    QString down;
    QString up;
    QString settingsTitle;
    QString killTitle;
    QString killText;
    QString mtuTitle;
    QString mtuText;
    QString supportedTitle;
    QString supportedSubtitle;
    QString quotaTitle;
    QString used;
    QString cancel;
    QString buy;
    // Said by the model: the banner's titles and lines, the panel's subtitle,
    // filters, empty list and hand-over note, the live card while idle, the month volume used up and a
    // purchase of unknown outcome.
    QString bannerOff;
    QString bannerActive;
    QString bannerConnecting;
    QString bannerOnReconnect;
    QString bannerOnNext;
    QString bannerActiveText;
    QString bannerReconnectText;
    QString bannerNextText;
    QString bannerOffText;
    QString allApps;
    QString filterAll;
    QString filterSupported;
    QString filterGames;
    QString filterChosen;
    QString noneChosen;
    QString noneFound;
    QString appliedHere;
    QString appliedNext;
    QString liveOffHere;
    QString liveWhenConnected;
    QString quotaUsedUp;
    QString purchaseUnknown;
    bool operator==(const RoutePageTexts&) const = default;
};
const RoutePageTexts& routePageTexts();

namespace route_page {

// No status yet (loading, or failed without an earlier value) counts as eligible.
bool countsEligible(const std::optional<KestrivonStatus>& status);
// Two columns (7 : 5) from 1080 px of content width, else one.
bool twoColumns(double contentWidth);

enum class BannerAction { none, apply, connect };
struct Banner {
    QString title;
    bool active = false;
    QString tone; // palette slot, or "route"
    QString text;
    BannerAction action = BannerAction::none;
    bool operator==(const Banner&) const = default;
};
// `skipped`: why this connection went without the route it wanted.
Banner banner(const EngineState& engine, const KestrivonSettings& settings,
              const std::optional<QString>& skipped = std::nullopt);

// --- applications panel

enum class AppFilter { all, supported, games, chosen };
// Lower-cased Windows executable name → route profile name.
using ProfileMap = QHash<QString, QString>;

ProfileMap profileMap(const QList<KestrivonProfile>& profiles);
std::optional<QString> profileOf(const PickableApp& app, const ProfileMap& profiles);
// 0 supported, 1 a game without a profile, 2 the rest.
int rankOf(const PickableApp& app, const ProfileMap& profiles);
QString normalisedQuery(const QString& text);
// The applications that pass the search and the filter, by rank then label.
QList<PickableApp> visibleApps(const QList<PickableApp>& apps, const ProfileMap& profiles,
                               const QSet<QString>& selection, const QString& query, AppFilter filter);

int gridColumns(double width);
double tileWidth(double width);
constexpr double tileGap = 10;
// The entrance delay of a tile: 18 ms per position, the 25th and later alike.
int appearDelayMs(int index);

QString tileName(const QString& label); // without a trailing ".exe", any case
bool isLatin(const QString& label);     // no character in U+0600..U+06FF
QString initialOf(const QString& label);

QString panelSubtitle(int chosen);
QStringList chipLabels(int chosen);
QString emptyText(AppFilter filter);
// The chosen list as stored: sorted in code-unit order.
QStringList sortedSelection(const QSet<QString>& selection);
// "Only chosen" from the all-applications mode: the supported keys, in list order.
QStringList supportedKeys(const QList<PickableApp>& apps, const ProfileMap& profiles);

struct AppliedNote {
    bool shown = false;
    bool onThisConnection = false;
    QString text;
    bool operator==(const AppliedNote&) const = default;
};
AppliedNote appliedNote(std::optional<bool> applied, ConnectionPhase phase);

// --- server, live, settings and supported cards

// None: the server card is not shown (no status, or no exits).
std::optional<QString> serverSubtitle(const std::optional<KestrivonStatus>& status);

struct ExitSummary {
    QString flag; // the flag asset, or empty
    QString code; // the code upper-cased, shown when there is no flag asset
    bool automatic = true;
    QString title;
    QString subtitle;
    QString ping;     // empty without a ping
    QString pingTone; // palette slot of the ping quality
    int pingLevel = 0;
    bool operator==(const ExitSummary&) const = default;
};
ExitSummary exitSummary(const KestrivonStatus& status, const std::optional<QString>& chosen);

bool isLive(const EngineState& engine, bool hasUsage);
QString liveIdleText(ConnectionPhase phase);

struct UsageRow {
    QString app;
    QString profile;
    std::int64_t up = 0;
    std::int64_t down = 0;
};
struct LiveRow {
    QString name;
    QString total; // Persian digits
    double fraction = 0;
    bool operator==(const LiveRow&) const = default;
};
QString nameOf(const QString& app, const QString& profile, const QList<PickableApp>& apps);
// The six largest rows, largest first, scaled to the largest.
QList<LiveRow> liveRows(QList<UsageRow> rows, const QList<PickableApp>& apps);

bool smallPackets(int mtu);
int mtuFor(bool small);

// --- month volume card

bool usedUp(const KestrivonStatus& status);
struct QuotaView {
    double fraction = 0;
    QString percent;    // "۴۲٪"
    QString ringTone;   // "danger", "warning" or "route"
    QString usedLine;   // "<used> از <quota>"
    QString secondLine; // what is left, or that it is used up
    bool secondDanger = false;
    QString thirdLine; // speed cap and devices
    bool packShown = false;
    QString packLabel;
    bool packAccent = false;
    bool operator==(const QuotaView&) const = default;
};
QuotaView quotaView(const KestrivonStatus& status);
std::optional<ExtraPack> offeredPack(const std::optional<KestrivonStatus>& status);
// "۱۵۰٬۰۰۰ تومان", through the money helpers.
QString tomanText(std::int64_t toman);
QString confirmTitle(const ExtraPack& pack);
QString confirmText(const ExtraPack& pack);
QString boughtText(const ExtraPack& pack);

// A purchase keeps its request id until the service gave a definite answer,
// so trying again after a lost or unreadable answer never buys twice: the
// retry sends the same id, which the service answers for the purchase it
// made under it (charging nothing more). A new purchase (after
// a success or a refusal, or of another pack) gets a fresh id.
class PurchaseTicket {
public:
    QString requestIdFor(const QString& packId);
    // The outcome of the request sent with the id: success, or the failure.
    void settle(const ApiException* failure);
    std::optional<QString> pending() const;
    // No answer, a time-out, a server failure, or a success that did not
    // read: the service may have charged.
    static bool definite(const ApiException& failure);
    // A success status whose answer did not read: the purchase's outcome is unknown.
    static bool unreadableSuccess(const ApiException& failure);

private:
    std::optional<QString> _packId;
    std::optional<QString> _requestId;
};

} // namespace route_page
} // namespace quelbor
