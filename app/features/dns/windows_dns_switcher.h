#pragma once
// Points the DNS servers of every active Windows adapter at the forwarder and
// puts the adapters' own servers back afterwards, through PowerShell, elevated
// through the consent prompt when the application is not an administrator.
// The adapters' servers are saved under "windows_dns_previous" before a change;
// the copy stays until a restore has succeeded, so a copy found at start-up
// means that the last run ended without restoring.

#include "app/platform/command_runner.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelbor {

// The part of the preferences store the switcher needs: one text value.
class DnsSettingsStore {
public:
    virtual ~DnsSettingsStore() = default;
    virtual std::optional<QString> getString(const QString& key) = 0;
    virtual QCoro::Task<> setString(const QString& key, const QString& value) = 0;
    virtual QCoro::Task<> remove(const QString& key) = 0;
};

enum class DnsSwitchOutcome { ok, notElevated, noAdapters, failed };

// One entry of Windows' DNS client settings (one adapter and address family).
struct AdapterDns {
    int interfaceIndex = 0;
    int addressFamily = 0; // 2 IPv4, 23 IPv6, 0 not known (copies of older versions)
    QStringList serverAddresses;
    bool operator==(const AdapterDns&) const = default;
};

class WindowsDnsSwitcher : public QObject {
    Q_OBJECT
public:
    static inline const QString savedCopyKey = QStringLiteral("windows_dns_previous");

    WindowsDnsSwitcher(CommandRunner& runner, DnsSettingsStore& prefs,
                       QString powershell = defaultPowershell(), QObject* parent = nullptr);

    // PowerShell of this Windows installation, by absolute path.
    static QString defaultPowershell();
    // PowerShell's arguments for `script` run elevated through the consent
    // prompt (CommandRunner::runElevated): the script writing UTF-8, encoded.
    static QStringList elevatedArguments(const QString& script);

    QCoro::Task<DnsSwitchOutcome> pointAt(QString address, bool withIpv6);
    // True when nothing was saved or the saved settings were put back.
    QCoro::Task<bool> restore();
    QCoro::Task<> restoreIfDirty();
    QCoro::Task<bool> isElevated();

    bool hasSavedCopy() { return _prefs.getString(savedCopyKey).has_value(); }
    bool restoring() const { return _restoring; }
    // Completes when no restore runs (at once when none does).
    QCoro::Task<> restoreSettled();

    const std::optional<QString>& lastError() const { return _lastError; }

    // The restore script for a saved copy; every index and server checked.
    static QString restoreScriptFor(const QString& saved);
    static QList<AdapterDns> parseAdapters(const QString& json, QString* error = nullptr);
    static QString savedCopyText(const QList<AdapterDns>& entries);
    // The loopback addresses our forwarder listens on: never the user's servers.
    static QStringList forwarderServers();
    static QList<AdapterDns> withoutForwarderServers(QList<AdapterDns> entries);
    // The saved copy with the entries of `current` that it lacks (without our
    // servers), or none when it lacks none or cannot be read.
    static std::optional<QString> copyWithMissing(const QString& saved, const QList<AdapterDns>& current);

signals:
    void restoreFinished();

private:
    struct PsResult {
        int exitCode = -1;
        QString stdoutText;
        QString stderrText;
    };

    QCoro::Task<PsResult> _run(QString script, bool elevated = false);
    QCoro::Task<QList<AdapterDns>> _current(bool* readFailed = nullptr);

    CommandRunner& _runner;
    DnsSettingsStore& _prefs;
    QString _powershell;
    std::optional<QString> _lastError;
    std::optional<bool> _elevated;
    bool _restoring = false;
};

} // namespace quelbor
