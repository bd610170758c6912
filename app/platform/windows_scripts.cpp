#include "app/platform/windows_scripts.h"

#include <utility>

namespace quelbor::windows_scripts {

namespace {

// Each module with the commands of it that the scripts use.
const std::pair<const char*, QStringList> modules[] = {
    {"NetAdapter", {QStringLiteral("Get-NetAdapter")}},
    {"DnsClient",
     {QStringLiteral("Get-DnsClientServerAddress"), QStringLiteral("Set-DnsClientServerAddress"),
      QStringLiteral("Clear-DnsClientCache")}},
    {"NetTCPIP", {QStringLiteral("Get-NetTCPConnection"), QStringLiteral("Get-NetUDPEndpoint")}},
    {"ScheduledTasks",
     {QStringLiteral("Register-ScheduledTask"), QStringLiteral("Unregister-ScheduledTask"),
      QStringLiteral("New-ScheduledTaskTrigger"), QStringLiteral("New-ScheduledTaskAction")}},
};

const QString systemModuleFolder =
    QStringLiteral("[IO.Path]::Combine([Environment]::SystemDirectory, 'WindowsPowerShell\\v1.0\\Modules");

} // namespace

QString modulePathLine() {
    return QStringLiteral("$env:PSModulePath = [IO.Path]::Combine($PSHOME, 'Modules') + ';' + ") +
           systemModuleFolder + QStringLiteral("')");
}

QString importLine(const QString& module) {
    return QStringLiteral("Import-Module -Name (") + systemModuleFolder + QLatin1Char('\\') + module +
           QStringLiteral("'))");
}

QString systemModules(const QStringList& used) {
    QString out = modulePathLine() + QLatin1Char('\n');
    for (const QString& m : used)
        out += importLine(m) + QLatin1Char('\n');
    return out;
}

QStringList modulesUsedBy(const QString& script) {
    QStringList out;
    for (const auto& [module, commands] : modules)
        for (const QString& command : commands)
            if (script.contains(command, Qt::CaseInsensitive)) {
                out << QString::fromLatin1(module);
                break;
            }
    return out;
}

QString withSystemModules(const QString& script) {
    return systemModules(modulesUsedBy(script)) + script;
}

QString elevationCheck() {
    return QStringLiteral(
        "$id = [Security.Principal.WindowsIdentity]::GetCurrent()\n"
        "$me = New-Object Security.Principal.WindowsPrincipal($id)\n"
        "if ($me.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)) { 'yes' } else { 'no' }");
}

QString readServers() {
    return QStringLiteral("Get-DnsClientServerAddress -AddressFamily IPv4,IPv6 |\n"
                          "Where-Object { $_.InterfaceAlias -notmatch 'Loopback' } |\n"
                          "Select-Object InterfaceIndex, AddressFamily, ServerAddresses |\n"
                          "ConvertTo-Json -Compress -Depth 4");
}

QString pointServers(const QString& serverList, const QString& startupRestore) {
    return QStringList{
        QStringLiteral("$ErrorActionPreference = 'Stop'"),
        QStringLiteral("try {"),
        QStringLiteral("Get-NetAdapter | Where-Object { $_.Status -eq 'Up' } | ForEach-Object {"),
        QStringLiteral("Set-DnsClientServerAddress -InterfaceIndex $_.ifIndex -ServerAddresses ") +
            serverList,
        QStringLiteral("}"),
        startupRestore,
        QStringLiteral("Clear-DnsClientCache"),
        QStringLiteral("exit 0"),
        QStringLiteral("} catch {"),
        QStringLiteral("[Console]::Error.WriteLine($_.Exception.Message)"),
        QStringLiteral("exit 1"),
        QStringLiteral("}"),
    }
        .join(QLatin1Char('\n'));
}

QString resetAllLine() {
    return QStringLiteral(
        "Get-NetAdapter | Where-Object { $_.Status -eq 'Up' } | Set-DnsClientServerAddress -ResetServerAddresses "
        "-ErrorAction SilentlyContinue");
}

QString portOwner() {
    return QStringList{
        QStringLiteral("$ErrorActionPreference = 'SilentlyContinue'"),
        QStringLiteral("$owner = (Get-NetTCPConnection -LocalPort 53 -State Listen | Select-Object "
                       "-First 1).OwningProcess"),
        QStringLiteral("if (-not $owner) { $owner = (Get-NetUDPEndpoint -LocalPort 53 | Select-Object "
                       "-First 1).OwningProcess }"),
        QStringLiteral("if (-not $owner) { exit 0 }"),
        QStringLiteral("$p = Get-Process -Id $owner"),
        QStringLiteral("if (-not $p) { exit 0 }"),
        QStringLiteral("[Console]::Out.WriteLine((ConvertTo-Json -Compress @{ pid = $owner; name = "
                       "$p.ProcessName }))"),
    }
        .join(QLatin1Char('\n'));
}

} // namespace quelbor::windows_scripts
