/*
 * Switches the DNS servers of the Windows adapters to a local address through PowerShell scripts,
 * and puts the user's servers back later. pointAt reads the adapters, stores a copy of their
 * servers and the list of addresses it writes, runs the change, then reads the adapters again to
 * confirm it. restore turns that copy into a script and drops both stored values once it has
 * succeeded or nothing of ours is left on the adapters. The two preference keys are the state that
 * ties a change to its undoing, so they are written before the change script starts. The same
 * restore script is also registered as a scheduled task, which can undo a change without the
 * application.
 */
#include "app/features/dns/windows_dns_switcher.h"

#include "app/features/dns/dns_forwarder.h"
#include "app/platform/process_command_runner.h"
#include "app/platform/windows_scripts.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

// Reading scripts end quickly; a change waits for the consent prompt.
constexpr auto kReadLimit = 60s;
constexpr auto kPromptLimit = std::chrono::hours(24);

const QString kElevationCheck = windows_scripts::elevationCheck();
const QString kReadServers = windows_scripts::readServers();
const QString kResetAll = windows_scripts::resetAllLine();

// AddressFamily values as Windows numbers them (AF_INET and AF_INET6). In this code 0 stands for a
// family that is not known and matches either.
constexpr int kIpv4 = 2;
constexpr int kIpv6 = 23;

QString pointScript(const QString& serverList, const QString& startupRestore) {
    return windows_scripts::pointServers(serverList, startupRestore);
}

// A server address from outside (the saved copy), in canonical form, or nothing.
std::optional<QString> canonicalServer(const QJsonValue& value, int family) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    QHostAddress a;
    if (text.isEmpty() || !a.setAddress(text))
        return std::nullopt;
    const bool v4 = a.protocol() == QAbstractSocket::IPv4Protocol;
    if (!v4 && a.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    if ((family == kIpv4 && !v4) || (family == kIpv6 && v4))
        return std::nullopt;
    // Windows writes link-local servers with a numeric zone ("fe80::1%12").
    const QString scope = a.scopeId();
    if (!scope.isEmpty()) {
        // The zone ends up inside a quoted string of the restore script, so digits alone pass:
        // "fe80::1%12" is kept, "fe80::1%eth0" gives nothing.
        bool numeric = false;
        scope.toUInt(&numeric);
        if (!numeric)
            return std::nullopt;
    }
    // The parsed form, not the given text, so that one address has one spelling and plain string
    // comparison finds duplicates.
    return a.toString();
}

// JSON numbers arrive as doubles, so whole and in int range has to be checked here: 12 gives 12,
// while 0, -3, 1.5, 3000000000 and the string "12" give nothing.
std::optional<int> positiveIndex(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Written as !(d >= 1) rather than d < 1 so that NaN is refused too. The range test has to
    // come before the cast, which is undefined for a double that does not fit an int.
    if (!(d >= 1) || d > std::numeric_limits<int>::max() || std::floor(d) != d)
        return std::nullopt;
    return static_cast<int>(d);
}

QString quotedList(const QStringList& items) {
    QStringList quoted;
    for (const auto& s : items)
        quoted.push_back(QLatin1Char('\'') + s + QLatin1Char('\''));
    return quoted.join(QLatin1Char(','));
}

// Our servers as the checks compare them: canonical addresses only, so nothing
// from the preferences file reaches a script unchecked.
QStringList canonicalList(const QStringList& items) {
    // Order is kept; what does not parse, carries a zone or repeats an earlier address in another
    // spelling is left out silently. The result can be empty, and restoreScriptFor then writes its
    // steps without a condition.
    QStringList out;
    for (const auto& s : items) {
        QHostAddress a;
        if (a.setAddress(s.trimmed()) && !out.contains(a.toString()) && a.scopeId().isEmpty())
            out.push_back(a.toString());
    }
    return out;
}

// A value for the log. What is not a string is wrapped in an array, since a QJsonDocument holds
// only an array or an object at its top: 1.5 shows as [1.5]. Cut at 60 characters to keep a log
// line short.
QString shown(const QJsonValue& v) {
    QString s = v.isString() ? v.toString()
                             : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    if (s.size() > 60)
        s = s.left(60) + QStringLiteral("…");
    return s;
}

} // namespace

