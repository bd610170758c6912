#pragma once
// The exit server choice: the texts that name the exit, the picker's content
// (automatic choice and every server with its ping quality), and the
// operation that stores a choice and tells the service.

#include "app/features/kestrivon/kestrivon_api.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <optional>

namespace quelbor {

class KestrivonSettingsNotifier;
class KestrivonStarter;
class KestrivonStatusSource;

// The exit picker's fixed texts (the panel's title, section, automatic card
// with its badge, line and three feature chips as {icon, text}, best-ping
// badge, footer and close tooltip); QML reads each as a property of the
// picker's `texts`. Said by the code (here and in the exit summaries): the
// automatic exit's name, the automatic choice's line while no exit is in use,
// a ping not measured yet and the two snacks of a choice.
struct ExitPickerTexts {
    Q_GADGET
    QML_VALUE_TYPE(exitPickerTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString section MEMBER section CONSTANT)
    Q_PROPERTY(QString autoTitle MEMBER autoTitle CONSTANT)
    Q_PROPERTY(QString autoBadge MEMBER autoBadge CONSTANT)
    Q_PROPERTY(QString autoLine MEMBER autoLine CONSTANT)
    Q_PROPERTY(QString best MEMBER best CONSTANT)
    Q_PROPERTY(QString footer MEMBER footer CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QVariantList features MEMBER features CONSTANT)
    Q_PROPERTY(QString automatic MEMBER automatic CONSTANT)
    Q_PROPERTY(QString autoPicks MEMBER autoPicks CONSTANT)
    Q_PROPERTY(QString measuring MEMBER measuring CONSTANT)
    Q_PROPERTY(QString chosen MEMBER chosen CONSTANT)
    Q_PROPERTY(QString storedForNextConnection MEMBER storedForNextConnection CONSTANT)
public:
    QString title;
    QString section;
    QString autoTitle;
    QString autoBadge;
    QString autoLine;
    QString best;
    QString footer;
    QString close;
    QVariantList features;
    QString automatic;
    QString autoPicks;
    QString measuring;
    QString chosen;
    QString storedForNextConnection;
    bool operator==(const ExitPickerTexts&) const = default;
};
const ExitPickerTexts& exitPickerTexts();

QString kestrivonExitName(const KestrivonStatus& status, const std::optional<QString>& chosen);
std::optional<KestrivonExit> kestrivonExitInUse(const KestrivonStatus& status,
                                                const std::optional<QString>& chosen);

namespace exit_picker {
// 4 up to 90 ms, 3 to 130, 2 to 200, 1 above.
int qualityLevel(std::int64_t pingMs);
// The palette slot of a level: "danger", "warning", "success" or "textMuted".
QString qualityColor(int level);
bool usesDialog(double windowWidth); // else a bottom sheet
int columns(double availableWidth);
// The flag asset for the 32 drawn countries, else empty (the code is shown).
QString flagAsset(const QString& countryCode);
// The embedded image of flagAsset ("qrc:" + its resource path), or empty.
QString flagSource(const QString& countryCode);
QString pingText(std::optional<std::int64_t> pingMs);
} // namespace exit_picker

struct ExitTile {
    QString id;
    QString country;
    QString datacenter; // with " · در دسترس نیست" when down
    QString countryCode;
    bool down = false;
    bool selected = false;
    bool best = false;
    bool tappable = false;
    int level = 0;
    QString ping; // Persian digits + " میلی‌ثانیه", or "در حال سنجش"
    bool operator==(const ExitTile&) const = default;
};

// What the picker shows for a status (none while loading or failed) and the chosen exit.
struct ExitPanel {
    QString title;
    QString subtitle; // "<n> سرور در <m> کشور"
    bool autoSelected = true;
    std::optional<KestrivonExit> automatic;
    QList<ExitTile> tiles;
    bool operator==(const ExitPanel&) const = default;
    static ExitPanel of(const std::optional<KestrivonStatus>& status, const std::optional<QString>& chosen);
};

// Stores the choice, then tells the service for the stored route device
// (nothing is sent without one) and reloads the shared route status, which
// now names the device's exit. The service's refusal reaches the caller.
QCoro::Task<> chooseKestrivonExit(KestrivonSettingsNotifier& settings, KestrivonStarter& starter,
                                  KestrivonApi& api, KestrivonStatusSource* status,
                                  std::optional<QString> exit);

// The outcome of a picker's result: nothing (same exit, or closed), or the snack.
struct ExitChoiceOutcome {
    bool changed = false;
    bool stored = false; // only locally: the service refused
    QString snack;
};
QCoro::Task<ExitChoiceOutcome> applyExitSelection(KestrivonSettingsNotifier& settings,
                                                  KestrivonStarter& starter, KestrivonApi& api,
                                                  KestrivonStatusSource* status,
                                                  std::optional<QString> selection);

} // namespace quelbor
