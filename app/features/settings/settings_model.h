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

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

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

// The settings screen's fixed texts; QML reads each as a property of
// `Settings.texts`.
struct SettingsTexts {
    Q_GADGET
    QML_VALUE_TYPE(settingsTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString display MEMBER display CONSTANT)
    Q_PROPERTY(QString themeSystem MEMBER themeSystem CONSTANT)
    Q_PROPERTY(QString themeDark MEMBER themeDark CONSTANT)
    Q_PROPERTY(QString themeLight MEMBER themeLight CONSTANT)
    Q_PROPERTY(QString connection MEMBER connection CONSTANT)
    Q_PROPERTY(QString connectOnLaunch MEMBER connectOnLaunch CONSTANT)
    Q_PROPERTY(QString connectOnLaunchNote MEMBER connectOnLaunchNote CONSTANT)
    Q_PROPERTY(QString windows MEMBER windows CONSTANT)
    Q_PROPERTY(QString windowsNote MEMBER windowsNote CONSTANT)
    Q_PROPERTY(QString closeToTray MEMBER closeToTray CONSTANT)
    Q_PROPERTY(QString closeToTrayNote MEMBER closeToTrayNote CONSTANT)
    Q_PROPERTY(QString startup MEMBER startup CONSTANT)
    Q_PROPERTY(QString startMinimised MEMBER startMinimised CONSTANT)
    Q_PROPERTY(QString startMinimisedNote MEMBER startMinimisedNote CONSTANT)
    Q_PROPERTY(QString discord MEMBER discord CONSTANT)
    Q_PROPERTY(QString discordNote MEMBER discordNote CONSTANT)
    Q_PROPERTY(QString presence MEMBER presence CONSTANT)
    Q_PROPERTY(QString presenceNote MEMBER presenceNote CONSTANT)
    Q_PROPERTY(QString presencePing MEMBER presencePing CONSTANT)
    Q_PROPERTY(QString presencePingNote MEMBER presencePingNote CONSTANT)
    Q_PROPERTY(QString notices MEMBER notices CONSTANT)
    Q_PROPERTY(QString notifyConnection MEMBER notifyConnection CONSTANT)
    Q_PROPERTY(QString notifyConnectionNote MEMBER notifyConnectionNote CONSTANT)
    Q_PROPERTY(QString notifyAccount MEMBER notifyAccount CONSTANT)
    Q_PROPERTY(QString notifyAccountNote MEMBER notifyAccountNote CONSTANT)
    Q_PROPERTY(QString diagnostics MEMBER diagnostics CONSTANT)
    Q_PROPERTY(QString diagnosticsNote MEMBER diagnosticsNote CONSTANT)
    Q_PROPERTY(QString crashTitle MEMBER crashTitle CONSTANT)
    Q_PROPERTY(QString crashClear MEMBER crashClear CONSTANT)
    Q_PROPERTY(QString copyReport MEMBER copyReport CONSTANT)
    Q_PROPERTY(QString about MEMBER about CONSTANT)
    Q_PROPERTY(QString licencesHide MEMBER licencesHide CONSTANT)
    Q_PROPERTY(QString licencesShow MEMBER licencesShow CONSTANT)
    Q_PROPERTY(QString factPhase MEMBER factPhase CONSTANT)
    Q_PROPERTY(QString factFault MEMBER factFault CONSTANT)
    Q_PROPERTY(QString factServer MEMBER factServer CONSTANT)
    Q_PROPERTY(QString factListening MEMBER factListening CONSTANT)
    Q_PROPERTY(QString factSystem MEMBER factSystem CONSTANT)
    Q_PROPERTY(QString systemWindows MEMBER systemWindows CONSTANT)
    Q_PROPERTY(QString factVersion MEMBER factVersion CONSTANT)
    Q_PROPERTY(QString factChannel MEMBER factChannel CONSTANT)
    Q_PROPERTY(QString startupNote MEMBER startupNote CONSTANT)
    Q_PROPERTY(QString startupRefused MEMBER startupRefused CONSTANT)
    Q_PROPERTY(QString reportCopied MEMBER reportCopied CONSTANT)
    Q_PROPERTY(QString versionPrefix MEMBER versionPrefix CONSTANT)
public:
    QString title;
    QString display;
    QString themeSystem;
    QString themeDark;
    QString themeLight;
    QString connection;
    QString connectOnLaunch;
    QString connectOnLaunchNote;
    QString windows;
    QString windowsNote;
    QString closeToTray;
    QString closeToTrayNote;
    QString startup;
    QString startMinimised;
    QString startMinimisedNote;
    QString discord;
    QString discordNote;
    QString presence;
    QString presenceNote;
    QString presencePing;
    QString presencePingNote;
    QString notices;
    QString notifyConnection;
    QString notifyConnectionNote;
    QString notifyAccount;
    QString notifyAccountNote;
    QString diagnostics;
    QString diagnosticsNote;
    QString crashTitle;
    QString crashClear;
    QString copyReport;
    QString about;
    QString licencesHide;
    QString licencesShow;
    // Said by the model (the diagnostics facts, the start-up note and failure,
    // the report snack).
    QString factPhase;
    QString factFault;
    QString factServer;
    QString factListening;
    QString factSystem;
    QString systemWindows;
    QString factVersion;
    QString factChannel;
    QString startupNote;
    QString startupRefused;
    QString reportCopied;
    QString versionPrefix;
};

class SettingsModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Settings)
    QML_SINGLETON
    Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
    Q_PROPERTY(QString advice READ advice NOTIFY changed)
    Q_PROPERTY(QString crashText READ crashText NOTIFY changed)
    Q_PROPERTY(bool startupBusy READ startupBusy NOTIFY changed)
    Q_PROPERTY(QString startupError READ startupError NOTIFY changed)
    // The switch's note, or the last start-up failure of this visit.
    Q_PROPERTY(QString startupSubtitle READ startupSubtitle NOTIFY changed)
    Q_PROPERTY(quelbor::SettingsTexts texts READ texts CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
public:
    static SettingsModel* create(QQmlEngine* engine, QJSEngine*);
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
    static const SettingsTexts& texts();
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
