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
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quelbor {

class ApiException;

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
// A purchase whose answer did not read: it may have been made.
QString unknownPurchaseText();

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
