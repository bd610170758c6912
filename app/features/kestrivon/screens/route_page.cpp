#include "app/features/kestrivon/screens/route_page.h"

#include "app/features/kestrivon/exits/exit_picker.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"
#include "app/net/money.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quelbor {

const RoutePageTexts& routePageTexts() {
    static const RoutePageTexts texts{
        .title = QStringLiteral("مسیر ویژه"),
        .subtitle = QStringLiteral(
            "مسیر اختصاصی و کم‌پینگ برای بازی‌ها، ویس دیسکورد و برنامه‌هایی که "
            "انتخاب می‌کنید"),
        .switchName = QStringLiteral("مسیر ویژه"),
        .on = QStringLiteral("روشن"),
        .off = QStringLiteral("خاموش"),
        .apply = QStringLiteral("اعمال الان"),
        .connect = QStringLiteral("اتصال"),
        .promoTitle = QStringLiteral("مسیر ویژه همراه پلن حرفه‌ای و خانواده"),
        .promoPoints =
            QStringList{
                QStringLiteral("پینگ کمتر و پایدارتر در بازی‌های آنلاین"),
                QStringLiteral("ویس دیسکورد بدون قطع و وصل"),
                QStringLiteral(
                    "خودتان انتخاب می‌کنید کدام برنامه‌ها از این مسیر بروند"),
                QStringLiteral(
                    "بقیهٔ اینترنت مستقیم می‌ماند و DNS هوشمند هم سر جایش است")},
        .promoButton = QStringLiteral("دیدن پلن‌ها"),
        .appsTitle = QStringLiteral("برنامه‌های مسیر ویژه"),
        .modes = QStringList{QStringLiteral("همهٔ برنامه‌ها"), QStringLiteral("فقط انتخابی")},
        .searchHint = QStringLiteral("جستجوی برنامه یا بازی"),
        .appsFailed = QStringLiteral("فهرست برنامه‌ها خوانده نشد"),
        .retry = QStringLiteral("دوباره"),
        .supportedTag = QStringLiteral("پشتیبانی‌شده"),
        .gameTag = QStringLiteral("بازی"),
        .serverTitle = QStringLiteral("سرور"),
        .changeServer = QStringLiteral("تغییر سرور"),
        .liveTitle = QStringLiteral("ترافیک زنده"),
        .liveSubtitle = QStringLiteral("شمارش همین دستگاه"),
        .livePill = QStringLiteral("زنده"),
        .down = QStringLiteral("دریافت"),
        .up = QStringLiteral("ارسال"),
        .settingsTitle = QStringLiteral("تنظیمات"),
        .killTitle = QStringLiteral("کیل سوییچ"),
        .killText = QStringLiteral(
            "اگر مسیر قطع شود، ترافیک برنامه‌ها تا برگشتن آن صبر می‌کند و مستقیم "
            "بیرون نمی‌رود."),
        .mtuTitle = toPersianDigits(QStringLiteral("بستهٔ کوچک (MTU 1280)")),
        .mtuText = QStringLiteral(
            "اگر ویس قطع و وصل می‌شود یا روی اینترنت همراه وصل نمی‌شود، روشن "
            "کنید."),
        .supportedTitle = QStringLiteral("پشتیبانی‌شده‌ها"),
        .supportedSubtitle =
            QStringLiteral("برای این‌ها مسیر از قبل تنظیم شده است"),
        .quotaTitle = QStringLiteral("حجم این ماه"),
        .used = QStringLiteral("مصرف"),
        .cancel = QStringLiteral("انصراف"),
        .buy = QStringLiteral("خرید"),
        .bannerOff = QStringLiteral("خاموش"),
        .bannerActive = QStringLiteral("فعال · سرور وصل است"),
        .bannerConnecting = QStringLiteral("در حال وصل شدن به سرور"),
        .bannerOnReconnect =
            QStringLiteral("روشن · با اتصال دوباره فعال می‌شود"),
        .bannerOnNext = QStringLiteral("روشن · با اتصال بعدی"),
        .bannerActiveText = QStringLiteral(
            "فقط ترافیک برنامه‌های انتخاب‌شده از سرور کلبور می‌گذرد؛ بقیهٔ "
            "اینترنت این دستگاه مستقیم است."),
        .bannerReconnectText =
            QStringLiteral("برای فعال شدن یک بار قطع و وصل کنید (یا همین حالا اعمال کنید)."),
        .bannerNextText = QStringLiteral("با اتصال بعدی همراه DNS روشن می‌شود."),
        .bannerOffText = QStringLiteral(
            "خاموش است؛ این دستگاه فقط از DNS هوشمند استفاده می‌کند. با روشن "
            "کردن، ترافیک بازی و ویس از سرور کلبور در خارج می‌گذرد."),
        .allApps = QStringLiteral("همهٔ برنامه‌ها از این مسیر می‌روند"),
        .filterAll = QStringLiteral("همه"),
        .filterSupported = QStringLiteral("پشتیبانی‌شده"),
        .filterGames = QStringLiteral("بازی‌ها"),
        .filterChosen = QStringLiteral("انتخاب‌شده"),
        .noneChosen = QStringLiteral("هنوز برنامه‌ای انتخاب نشده"),
        .noneFound = QStringLiteral("برنامه‌ای پیدا نشد"),
        .appliedHere = QStringLiteral("روی همین اتصال اعمال شد"),
        .appliedNext = QStringLiteral("با اتصال بعدی اعمال می‌شود"),
        .liveOffHere = QStringLiteral("مسیر ویژه روی این اتصال روشن نیست."),
        .liveWhenConnected = QStringLiteral(
            "وقتی وصل شوید، ترافیک هر برنامه اینجا زنده دیده می‌شود."),
        .quotaUsedUp = QStringLiteral(
            "تمام شده؛ تا ماه بعد یا با خرید حجم، ترافیک بازی مستقیم می‌رود."),
        .purchaseUnknown =
            QStringLiteral("نتیجهٔ خرید معلوم نشد. دوباره بزنید تا همین خرید بررسی شود؛ دو بار برداشته "
                           "نمی‌شود."),
    };
    return texts;
}

