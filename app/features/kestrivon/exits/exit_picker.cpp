/*
 * Turns a status and the chosen exit into what the picker shows, and carries a new choice through
 * to the settings and the service. ExitPanel::of builds the panel from the texts and the small
 * functions in exit_picker, which map pings and country codes to levels, colours and flags.
 * applyExitSelection wraps chooseKestrivonExit and turns its result into the outcome to announce.
 * An empty choice means automatic throughout.
 */
#include "app/features/kestrivon/exits/exit_picker.h"

#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_control.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"
#include "app/ui_kit/glyph_painter.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace quelbor {

// The texts are built on the first call and shared from then on, so callers may keep the
// reference.
const ExitPickerTexts& exitPickerTexts() {
    const auto chip = [](const char* icon, const QString& text) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("text"), text}};
    };
    static const ExitPickerTexts texts{
        .title = QStringLiteral("انتخاب سرور"),
        .section = QStringLiteral("سرورها"),
        .autoTitle = QStringLiteral("انتخاب هوشمند کلبور"),
        .autoBadge = QStringLiteral("پیشنهادی"),
        .autoLine = QStringLiteral(
            "بهترین سرور را خودش انتخاب و در صورت قطعی عوض می‌کند."),
        .best = QStringLiteral("کمترین پینگ"),
        .footer = QStringLiteral(
            "بازی در جریان قطع نمی‌شود؛ اتصال‌های تازه از سرور جدید می‌روند."),
        .close = QStringLiteral("بستن"),
        .features = QVariantList{chip("speed", QStringLiteral("پینگ زنده")),
                                 chip("chart", QStringLiteral("سنجش افت")),
                                 chip("sync", QStringLiteral("جابه‌جایی خودکار"))},
        .automatic = QStringLiteral("خودکار"),
        .autoPicks = QStringLiteral("بهترین سرور را خودش انتخاب می‌کند"),
        .measuring = QStringLiteral("در حال سنجش"),
        .chosen = QStringLiteral(
            "سرور انتخاب شد. اتصال‌های تازه از همین سرور می‌روند."),
        .storedForNextConnection = QStringLiteral(
            "انتخاب ذخیره شد و با اتصال بعدی اعمال می‌شود."),
    };
    return texts;
}

QString kestrivonExitName(const KestrivonStatus& status, const std::optional<QString>& chosen) {
    if (!chosen) {
        const auto automatic = status.exitById(status.autoExit);
        return automatic ? QStringLiteral("خودکار · ") + automatic->label() : exitPickerTexts().automatic;
    }
    const auto exit = status.exitById(chosen);
    // A chosen exit that the status no longer lists is shown under the automatic label.
    return exit ? exit->label() : exitPickerTexts().automatic;
}

// Unlike the name above, this has no fallback: a chosen id missing from the status gives no exit,
// even if an automatic one is known.
std::optional<KestrivonExit> kestrivonExitInUse(const KestrivonStatus& status,
                                                const std::optional<QString>& chosen) {
    return status.exitById(chosen ? chosen : status.autoExit);
}

namespace exit_picker {

// The upper bounds are inclusive: 90 ms gives 4, 91 gives 3, 200 gives 2 and 201 gives 1.
int qualityLevel(std::int64_t pingMs) {
    return pingMs <= 90 ? 4 : pingMs <= 130 ? 3 : pingMs <= 200 ? 2 : 1;
}

QString qualityColor(int level) {
    switch (level) {
    case 1:
        return QStringLiteral("danger");
    case 2:
        return QStringLiteral("warning");
    case 3:
    case 4:
        return QStringLiteral("success");
    // Level 0, which the panel gives to exits that are down or not yet measured, ends here.
    default:
        return QStringLiteral("textMuted");
    }
}

bool usesDialog(double windowWidth) {
    return windowWidth >= 760;
}

int columns(double availableWidth) {
    return availableWidth >= 560 ? 2 : 1;
}

// The code may come in either case. One outside the set gives an empty string, which flagSource
// also takes as having no flag.
QString flagAsset(const QString& countryCode) {
    static const QSet<QString> drawn{"nl", "de", "us", "gb", "fr", "tr", "fi", "se", "at", "pl", "ch",
                                     "ca", "es", "it", "no", "dk", "ae", "ee", "lv", "lt", "cz", "ro",
                                     "bg", "hu", "ie", "be", "pt", "jp", "sg", "au", "ua", "az"};
    const QString code = countryCode.toLower();
    return drawn.contains(code) ? QStringLiteral("assets/flags/") + code + QStringLiteral(".svg") : QString();
}

QString flagSource(const QString& countryCode) {
    if (flagAsset(countryCode).isEmpty())
        return {};
    const QString path = kit::flagPath(countryCode);
    return path.isEmpty() ? QString() : QStringLiteral("qrc") + path;
}

QString pingText(std::optional<std::int64_t> pingMs) {
    if (!pingMs)
        return exitPickerTexts().measuring;
    return toPersianDigits(QString::number(*pingMs)) + QStringLiteral(" میلی‌ثانیه");
}

} // namespace exit_picker