WindowsDnsSwitcher::WindowsDnsSwitcher(CommandRunner& runner, DnsSettingsStore& prefs, QString powershell,
                                       QObject* parent)
    : QObject(parent)
    , _runner(runner)
    , _prefs(prefs)
    , _powershell(std::move(powershell)) {}

QString WindowsDnsSwitcher::defaultPowershell() {
    // Off Windows the simulated host answers under the same path.
    return powerShellProgram();
}

QStringList WindowsDnsSwitcher::elevatedArguments(const QString& script) {
    // The script as UTF-16LE in base64: no quoting of a command line can break it.
    const QString inner = withUtf8Output(script);
    // size() counts UTF-16 units of two bytes each, hence the doubling: three ASCII letters become
    // 6 bytes and 8 base64 characters.
    const QByteArray utf16(reinterpret_cast<const char*>(inner.utf16()), inner.size() * 2);
    return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
            QStringLiteral("-EncodedCommand"), QString::fromLatin1(utf16.toBase64())};
}

// Runs one script and folds the ways it can fail into PsResult: an exit code of -1 means that
// PowerShell did not start or did not finish in time, so callers need only test for 0. The script
// is taken by value because the coroutine goes on using it after it has been suspended.
QCoro::Task<WindowsDnsSwitcher::PsResult> WindowsDnsSwitcher::_run(QString script, bool elevated) {
    // Every script, as any may run elevated (the application itself may).
    script = windows_scripts::withSystemModules(script);
    // The long limit goes with the request for elevation, also when the process is elevated
    // already and no prompt appears.
    std::chrono::milliseconds limit = kReadLimit;
    if (elevated)
        limit = kPromptLimit;
    CommandResult r;
    // isElevated calls back into _run, but with elevated false, so the check is not reached again
    // and the recursion ends there.
    if (elevated && !(co_await isElevated())) {
        // Through the consent prompt, as the route helper starts (elevated_start.h).
        const QStringList args = elevatedArguments(script);
        r = co_await _runner.runElevated(_powershell, args, limit);
    } else {
        const QStringList args = powerShellArguments(script);
        r = co_await _runner.run(_powershell, args, limit);
    }
    if (!r.started) {
        qDebug().noquote() << "windows dns: powershell failed: " + r.errorOutput;
        co_return PsResult{-1, QString(), r.errorOutput};
    }
    // Tested before the exit code is passed on, so that a script cut off by the limit counts as
    // failed whatever code the runner reports.
    if (r.timedOut)
        co_return PsResult{-1, r.output, QStringLiteral("powershell did not finish in time")};
    co_return PsResult{r.exitCode, r.output, r.errorOutput};
}

// Asks PowerShell once and remembers the answer for the life of the object. Output other than
// "yes", that of a failed run included, counts as not elevated, which sends changes through the
// consent prompt.
QCoro::Task<bool> WindowsDnsSwitcher::isElevated() {
    if (_elevated)
        co_return *_elevated;
    const PsResult r = co_await _run(kElevationCheck, false);
    const bool yes = r.stdoutText.trimmed() == QStringLiteral("yes");
    // Another call may have stored its answer while this one waited; the first stays, so that all
    // callers get the same.
    if (!_elevated)
        _elevated = yes;
    co_return *_elevated;
}

