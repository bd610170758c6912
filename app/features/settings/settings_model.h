#pragma once
// The settings screen's logic: the diagnostics facts and report, the crash
// note, and the start-with-the-session switch with its busy state.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

class DnsEngine;
class PreferencesController;
class CrashLog;

struct DiagnosticInputs {
    EngineState state;
    QString osVersion;
    QString version;
    QString channel;
    std::optional<QString> listening;
    std::optional<QString> detail;
    std::optional<QString> crash;
    // Values that must never leave the machine in a report (tokens, the DoH
    // address, keys); each is cut out wherever it appears.
    QStringList secrets;
};

// The plain-text report for support, one line per entry.
QString diagnosticReport(const DiagnosticInputs& inputs);
// Cuts the known secrets, the paths of web addresses and long key-like runs.
QString withoutSecrets(QString text, const QStringList& secrets);

QString phaseLabel(ConnectionPhase phase);
QString faultLabel(EngineFault fault);

struct StartupSwitch {
    std::function<bool()> isEnabled;
    std::function<QCoro::Task<bool>(bool)> setEnabled;
};

class SettingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
    Q_PROPERTY(QString advice READ advice NOTIFY changed)
    Q_PROPERTY(QString crashText READ crashText NOTIFY changed)
    Q_PROPERTY(bool startupBusy READ startupBusy NOTIFY changed)
    Q_PROPERTY(QString startupError READ startupError NOTIFY changed)
    // The switch's note, or the last start-up failure of this visit.
    Q_PROPERTY(QString startupSubtitle READ startupSubtitle NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
public:
    struct Deps {
        std::shared_ptr<DnsEngine> engine;
        std::shared_ptr<PreferencesController> preferences;
        std::shared_ptr<CrashLog> crashLog;
        StartupSwitch startup;
        QString version;
        QString channel;
        std::function<QCoro::Task<QStringList>()> secrets;
        std::function<void(const QString&)> copy;
    };
    explicit SettingsModel(Deps deps, QObject* parent = nullptr);

    QVariantList facts() const;
    QString advice() const;
    QString crashText() const { return _crash.value_or(QString()); }
    bool startupBusy() const { return _startupBusy; }
    QString startupError() const { return _startupError; }
    QString startupSubtitle() const;
    // The screen's fixed texts, by name.
    static QVariantMap texts();
    QString version() const { return _deps.version; }
    QString versionText() const;

    QString report(const QStringList& secrets) const;
    // Copies the report with every known secret cut out.
    Q_INVOKABLE void copyReport();
    QCoro::Task<> copyReportTask();
    Q_INVOKABLE void clearCrash();
    // One preference by its name ("closeToTray", "themeMode", ...).
    Q_INVOKABLE void setPreference(const QString& name, const QVariant& value);
    // The session entry is the truth; the preference follows it.
    Q_INVOKABLE void reconcileStartup();
    Q_INVOKABLE void setStartup(bool on);
    QCoro::Task<> setStartupTask(bool on);

signals:
    void changed();
    // The report is on the clipboard: `snack` says so.
    void reportCopied(const QString& snack);

private:
    Deps _deps;
    std::optional<QString> _crash;
    bool _startupBusy = false;
    quint64 _visit = 0;
    QString _startupError;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
    ~SettingsModel() override { *_alive = false; }
};

extern const Provider<SettingsModel> settingsModelProvider;

} // namespace quelbor
