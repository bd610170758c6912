#pragma once
// Points the DNS servers of every active Windows adapter at the forwarder and
// puts the adapters' own servers back afterwards, through PowerShell, elevated
// through the consent prompt when the application is not an administrator.
// The adapters' servers are saved under "windows_dns_previous" before a change;
// the copy stays until a restore has succeeded, so a copy found at start-up
// means that the last run ended without restoring. What the change wrote is
// kept under "windows_dns_written": our servers are known by it, never by
// address alone (a resolver of the user's own may listen on the loopback).
//
// The change also registers a start-up restore (a scheduled task that runs
// elevated at the next start of Windows or logon and removes itself), for the
// end of a session that leaves no time for a consent prompt. Every restore
// puts an adapter back only while it still lists what we wrote, so a later
// change of someone else's (a VPN, a new network) is left alone.

#include "app/core/async_completion.h"
#include "app/platform/command_runner.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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
    static inline const QString writtenKey = QStringLiteral("windows_dns_written");
    static inline const QString startupTaskName = QStringLiteral("QuelborDnsRestore");

    WindowsDnsSwitcher(CommandRunner& runner, DnsSettingsStore& prefs,
                       QString powershell = defaultPowershell(), QObject* parent = nullptr);

    // PowerShell of this Windows installation, by absolute path.
    static QString defaultPowershell();
    // PowerShell's arguments for `script` run elevated through the consent
    // prompt (CommandRunner::runElevated): the script writing UTF-8, encoded.
    static QStringList elevatedArguments(const QString& script);

    QCoro::Task<DnsSwitchOutcome> pointAt(QString address, bool withIpv6);
    // True when nothing was saved or the saved settings were put back. A
    // preferences write that fails is thrown once the restore has ended.
    QCoro::Task<bool> restore();
    QCoro::Task<> restoreIfDirty();
    QCoro::Task<bool> isElevated();

    bool hasSavedCopy() { return _prefs.getString(savedCopyKey).has_value(); }
    bool restoring() const { return _restoring; }
    // Completes when no restore runs (at once when none does).
    QCoro::Task<> restoreSettled();

    const std::optional<QString>& lastError() const { return _lastError; }
    // Why the last restore did not happen: the consent prompt was declined.
    bool restoreDeclined() const { return _restoreDeclined; }

    // The restore script for a saved copy; every index and server checked. An
    // adapter is put back only while it lists one of `ours` (what we wrote);
    // the script ends by removing the start-up restore.
    static QString restoreScriptFor(const QString& saved, const QStringList& ours = forwarderServers());
    // The line of the change that registers `restoreScript` as the start-up restore.
    static QString startupRestoreLine(const QString& powershell, const QString& restoreScript);
    static QList<AdapterDns> parseAdapters(const QString& json, QString* error = nullptr);
    static QString savedCopyText(const QList<AdapterDns>& entries);
    // Every loopback address our forwarder may listen on: what a copy of an
    // older version, which did not keep what it wrote, counts as ours.
    static QStringList forwarderServers();
    static QList<AdapterDns> withoutForwarderServers(QList<AdapterDns> entries,
                                                     const QStringList& ours = forwarderServers());
    // The saved copy with the entries of `current` that it lacks (without our
    // servers), or none when it lacks none or cannot be read.
    static std::optional<QString> copyWithMissing(const QString& saved, const QList<AdapterDns>& current,
                                                  const QStringList& ours = forwarderServers());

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
    // What the change wrote (for a copy without that note: every forwarder address).
    QStringList _ours();
    void _restoreEnded();

    CommandRunner& _runner;
    DnsSettingsStore& _prefs;
    QString _powershell;
    std::optional<QString> _lastError;
    std::optional<bool> _elevated;
    bool _restoring = false;
    bool _restoreDeclined = false;
    std::vector<AsyncCompletion<bool>> _restoreWaiters; // told from the event loop when a restore ends
};

} // namespace quelbor