// On a JSON error the result is empty and *error is set; on success *error is left alone, so
// callers hand in an empty string and test it afterwards. error may be null.
QList<AdapterDns> WindowsDnsSwitcher::parseAdapters(const QString& json, QString* error) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    QList<AdapterDns> out;
    if (err.error != QJsonParseError::NoError) {
        if (error)
            *error = err.errorString();
        return out;
    }
    QJsonArray items;
    // PowerShell's ConvertTo-Json can write a single item as a bare object without the list around
    // it; it is taken as a list of one.
    if (doc.isObject())
        items.push_back(doc.object());
    else
        items = doc.array();
    for (const auto& v : items) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        AdapterDns a;
        const QJsonValue idx = o.value(QStringLiteral("InterfaceIndex"));
        // An index that cannot be used becomes 0 and the entry stays in the list. copyWithMissing
        // passes over such entries and restoreScriptFor drops them.
        a.interfaceIndex = positiveIndex(idx).value_or(0);
        const int family = o.value(QStringLiteral("AddressFamily")).toInt();
        a.addressFamily = (family == kIpv4 || family == kIpv6) ? family : 0;
        for (const auto& s : o.value(QStringLiteral("ServerAddresses")).toArray())
            if (s.isString() && !s.toString().isEmpty())
                a.serverAddresses.push_back(s.toString());
        out.push_back(a);
    }
    return out;
}

// The form parseAdapters reads back. An adapter without servers keeps its entry with an empty
// list, which restoreScriptFor later turns into a reset; a family of 0 is left out and comes back
// as 0.
QString WindowsDnsSwitcher::savedCopyText(const QList<AdapterDns>& entries) {
    QJsonArray arr;
    for (const auto& e : entries) {
        QJsonArray servers;
        for (const auto& s : e.serverAddresses)
            servers.push_back(s);
        QJsonObject o{{"InterfaceIndex", e.interfaceIndex}, {"ServerAddresses", servers}};
        if (e.addressFamily)
            o.insert(QStringLiteral("AddressFamily"), e.addressFamily);
        arr.push_back(o);
    }
    return QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
}

// What counts as ours when no list of written addresses is stored.
QStringList WindowsDnsSwitcher::forwarderServers() {
    const DnsForwarder::Options defaults;
    return defaults.candidates + QStringList{defaults.ipv6Address};
}

// The addresses by which a change of ours is recognised on an adapter, from the comma-separated
// list pointAt stores. A stored list wins even when nothing in it parses; the result is then
// empty, not the defaults.
QStringList WindowsDnsSwitcher::_ours() {
    if (const auto written = _prefs.getString(writtenKey))
        return canonicalList(written->split(QLatin1Char(','), Qt::SkipEmptyParts));
    return forwarderServers();
}

QList<AdapterDns> WindowsDnsSwitcher::withoutForwarderServers(QList<AdapterDns> entries,
                                                              const QStringList& ours) {
    // Compared in parsed form, so "0:0:0:0:0:0:0:1" matches "::1" in ours; text that is no address
    // stays. An adapter that listed only our servers remains with an empty list, so that a restore
    // resets it.
    for (auto& e : entries)
        e.serverAddresses.removeIf([&ours](const QString& s) {
            QHostAddress a;
            return a.setAddress(s.trimmed()) && ours.contains(a.toString());
        });
    return entries;
}

// The saved copy with entries added for adapters it does not cover yet, or nothing when it needs
// no change. Entries already saved are never updated from current: if 12 with family 2 is saved,
// only 12 with family 23 or another index can join.
std::optional<QString> WindowsDnsSwitcher::copyWithMissing(const QString& saved,
                                                           const QList<AdapterDns>& current,
                                                           const QStringList& ours) {
    const QJsonDocument doc = QJsonDocument::fromJson(saved.toUtf8());
    if (!doc.isArray())
        return std::nullopt; // unreadable: its restore resets every adapter anyway
    QString error;
    const QList<AdapterDns> kept = parseAdapters(saved, &error);
    if (!error.isEmpty())
        return std::nullopt;
    // A copy of an older version without the family covers both families.
    const auto covered = [&kept](const AdapterDns& e) {
        for (const auto& k : kept)
            if (k.interfaceIndex == e.interfaceIndex &&
                (k.addressFamily == 0 || e.addressFamily == 0 || k.addressFamily == e.addressFamily))
                return true;
        return false;
    };
    QList<AdapterDns> missing;
    // Our own addresses are taken out first; otherwise an adapter that already points at us would
    // have them saved as the user's servers.
    for (const auto& e : withoutForwarderServers(current, ours))
        if (e.interfaceIndex > 0 && !covered(e))
            missing.push_back(e);
    if (missing.isEmpty())
        return std::nullopt;
    // Appended to the array as it was read, not rebuilt from kept, so that the saved entries stay
    // as they are, including what parseAdapters skips or replaces by 0.
    QJsonArray entries = doc.array();
    for (const auto& e : QJsonDocument::fromJson(savedCopyText(missing).toUtf8()).array())
        entries.push_back(e);
    return QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
}