ExitPanel ExitPanel::of(const std::optional<KestrivonStatus>& status, const std::optional<QString>& chosen) {
    ExitPanel p;
    p.title = exitPickerTexts().title;
    const QList<KestrivonExit> exits = status ? status->exits : QList<KestrivonExit>{};
    std::optional<std::int64_t> best;
    QSet<QString> countries;
    for (const auto& e : exits) {
        countries.insert(e.countryCode);
        // Exits that are down do not compete, so an old low ping cannot take the mark from one
        // that can be used.
        if (e.up != false && e.pingMs && (!best || *e.pingMs < *best))
            best = e.pingMs;
    }
    p.subtitle = toPersianDigits(QString::number(exits.size()) + QStringLiteral(" سرور در ") +
                                 QString::number(countries.size()) + QStringLiteral(" کشور"));
    p.autoSelected = !chosen;
    // Filled in even when an exit is chosen by hand, so the automatic entry can still name its
    // pick.
    p.automatic = status ? status->exitById(status->autoExit) : std::nullopt;
    for (const auto& e : exits) {
        ExitTile t;
        t.id = e.id;
        t.country = e.country;
        t.countryCode = e.countryCode;
        t.down = e.up == false;
        t.datacenter = e.datacenter + (t.down ? QStringLiteral(" · در دسترس نیست") : QString());
        t.selected = chosen && *chosen == e.id;
        // Compared by value, so two exits that share the lowest ping, say 40 ms, are both marked.
        t.best = !t.down && e.pingMs && best && *e.pingMs == *best;
        // An exit that is down cannot be picked, but one already selected stays tappable.
        t.tappable = !t.down || t.selected;
        t.level = (t.down || !e.pingMs) ? 0 : exit_picker::qualityLevel(*e.pingMs);
        t.ping = exit_picker::pingText(e.pingMs);
        p.tiles.push_back(t);
    }
    return p;
}

// The choice is stored locally first, so it survives a failing service call. Without a device id
// it ends there, with nothing sent and no reload. The references are used across the waits, so
// their objects must outlive the coroutine.
QCoro::Task<> chooseKestrivonExit(KestrivonSettingsNotifier& settings, KestrivonStarter& starter,
                                  KestrivonApi& api, KestrivonStatusSource* status,
                                  std::optional<QString> exit) {
    // status may be null, and the source may also be destroyed during the waits; the guarded
    // pointer covers both before the reload.
    QPointer<KestrivonStatusSource> shared(status);
    co_await settings.setExit(exit);
    if (const auto id = co_await starter.deviceId()) {
        co_await api.setExit(*id, exit);
        if (shared)
            shared->reload();
    }
}

QCoro::Task<ExitChoiceOutcome> applyExitSelection(KestrivonSettingsNotifier& settings,
                                                  KestrivonStarter& starter, KestrivonApi& api,
                                                  KestrivonStatusSource* status,
                                                  std::optional<QString> selection) {
    // Choosing the current exit again neither stores nor sends anything, and the empty outcome
    // leaves nothing to announce.
    if (selection == settings.state().exit)
        co_return ExitChoiceOutcome{};
    try {
        co_await chooseKestrivonExit(settings, starter, api, status, selection);
    } catch (const ApiException&) {
        // Relies on the local store coming before the service call: the choice is already kept and
        // only the sending failed. Other exceptions pass on to the caller.
        co_return ExitChoiceOutcome{true, true, exitPickerTexts().storedForNextConnection};
    }
    co_return ExitChoiceOutcome{true, false, exitPickerTexts().chosen};
}

} // namespace quelbor