namespace route_page {

bool countsEligible(const std::optional<KestrivonStatus>& status) {
    return !status || status->eligible;
}

bool twoColumns(double contentWidth) {
    return contentWidth >= 1080;
}

Banner banner(const EngineState& engine, const KestrivonSettings& settings,
              const std::optional<QString>& skipped) {
    Banner b;
    const bool connected = engine.phase == ConnectionPhase::connected;
    if (!settings.enabled) {
        b.title = routePageTexts().bannerOff;
        b.tone = QStringLiteral("textMuted");
    } else if (engine.kestrivon && engine.kestrivonUp) {
        b.title = routePageTexts().bannerActive;
        b.active = true;
        b.tone = QStringLiteral("route");
    } else if (engine.kestrivon) {
        b.title = routePageTexts().bannerConnecting;
        b.active = true;
        b.tone = QStringLiteral("warning");
    } else {
        b.title = connected ? routePageTexts().bannerOnReconnect : routePageTexts().bannerOnNext;
        b.tone = QStringLiteral("info");
    }
    if (settings.enabled && engine.kestrivon)
        b.text = routePageTexts().bannerActiveText;
    else if (settings.enabled && connected && skipped)
        b.text = *skipped;
    else if (settings.enabled && connected)
        b.text = routePageTexts().bannerReconnectText;
    else if (settings.enabled)
        b.text = routePageTexts().bannerNextText;
    else
        b.text = routePageTexts().bannerOffText;
    if (settings.enabled && connected && !engine.kestrivon)
        b.action = BannerAction::apply;
    else if (!connected)
        b.action = BannerAction::connect;
    return b;
}

// --- applications panel

ProfileMap profileMap(const QList<KestrivonProfile>& profiles) {
    ProfileMap map;
    for (const auto& p : profiles)
        for (const QString& exe : p.windows)
            map.insert(exe.toLower(), p.name); // a later profile wins
    return map;
}

std::optional<QString> profileOf(const PickableApp& app, const ProfileMap& profiles) {
    for (const QString& name : app.names()) {
        const auto it = profiles.constFind(name.toLower());
        if (it != profiles.constEnd())
            return *it;
    }
    return std::nullopt;
}

int rankOf(const PickableApp& app, const ProfileMap& profiles) {
    if (profileOf(app, profiles))
        return 0;
    return app.game ? 1 : 2;
}

QString normalisedQuery(const QString& text) {
    return text.trimmed().toLower();
}

namespace {
bool passes(const PickableApp& app, bool supported, const QSet<QString>& selection, AppFilter filter) {
    switch (filter) {
    case AppFilter::all:
        return true;
    case AppFilter::supported:
        return supported;
    case AppFilter::games:
        return app.game || supported;
    case AppFilter::chosen:
        return selection.contains(app.key);
    }
    return true;
}
} // namespace

QList<PickableApp> visibleApps(const QList<PickableApp>& apps, const ProfileMap& profiles,
                               const QSet<QString>& selection, const QString& query, AppFilter filter) {
    struct Entry {
        int rank;
        QString label;
        PickableApp app;
    };
    QList<Entry> kept;
    for (const auto& app : apps) {
        const bool found =
            query.isEmpty() || app.label.toLower().contains(query) || app.key.toLower().contains(query);
        const bool supported = profileOf(app, profiles).has_value();
        if (found && passes(app, supported, selection, filter))
            kept.push_back({rankOf(app, profiles), app.label.toLower(), app});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.label < b.label; // QString compares code units
    });
    QList<PickableApp> out;
    out.reserve(kept.size());
    for (auto& e : kept)
        out.push_back(std::move(e.app));
    return out;
}