// An empty result can mean that no adapter was listed or that the read failed; readFailed tells
// the two apart, and a failure also leaves its reason in _lastError.
QCoro::Task<QList<AdapterDns>> WindowsDnsSwitcher::_current(bool* readFailed) {
    const PsResult r = co_await _run(kReadServers, false);
    if (readFailed)
        *readFailed = false;
    if (r.exitCode != 0) {
        _lastError = QStringLiteral("Get-DnsClientServerAddress: ") + r.stderrText.trimmed();
        if (readFailed)
            *readFailed = true;
        co_return {};
    }
    // No output with exit code 0 means no adapters. It has to be caught here because the JSON
    // parser reports empty text as an error.
    if (r.stdoutText.trimmed().isEmpty())
        co_return {};
    QString error;
    auto list = parseAdapters(r.stdoutText, &error);
    if (!error.isEmpty()) {
        _lastError = QStringLiteral("could not parse adapter list: ") + error;
        qDebug().noquote() << "windows dns: could not read current configuration: " + error;
        if (readFailed)
            *readFailed = true;
        co_return {};
    }
    co_return list;
}

QCoro::Task<DnsSwitchOutcome> WindowsDnsSwitcher::pointAt(QString address, bool withIpv6) {
    _lastError.reset();
    QHostAddress target;
    if (!target.setAddress(address) || target.protocol() != QAbstractSocket::IPv4Protocol) {
        _lastError = QStringLiteral("not an IPv4 address: ") + address;
        co_return DnsSwitchOutcome::failed;
    }
    // The canonical spelling, since the stored list and the check after the change compare this
    // text as it is.
    address = target.toString();
    const QString servers = withIpv6 ? QStringLiteral("('") + address + QStringLiteral("','::1')")
                                     : QStringLiteral("('") + address + QStringLiteral("')");

    // Nothing has been stored or changed up to here, so the early exits leave the earlier state as
    // it was.
    const QList<AdapterDns> before = co_await _current();
    if (before.isEmpty()) {
        qDebug().noquote() << "windows dns: no adapters found to reconfigure";
        co_return DnsSwitchOutcome::noAdapters;
    }
    // A copy still there holds the user's servers from before an earlier change
    // that was never undone; what the adapters show now may be ours. Without
    // one, nothing of ours is on the adapters: all they list is the user's.
    const bool keptEarlierCopy = hasSavedCopy();
    QStringList written{address};
    if (withIpv6)
        written.push_back(DnsForwarder::Options{}.ipv6Address);
    QString copy;
    if (!keptEarlierCopy) {
        copy = savedCopyText(before);
        // Stored before the script runs: if the application ends in between, restoreIfDirty finds
        // the copy at a later run.
        co_await _prefs.setString(savedCopyKey, copy);
    } else {
        // Has to be read before writtenKey is overwritten below, as _ours() takes its answer from
        // that key.
        const QStringList earlier = _ours();
        copy = *_prefs.getString(savedCopyKey);
        if (const auto widened = copyWithMissing(copy, before, earlier)) {
            // An adapter that came since is pointed too: its servers join the copy.
            copy = *widened;
            co_await _prefs.setString(savedCopyKey, copy);
        }
        for (const auto& s : earlier)
            if (!written.contains(s))
                written.push_back(s);
    }
    co_await _prefs.setString(writtenKey, written.join(QLatin1Char(',')));

    // The task carries its own copy of the servers inside its command, so it is built anew on each
    // change, after the copy has been widened. It is handed over with the change itself, so that
    // one prompt serves both.
    const QString startup = startupRestoreLine(_powershell, restoreScriptFor(copy, written));
    const PsResult r = co_await _run(pointScript(servers, startup), true);
    if (r.exitCode != 0) {
        const QString err = r.stderrText.trimmed();
        _lastError = err.isEmpty()
                         ? QStringLiteral("Set-DnsClientServerAddress exited ") + QString::number(r.exitCode)
                         : err;
        if (r.exitCode == 1223) {
            // The prompt was refused: nothing was changed.
            if (!keptEarlierCopy) {
                // Only the keys this call created go; an earlier copy still holds servers that
                // have not been put back.
                co_await _prefs.remove(savedCopyKey);
                co_await _prefs.remove(writtenKey);
            }
            co_return DnsSwitchOutcome::notElevated;
        }
        // Adapters before the failing one may point at us: the copy stays for
        // the restore that follows.
        co_return DnsSwitchOutcome::failed;
    }

    bool readFailed = false;
    const QList<AdapterDns> after = co_await _current(&readFailed);
    if (readFailed) {
        // The change took but cannot be confirmed: keep the copy so it can be undone.
        _lastError =
            QStringLiteral("could not re-read adapters after the change — ") + _lastError.value_or(QString());
        co_return DnsSwitchOutcome::failed;
    }
    // One adapter that lists the address is enough for success.
    for (const auto& e : after)
        if (e.serverAddresses.contains(address))
            co_return DnsSwitchOutcome::ok;
    if (!keptEarlierCopy) {
        co_await _prefs.remove(savedCopyKey);
        co_await _prefs.remove(writtenKey);
    }
    _lastError = QStringLiteral("adapters still do not resolve through ") + address +
                 QStringLiteral(" after the change");
    co_return DnsSwitchOutcome::failed;
}

