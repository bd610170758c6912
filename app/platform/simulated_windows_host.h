#pragma once
// This machine's stand-in for the Windows DNS client: a table of network
// adapters that answers the PowerShell scripts of the DNS switcher (reading the
// servers, pointing them, restoring them, clearing the cache, the administrator
// check, the elevated wrapper with its consent prompt). Only the exact scripts
// the application sends are understood; anything else fails like a PowerShell
// error, so a changed script shows up in the tests.
//
// With a file path the table lives in that file (read before and written after
// every script), so it survives the application and other processes can look.

#include "app/platform/command_runner.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <optional>

namespace quelbor {

struct SimulatedAdapter {
    int index = 0;
    QString alias;
    bool up = true;
    QStringList ipv4; // empty: automatic (DHCP)
    QStringList ipv6; // empty: automatic (router advertisements)
    bool operator==(const SimulatedAdapter&) const = default;
};

struct SimulatedHostTable {
    QList<SimulatedAdapter> adapters;
    bool elevated = false;     // the application runs as administrator
    bool acceptsPrompt = true; // the user says yes to the consent prompt
    // Scripts registered to run elevated at the next start of Windows or
    // logon, by name (a scheduled task); each removes itself when it has run.
    QMap<QString, QString> startupTasks;
    bool operator==(const SimulatedHostTable&) const = default;

    // Two active adapters (one with static IPv4 servers) and one that is down.
    static SimulatedHostTable demo();
};

class SimulatedWindowsHost : public CommandRunner {
public:
    explicit SimulatedWindowsHost(SimulatedHostTable table = SimulatedHostTable::demo(), QString file = {});

    // The path of PowerShell that callers pass as the program.
    static QString powershellPath();

    SimulatedHostTable table() const;
    void setTable(const SimulatedHostTable& table);
    const SimulatedAdapter* adapter(int index) const;

    // Knobs for failures.
    bool failReading = false;                          // Get-DnsClientServerAddress fails
    std::optional<int> failChangeAfter;                // the change script throws after this many adapters
    bool ignoreChanges = false;                        // the change script succeeds but nothing changes
    bool failRestore = false;                          // a restore script fails before changing anything
    std::chrono::milliseconds restoreDelay{0};         // a restore script takes this long
    std::chrono::milliseconds promptDelay{0};          // the user takes this long to answer the prompt
    std::deque<bool> promptAnswers;                    // the next prompts' answers; then acceptsPrompt
    std::optional<std::pair<int, QString>> portHolder; // pid and name holding port 53
    bool promptCannotShow = false;                     // the session ends: a consent prompt fails at once

    // Windows starts again (or the user logs on): the registered start-up
    // tasks run elevated, each once.
    QCoro::Task<> boot();

    int prompts() const { return _prompts; }                  // consent prompts shown
    const QStringList& scripts() const { return _scripts; }   // every script run, innermost
    const QStringList& rejected() const { return _rejected; } // lines it did not understand
    bool restoring() const { return _restoring > 0; }

    QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override;
    QCoro::Task<CommandResult> runElevated(QString program, QStringList arguments,
                                           std::chrono::milliseconds timeout) override;

    static SimulatedHostTable readFile(const QString& path);
    static void writeFile(const QString& path, const SimulatedHostTable& table);

private:
    QCoro::Task<CommandResult> runScript(QString script, bool elevated, bool interactive);
    CommandResult readServers() const;
    CommandResult pointServers(const QString& script, bool elevated);
    CommandResult restoreServers(const QString& script, bool elevated);
    void load();
    void save() const;

    SimulatedHostTable _table;
    QString _file;
    int _prompts = 0;
    int _restoring = 0;
    QStringList _scripts;
    QStringList _rejected;
};

} // namespace quelbor