int gridColumns(double width) {
    return std::clamp(static_cast<int>(std::floor(width / 190)), 2, 6);
}

double tileWidth(double width) {
    const int columns = gridColumns(width);
    return (width - (columns - 1) * tileGap) / columns;
}

int appearDelayMs(int index) {
    return 18 * std::clamp(index, 0, 24);
}

QString tileName(const QString& label) {
    if (label.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return label.left(label.size() - 4);
    return label;
}

bool isLatin(const QString& label) {
    return std::none_of(label.begin(), label.end(),
                        [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

QString initialOf(const QString& label) {
    if (label.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
    const qsizetype end = graphemes.toNextBoundary();
    return label.left(end > 0 ? end : 1).toUpper();
}

QString panelSubtitle(int chosen) {
    if (chosen == 0)
        return routePageTexts().allApps;
    return toPersianDigits(QString::number(chosen)) + QStringLiteral(" برنامه انتخاب شده؛ بقیه مستقیم");
}

QStringList chipLabels(int chosen) {
    const QString chosenLabel = chosen > 0 ? QStringLiteral("انتخاب‌شده (") +
                                                 toPersianDigits(QString::number(chosen)) + ')'
                                           : routePageTexts().filterChosen;
    return {routePageTexts().filterAll, routePageTexts().filterSupported, routePageTexts().filterGames,
            chosenLabel};
}

QString emptyText(AppFilter filter) {
    return filter == AppFilter::chosen ? routePageTexts().noneChosen : routePageTexts().noneFound;
}

QStringList sortedSelection(const QSet<QString>& selection) {
    QStringList list(selection.begin(), selection.end());
    std::sort(list.begin(), list.end());
    return list;
}

QStringList supportedKeys(const QList<PickableApp>& apps, const ProfileMap& profiles) {
    QStringList keys;
    for (const auto& app : apps)
        if (profileOf(app, profiles))
            keys.push_back(app.key);
    return keys;
}

AppliedNote appliedNote(std::optional<bool> applied, ConnectionPhase phase) {
    if (!applied || phase != ConnectionPhase::connected)
        return {};
    return {true, *applied, *applied ? routePageTexts().appliedHere : routePageTexts().appliedNext};
}

// --- server, live, settings and supported cards

std::optional<QString> serverSubtitle(const std::optional<KestrivonStatus>& status) {
    if (!status || status->exits.isEmpty())
        return std::nullopt;
    QSet<QString> countries;
    for (const auto& e : status->exits)
        countries.insert(e.countryCode);
    return toPersianDigits(QString::number(status->exits.size()) + QStringLiteral(" سرور در ") +
                           QString::number(countries.size()) + QStringLiteral(" کشور"));
}

ExitSummary exitSummary(const KestrivonStatus& status, const std::optional<QString>& chosen) {
    ExitSummary s;
    const auto picked = status.exitById(chosen);
    if (chosen && picked) {
        s.automatic = false;
        s.flag = exit_picker::flagAsset(picked->countryCode);
        s.code = picked->countryCode.toUpper();
    }
    if (!chosen) {
        const auto automatic = status.exitById(status.autoExit);
        s.title = exitPickerTexts().autoTitle;
        s.subtitle =
            automatic ? QStringLiteral("الان روی ") + automatic->label() : exitPickerTexts().autoPicks;
    } else {
        s.title = picked ? picked->country : exitPickerTexts().automatic;
        s.subtitle = picked ? picked->datacenter : QString();
    }
    const auto inUse = kestrivonExitInUse(status, chosen);
    if (inUse && inUse->pingMs) {
        s.pingLevel = exit_picker::qualityLevel(*inUse->pingMs);
        s.pingTone = exit_picker::qualityColor(s.pingLevel);
        s.ping = exit_picker::pingText(inUse->pingMs);
    }
    return s;
}

bool isLive(const EngineState& engine, bool hasUsage) {
    return engine.kestrivon && hasUsage;
}

QString liveIdleText(ConnectionPhase phase) {
    return phase == ConnectionPhase::connected ? routePageTexts().liveOffHere
                                               : routePageTexts().liveWhenConnected;
}

QString nameOf(const QString& app, const QString& profile, const QList<PickableApp>& apps) {
    if (app.isEmpty())
        return profile;
    for (const auto& a : apps)
        for (const QString& exe : a.names())
            if (exe.compare(app, Qt::CaseInsensitive) == 0)
                return a.label;
    return tileName(app);
}

QList<LiveRow> liveRows(QList<UsageRow> rows, const QList<PickableApp>& apps) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const UsageRow& a, const UsageRow& b) { return a.up + a.down > b.up + b.down; });
    if (rows.size() > 6)
        rows = rows.mid(0, 6);
    QList<LiveRow> out;
    if (rows.isEmpty())
        return out;
    const double scale = static_cast<double>(std::max<std::int64_t>(1, rows.first().up + rows.first().down));
    for (const auto& r : rows) {
        const std::int64_t total = r.up + r.down;
        out.push_back({nameOf(r.app, r.profile, apps), toPersianDigits(formatBytes(total)),
                       std::clamp(static_cast<double>(total) / scale, 0.0, 1.0)});
    }
    return out;
}

bool smallPackets(int mtu) {
    return mtu == 1280;
}

int mtuFor(bool small) {
    return small ? 1280 : 0;
}

// --- month volume card

bool usedUp(const KestrivonStatus& status) {
    return status.eligible && status.quotaBytes >= 1 && status.leftBytes <= 0;
}

QuotaView quotaView(const KestrivonStatus& status) {
    QuotaView v;
    v.fraction = status.fraction();
    v.percent = toPersianDigits(QString::number(std::llround(v.fraction * 100))) + QStringLiteral("٪");
    const bool empty = usedUp(status);
    v.ringTone = empty         ? QStringLiteral("danger")
                 : status.warn ? QStringLiteral("warning")
                               : QStringLiteral("route");
    v.usedLine = toPersianDigits(formatBytes(status.usedBytes) + QStringLiteral(" از ") +
                                 formatBytes(status.quotaBytes));
    if (empty) {
        v.secondLine = routePageTexts().quotaUsedUp;
        v.secondDanger = true;
    } else {
        QString line = QStringLiteral("مانده ") + formatBytes(status.leftBytes);
        if (status.extraBytes >= 1)
            line += QStringLiteral(" (با ") + formatBytes(status.extraBytes) + QStringLiteral(" اضافه)");
        v.secondLine = toPersianDigits(line);
    }
    v.thirdLine = toPersianDigits(QStringLiteral("سقف سرعت ") +
                                  QString::number(std::llround(static_cast<double>(status.rateKbps) / 1000)) +
                                  QStringLiteral(" مگابیت · دستگاه‌ها ") +
                                  QString::number(status.devices.size()) + QStringLiteral(" از ") +
                                  QString::number(status.maxDevices));
    if (const auto pack = offeredPack(status)) {
        v.packShown = true;
        v.packLabel = toPersianDigits(QString::number(pack->gb)) + QStringLiteral(" گیگ اضافه · ") +
                      tomanText(pack->toman);
        v.packAccent = status.warn || empty;
    }
    return v;
}

std::optional<ExtraPack> offeredPack(const std::optional<KestrivonStatus>& status) {
    if (!status || status->packs.isEmpty())
        return std::nullopt;
    return status->packs.first();
}

QString tomanText(std::int64_t toman) {
    // The pack's price is in tomans; Money holds rials.
    return Money(toman * 10).label();
}

QString confirmTitle(const ExtraPack& pack) {
    return toPersianDigits(QString::number(pack.gb)) + QStringLiteral(" گیگ حجم اضافه");
}

QString confirmText(const ExtraPack& pack) {
    return tomanText(pack.toman) +
           QStringLiteral(
               " از کیف پول برداشته می‌شود و تا پایان همین ماه قابل استفاده است.");
}

QString boughtText(const ExtraPack& pack) {
    return toPersianDigits(QString::number(pack.gb)) + QStringLiteral(" گیگ به حجم این ماه اضافه شد.");
}

QString PurchaseTicket::requestIdFor(const QString& packId) {
    if (!_requestId || _packId != packId) {
        _packId = packId;
        _requestId = newRequestId();
    }
    return *_requestId;
}

void PurchaseTicket::settle(const ApiException* failure) {
    if (failure && !definite(*failure))
        return;
    _packId.reset();
    _requestId.reset();
}

std::optional<QString> PurchaseTicket::pending() const {
    return _requestId;
}

bool PurchaseTicket::definite(const ApiException& failure) {
    if (failure.isNetwork() || !failure.statusCode() || unreadableSuccess(failure))
        return false;
    const int status = *failure.statusCode();
    return status != 408 && status < 500;
}

bool PurchaseTicket::unreadableSuccess(const ApiException& failure) {
    return !failure.isNetwork() && failure.statusCode() && *failure.statusCode() >= 200 &&
           *failure.statusCode() < 300;
}

} // namespace route_page
} // namespace quelbor