// Builds the line that registers restoreScript as a task for system start and log-on. -Force
// replaces a task of the same name, so only the latest restore script stays registered.
QString WindowsDnsSwitcher::startupRestoreLine(const QString& powershell, const QString& restoreScript) {
    // Run as SYSTEM: its modules from the system's folder too.
    const QString inner = windows_scripts::withSystemModules(restoreScript);
    const QByteArray utf16(reinterpret_cast<const char*>(inner.utf16()), inner.size() * 2);
    QString path = powershell;
    // Inside a single-quoted PowerShell string a quote is written twice: C:\it's becomes C:\it''s.
    // The script needs no such step, as base64 contains no quote.
    path.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("Register-ScheduledTask -TaskName '") + startupTaskName +
           QStringLiteral(
               "' -User 'SYSTEM' -RunLevel Highest -Force "
               "-Trigger @((New-ScheduledTaskTrigger -AtStartup),(New-ScheduledTaskTrigger -AtLogOn)) "
               "-Action (New-ScheduledTaskAction -Execute '") +
           path + QStringLiteral("' -Argument '-NoProfile -NonInteractive -EncodedCommand ") +
           QString::fromLatin1(utf16.toBase64()) + QStringLiteral("') | Out-Null");
}

// Builds the restore as text and runs nothing; pointAt puts it into the start-up task and restore
// runs it directly. A copy that cannot be read gives a reset of all adapters in place of the steps
// per adapter.
QString WindowsDnsSwitcher::restoreScriptFor(const QString& saved, const QStringList& oursGiven) {
    const QStringList ours = canonicalList(oursGiven);
    QStringList lines;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(saved.toUtf8(), &err);
    // Non-empty means the copy as a whole is given up; a single entry that is not an object is
    // enough for that.
    QString unreadable;
    if (err.error != QJsonParseError::NoError)
        unreadable = err.errorString();
    else if (!doc.isArray())
        unreadable = QStringLiteral("not a list");
    else
        for (const auto& v : doc.array())
            if (!v.isObject())
                unreadable = QStringLiteral("an entry is not an object");

    if (unreadable.isEmpty()) {
        // Grouped per adapter: a reset clears both families, so it comes first
        // and the static servers of the other family are set after it.
        struct Plan {
            bool reset = false;
            QStringList servers;
        };
        // A list rather than a map keeps the adapters in the order of the copy. planFor's
        // reference points into it and is valid only until the next adapter is added, so it is
        // fetched anew for each entry.
        std::vector<std::pair<int, Plan>> plans;
        auto planFor = [&plans](int index) -> Plan& {
            for (auto& p : plans)
                if (p.first == index)
                    return p.second;
            plans.push_back({index, Plan{}});
            return plans.back().second;
        };
        int kept = 0;
        for (const auto& v : doc.array()) {
            const QJsonObject o = v.toObject();
            const auto index = positiveIndex(o.value(QStringLiteral("InterfaceIndex")));
            if (!index) {
                qDebug().noquote()
                    << "windows dns: saved entry dropped, interface index is not a positive integer: " +
                           shown(o.value(QStringLiteral("InterfaceIndex")));
                continue;
            }
            const int fam = o.value(QStringLiteral("AddressFamily")).toInt();
            const int family = (fam == kIpv4 || fam == kIpv6) ? fam : 0;
            QStringList servers;
            for (const auto& s : o.value(QStringLiteral("ServerAddresses")).toArray()) {
                // Empty strings are no servers and are passed over without a log line.
                if (s.isString() && s.toString().isEmpty())
                    continue;
                if (auto c = canonicalServer(s, family)) {
                    if (!servers.contains(*c))
                        servers.push_back(*c);
                } else {
                    qDebug().noquote()
                        << "windows dns: saved server dropped, not a server address: " + shown(s);
                }
            }
            Plan& plan = planFor(*index);
            if (servers.isEmpty())
                plan.reset = true;
            for (const auto& s : servers)
                if (!plan.servers.contains(s))
                    plan.servers.push_back(s);
            ++kept;
        }
        // An empty list is a readable copy that asks for no adapter steps; a list whose entries
        // all lack a valid index is not, and falls back to the full reset.
        if (kept == 0 && !doc.array().isEmpty())
            unreadable = QStringLiteral("no usable entry");
        for (const auto& [index, plan] : plans) {
            const QString head =
                QStringLiteral("Set-DnsClientServerAddress -InterfaceIndex ") + QString::number(index);
            QStringList steps;
            if (plan.reset)
                steps.push_back(head +
                                QStringLiteral(" -ResetServerAddresses -ErrorAction SilentlyContinue"));
            if (!plan.servers.isEmpty())
                steps.push_back(head + QStringLiteral(" -ServerAddresses (") + quotedList(plan.servers) +
                                QStringLiteral(") -ErrorAction SilentlyContinue"));
            // With no address to look for, the condition could never hold, so the steps are
            // written without it.
            if (ours.isEmpty()) {
                lines += steps;
                continue;
            }
            // Only while the adapter still lists what we wrote.
            lines.push_back(
                QStringLiteral("if (@(Get-DnsClientServerAddress -InterfaceIndex ") + QString::number(index) +
                QStringLiteral(" -ErrorAction SilentlyContinue).ServerAddresses | Where-Object { @(") +
                quotedList(ours) + QStringLiteral(") -contains $_ }) { ") + steps.join(QStringLiteral("; ")) +
                QStringLiteral(" }"));
        }
    }
    if (!unreadable.isEmpty()) {
        qDebug().noquote() << "windows dns: saved configuration unreadable: " + unreadable;
        lines = {kResetAll};
    }
    // The script removes its own task, whether the task or the application ran it, so that a
    // finished restore is not repeated at the next start. The task may be gone already, hence
    // SilentlyContinue.
    lines.push_back(QStringLiteral("Unregister-ScheduledTask -TaskName '") + startupTaskName +
                    QStringLiteral("' -Confirm:$false -ErrorAction SilentlyContinue"));
    lines.push_back(QStringLiteral("Clear-DnsClientCache"));
    return lines.join(QLatin1Char('\n'));
}

