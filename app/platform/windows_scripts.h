#pragma once
// The PowerShell scripts the application runs on Windows, in one place: the
// DNS switcher and the port-53 lookup send them, and the simulated Windows
// host (simulated_windows_host.h) recognises them from the same texts, so an
// edit of a script is an edit of both.
//
// A script that may run elevated first sets its module path to the system's
// own folders and imports every module it uses from there by full path: a
// module of the same name in the user's module path (Documents\…\Modules, a
// PSModulePath under HKCU) would otherwise run elevated. Only .NET and
// automatic variables are used before that ($PSHOME, the system folder from
// the API, never from the environment).

#include <QString>
#include <QStringList>

namespace quelbor::windows_scripts {

// The first line: the module path, the system's folders only.
QString modulePathLine();
// The import of one of the system's modules ("DnsClient") by its full path.
QString importLine(const QString& module);
// The module path, then the imports of `modules`, each line ending in "\n".
QString systemModules(const QStringList& modules);
// The system modules whose commands `script` uses, in a fixed order.
QStringList modulesUsedBy(const QString& script);
// systemModules(modulesUsedBy(script)) + script.
QString withSystemModules(const QString& script);

// "yes" or "no": whether this process runs as an administrator.
QString elevationCheck();
// The servers of every adapter (but loopback) as JSON.
QString readServers();
// Every active adapter pointed at `serverList` ("('127.0.0.1','::1')"), then
// `startupRestore` (a line, may be empty), then the cache cleared.
QString pointServers(const QString& serverList, const QString& startupRestore);
// Every active adapter back to automatic servers.
QString resetAllLine();
// The process listening on port 53 (TCP, else UDP) as {"pid": …, "name": …}.
QString portOwner();

} // namespace quelbor::windows_scripts