// Ends a restore on every way out, a thrown preferences write included.
class RestoreMark {
public:
    // ended must hold a callable that does not throw: the destructor calls it unconditionally, and
    // an exception leaving a destructor ends the program.
    explicit RestoreMark(std::function<void()> ended)
        : _ended(std::move(ended)) {}
    ~RestoreMark() { _ended(); }
    // A copy would report the end of the same restore a second time.
    RestoreMark(const RestoreMark&) = delete;
    RestoreMark& operator=(const RestoreMark&) = delete;

private:
    std::function<void()> _ended;
};

void WindowsDnsSwitcher::_restoreEnded() {
    // Lowered before the waiters are woken, as restoreSettled tests it again on resuming. The
    // waiters are moved out of the member, so one that has to wait again joins a fresh list.
    _restoring = false;
    // Waiters resume from the event loop, each once, not inside the frame that ends.
    QTimer::singleShot(0, this, [waiters = std::exchange(_restoreWaiters, {})] {
        for (const auto& w : waiters)
            w.complete(true);
    });
    emit restoreFinished();
}

// True when the saved servers are back, or when there is nothing to put back. On failure the copy
// stays, so a later call can try again.
QCoro::Task<bool> WindowsDnsSwitcher::restore() {
    // The object may be destroyed while a script or another restore is waited for; self is null
    // then, and the coroutine leaves without touching a member.
    QPointer<WindowsDnsSwitcher> self(this);
    // One restore at a time: a second caller waits here, and usually finds the copy gone
    // afterwards and returns true without a script.
    co_await restoreSettled();
    if (!self)
        co_return false;
    const auto saved = _prefs.getString(savedCopyKey);
    if (!saved)
        co_return true;
    _restoring = true;
    _restoreDeclined = false;
    // Created only once _restoring is set, so the exits above neither clear the flag nor emit
    // restoreFinished.
    RestoreMark mark([self] {
        if (self)
            self->_restoreEnded();
    });
    const QStringList ours = _ours();
    // Nothing of ours left on the adapters (the start-up restore ran, or
    // someone else has set them since): the copy is done with, no prompt.
    bool readFailed = false;
    const QList<AdapterDns> now = co_await _current(&readFailed);
    if (!self)
        co_return false;
    // A failed read proves nothing about the adapters, so the restore goes ahead as if our servers
    // were still there.
    bool stillOurs = readFailed;
    for (const auto& e : now)
        for (const auto& s : e.serverAddresses) {
            QHostAddress a;
            if (a.setAddress(s.trimmed()) && ours.contains(a.toString()))
                stillOurs = true;
        }
    bool ok = true;
    if (stillOurs) {
        const PsResult r = co_await _run(restoreScriptFor(*saved, ours), true);
        if (!self)
            co_return false;
        ok = r.exitCode == 0;
        if (!ok) {
            const QString err = r.stderrText.trimmed();
            // 1223 is the Windows code for a cancelled operation; it tells a refused prompt from a
            // script that failed.
            _restoreDeclined = r.exitCode == 1223;
            _lastError =
                err.isEmpty() ? QStringLiteral("restore exited ") + QString::number(r.exitCode) : err;
            qDebug().noquote() << "windows dns: restore failed (" + *_lastError +
                                      "); the saved configuration is kept";
        }
    }
    // A copy written meanwhile by a new change is not ours to drop.
    if (ok && _prefs.getString(savedCopyKey) == saved) {
        co_await _prefs.remove(savedCopyKey);
        co_await _prefs.remove(writtenKey);
    }
    co_return ok;
}

// Without a copy this returns before a script is started. The result of the restore is not passed
// on; a failed one leaves its reason in _lastError and the copy in place.
QCoro::Task<> WindowsDnsSwitcher::restoreIfDirty() {
    if (!_prefs.getString(savedCopyKey))
        co_return;
    qDebug().noquote() << "windows dns: found a configuration left over from a previous run";
    co_await restore();
}

QCoro::Task<> WindowsDnsSwitcher::restoreSettled() {
    QPointer<WindowsDnsSwitcher> self(this);
    // A loop, because another waiter may resume first and begin a restore of its own. It also ends
    // when the object is gone, so callers have to check for that themselves.
    while (self && _restoring) {
        AsyncCompletion<bool> ended;
        _restoreWaiters.push_back(ended);
        co_await ended;
    }
}

} // namespace quelbor
