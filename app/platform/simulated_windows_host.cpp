#include "app/platform/simulated_windows_host.h"

#include "app/platform/process_command_runner.h"
#include "app/platform/windows_scripts.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace quelbor {
namespace {

// The scripts as the application writes them (windows_scripts.h).
const QString kElevationCheck = windows_scripts::elevationCheck();
const QString kReadServers = windows_scripts::readServers();
const QString kPortHolder = windows_scripts::portOwner();

// Every script PowerShell gets starts with this line.
const QString kUtf8Line = powerShellUtf8Line() + QLatin1Char('\n');

// The change script around its server list and its start-up restore line.
const QString kPointScript = windows_scripts::pointServers(QStringLiteral("\x01"), QStringLiteral("\x02"));
const QString kPointHead = kPointScript.left(kPointScript.indexOf(QLatin1Char('\x01')));
const QString kLoopEnd = kPointScript.mid(kPointScript.indexOf(QLatin1Char('\x01')) + 1,
                                          kPointScript.indexOf(QLatin1Char('\x02')) -
                                              kPointScript.indexOf(QLatin1Char('\x01')) - 1);
const QString kPointTail = kPointScript.mid(kPointScript.indexOf(QLatin1Char('\x02')) + 2);

const QString kResetAllLine = windows_scripts::resetAllLine();

// The script without its module lines when it begins with the system's
// module path and imports from the system's folder every module whose
// commands it uses; none otherwise.
std::optional<QString> withoutSystemModules(const QString& script) {
    const QString path = windows_scripts::modulePathLine() + QLatin1Char('\n');
    if (!script.startsWith(path))
        return std::nullopt;
    QString rest = script.mid(path.size());
    for (const QString& m : windows_scripts::modulesUsedBy(rest)) {
        const QString line = windows_scripts::importLine(m) + QLatin1Char('\n');
        if (!rest.startsWith(line))
            return std::nullopt; // a command used without its module's import first
        rest = rest.mid(line.size());
    }
    return rest;
}

const QRegularExpression
    kSetLine(QStringLiteral("^Set-DnsClientServerAddress -InterfaceIndex ([1-9][0-9]{0,9}) -ServerAddresses "
                            "\\(('[^']+'(?:,'[^']+')*)\\) "
                            "-ErrorAction SilentlyContinue$"));
// The start-up restore the change registers, and its removal.
const QRegularExpression kRegisterLine(QStringLiteral(
    "^Register-ScheduledTask -TaskName '([A-Za-z]+)' -User 'SYSTEM' -RunLevel Highest -Force "
    "-Trigger @\\(\\(New-ScheduledTaskTrigger -AtStartup\\),\\(New-ScheduledTaskTrigger -AtLogOn\\)\\) "
    "-Action \\(New-ScheduledTaskAction -Execute '([^']+)' "
    "-Argument '-NoProfile -NonInteractive -EncodedCommand ([A-Za-z0-9+/=]+)'\\) \\| Out-Null$"));
const QRegularExpression kUnregisterLine(QStringLiteral(
    "^Unregister-ScheduledTask -TaskName '([A-Za-z]+)' -Confirm:\\$false -ErrorAction SilentlyContinue$"));

// A restore step that runs only while the adapter lists one of the given servers.
const QRegularExpression kIfListsLine(QStringLiteral(
    "^if \\(@\\(Get-DnsClientServerAddress -InterfaceIndex ([1-9][0-9]{0,9}) -ErrorAction SilentlyContinue\\)"
    "\\.ServerAddresses \\| Where-Object \\{ @\\(('[^']+'(?:,'[^']+')*)\\) -contains \\$_ \\}\\) \\{ (.+) \\}$"));

// Text that PowerShell's -EncodedCommand takes (UTF-16LE in base64), or none.
std::optional<QString> decodeCommand(const QString& b64) {
    const QByteArray bytes = QByteArray::fromBase64(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (bytes.isEmpty() || bytes.size() % 2 != 0 || bytes.toBase64() != b64.toLatin1())
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

const QRegularExpression kResetLine(
    QStringLiteral("^Set-DnsClientServerAddress -InterfaceIndex ([1-9][0-9]{0,9}) -ResetServerAddresses "
                   "-ErrorAction SilentlyContinue$"));

CommandResult done(int code, QString out = {}, QString err = {}) {
    CommandResult r;
    r.started = true;
    r.exitCode = code;
    r.output = std::move(out);
    r.errorOutput = std::move(err);
    return r;
}

// What a program the host does not have gives: it never started.
CommandResult noSuchProgram(const QString& program) {
    CommandResult r;
    r.errorOutput = QStringLiteral("simulated host: no such program ") + program;
    return r;
}

// `-NoProfile -NonInteractive <mode> <script>`, as the switchers call PowerShell.
bool isPowershellCall(const QStringList& arguments, const QString& mode) {
    return arguments.size() == 4 && arguments[0] == QStringLiteral("-NoProfile") &&
           arguments[1] == QStringLiteral("-NonInteractive") && arguments[2] == mode;
}

// "'a','b'" -> addresses; empty when any item is not a plain IP address.
std::optional<QList<QHostAddress>> parseServerList(const QString& quoted) {
    QList<QHostAddress> out;
    for (QString item : quoted.split(QLatin1Char(','))) {
        if (item.size() < 3 || !item.startsWith(QLatin1Char('\'')) || !item.endsWith(QLatin1Char('\'')))
            return std::nullopt;
        item = item.mid(1, item.size() - 2);
        QHostAddress a;
        if (!a.setAddress(item) || a.toString() != item)
            return std::nullopt;
        out.push_back(a);
    }
    return out;
}

// Set-DnsClientServerAddress -ServerAddresses replaces the families it is given.
void applyServers(SimulatedAdapter& a, const QList<QHostAddress>& servers) {
    QStringList v4, v6;
    for (const auto& s : servers)
        (s.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6).push_back(s.toString());
    if (!v4.isEmpty())
        a.ipv4 = v4;
    if (!v6.isEmpty())
        a.ipv6 = v6;
}

QJsonArray toArray(const QStringList& l) {
    QJsonArray a;
    for (const auto& s : l)
        a.push_back(s);
    return a;
}

QStringList fromArray(const QJsonValue& v) {
    QStringList out;
    for (const auto& x : v.toArray())
        out.push_back(x.toString());
    return out;
}

} // namespace

SimulatedHostTable SimulatedHostTable::demo() {
    SimulatedHostTable t;
    t.adapters = {
        {.index = 12, .alias = QStringLiteral("Wi-Fi"), .up = true, .ipv4 = {}, .ipv6 = {}},
        {.index = 7,
         .alias = QStringLiteral("Ethernet"),
         .up = true,
         .ipv4 = {QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8")},
         .ipv6 = {}},
        {.index = 19, .alias = QStringLiteral("Ethernet 2"), .up = false, .ipv4 = {}, .ipv6 = {}},
    };
    return t;
}

SimulatedWindowsHost::SimulatedWindowsHost(SimulatedHostTable table, QString file)
    : _table(std::move(table))
    , _file(std::move(file)) {
    if (!_file.isEmpty()) {
        if (QFile::exists(_file))
            load();
        else
            save();
    }
}

QString SimulatedWindowsHost::powershellPath() {
    return QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

SimulatedHostTable SimulatedWindowsHost::table() const {
    const_cast<SimulatedWindowsHost*>(this)->load();
    return _table;
}

void SimulatedWindowsHost::setTable(const SimulatedHostTable& table) {
    _table = table;
    save();
}

const SimulatedAdapter* SimulatedWindowsHost::adapter(int index) const {
    const_cast<SimulatedWindowsHost*>(this)->load();
    for (const auto& a : _table.adapters)
        if (a.index == index)
            return &a;
    return nullptr;
}

SimulatedHostTable SimulatedWindowsHost::readFile(const QString& path) {
    SimulatedHostTable t;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return t;
    const auto o = QJsonDocument::fromJson(f.readAll()).object();
    t.elevated = o.value(QStringLiteral("elevated")).toBool();
    t.acceptsPrompt = o.value(QStringLiteral("accepts_prompt")).toBool(true);
    const QJsonObject tasks = o.value(QStringLiteral("startup_tasks")).toObject();
    for (auto it = tasks.begin(); it != tasks.end(); ++it)
        t.startupTasks.insert(it.key(), it.value().toString());
    for (const auto& v : o.value(QStringLiteral("adapters")).toArray()) {
        const auto a = v.toObject();
        t.adapters.push_back({.index = a.value(QStringLiteral("index")).toInt(),
                              .alias = a.value(QStringLiteral("alias")).toString(),
                              .up = a.value(QStringLiteral("status")).toString() == QStringLiteral("Up"),
                              .ipv4 = fromArray(a.value(QStringLiteral("ipv4"))),
                              .ipv6 = fromArray(a.value(QStringLiteral("ipv6")))});
    }
    return t;
}

void SimulatedWindowsHost::writeFile(const QString& path, const SimulatedHostTable& t) {
    QJsonArray adapters;
    for (const auto& a : t.adapters)
        adapters.push_back(QJsonObject{{"index", a.index},
                                       {"alias", a.alias},
                                       {"status", a.up ? "Up" : "Disconnected"},
                                       {"ipv4", toArray(a.ipv4)},
                                       {"ipv6", toArray(a.ipv6)}});
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << "simulated host: cannot write" << path;
        return;
    }
    QJsonObject tasks;
    for (auto it = t.startupTasks.begin(); it != t.startupTasks.end(); ++it)
        tasks.insert(it.key(), it.value());
    f.write(QJsonDocument(QJsonObject{{"elevated", t.elevated},
                                      {"accepts_prompt", t.acceptsPrompt},
                                      {"startup_tasks", tasks},
                                      {"adapters", adapters}})
                .toJson(QJsonDocument::Indented));
    f.commit();
}

void SimulatedWindowsHost::load() {
    if (!_file.isEmpty() && QFile::exists(_file))
        _table = readFile(_file);
}

void SimulatedWindowsHost::save() const {
    if (!_file.isEmpty())
        writeFile(_file, _table);
}

QCoro::Task<CommandResult> SimulatedWindowsHost::run(QString program, QStringList arguments,
                                                     std::chrono::milliseconds) {
    if (program != powershellPath())
        co_return noSuchProgram(program);
    load();
    if (isPowershellCall(arguments, QStringLiteral("-Command")) && arguments[3].startsWith(kUtf8Line)) {
        co_return co_await runScript(arguments[3].mid(kUtf8Line.size()), _table.elevated, false);
    }
    co_return done(1, {}, QStringLiteral("simulated host: unrecognised command line\n"));
}

// The consent prompt (accepted or declined as the table says), then the
// script elevated: only its exit code comes back.
QCoro::Task<CommandResult> SimulatedWindowsHost::runElevated(QString program, QStringList arguments,
                                                             std::chrono::milliseconds) {
    if (program != powershellPath())
        co_return noSuchProgram(program);
    load();
    if (isPowershellCall(arguments, QStringLiteral("-EncodedCommand"))) {
        const QString b64 = arguments[3];
        const QByteArray bytes =
            QByteArray::fromBase64(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (bytes.isEmpty() || bytes.size() % 2 != 0 || bytes.toBase64() != b64.toLatin1())
            co_return done(1223, {}, QStringLiteral("declined\n"));
        QString inner(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
        if (!inner.startsWith(kUtf8Line))
            co_return done(1, {}, QStringLiteral("simulated host: the script does not write UTF-8\n"));
        inner = inner.mid(kUtf8Line.size());
        if (!_table.elevated && promptCannotShow)
            co_return done(1223, {}, QStringLiteral("declined\n"));
        if (!_table.elevated) {
            ++_prompts;
            if (promptDelay.count() > 0) {
                co_await QCoro::sleepFor(promptDelay);
                load();
            }
            bool accepts = _table.acceptsPrompt;
            if (!promptAnswers.empty()) {
                accepts = promptAnswers.front();
                promptAnswers.pop_front();
            }
            if (!accepts)
                co_return done(1223, {}, QStringLiteral("declined\n"));
        }
        // The elevated window is hidden: its output never reaches the caller.
        const CommandResult innerResult = co_await runScript(inner, true, false);
        co_return done(innerResult.exitCode);
    }
    co_return done(1, {}, QStringLiteral("simulated host: unrecognised command line\n"));
}

QCoro::Task<CommandResult> SimulatedWindowsHost::runScript(QString script, bool elevated, bool) {
    script.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (const auto rest = withoutSystemModules(script)) {
        script = *rest;
    } else if (elevated) {
        // Elevated, a module of the user's own would run as administrator.
        _rejected.push_back(script);
        co_return done(1, {},
                       QStringLiteral("simulated host: an elevated script that does not load its modules "
                                      "from the system's folder\n"));
    }
    _scripts.push_back(script);
    if (script == kElevationCheck)
        co_return done(0, _table.elevated ? QStringLiteral("yes\n") : QStringLiteral("no\n"));
    if (script == kReadServers)
        co_return readServers();
    if (script == kPortHolder) {
        if (!portHolder)
            co_return done(0);
        co_return done(0, QString::fromUtf8(QJsonDocument(QJsonObject{{"pid", portHolder->first},
                                                                      {"name", portHolder->second}})
                                                .toJson(QJsonDocument::Compact)) +
                              QLatin1Char('\n'));
    }
    if (script.startsWith(kPointHead) && script.endsWith(kPointTail))
        co_return pointServers(script, elevated);
    if (script.startsWith(QStringLiteral("Set-DnsClientServerAddress")) || script.startsWith(kResetAllLine) ||
        script.startsWith(QStringLiteral("Unregister-ScheduledTask")) ||
        script.startsWith(QStringLiteral("if (@(")) || script == QStringLiteral("Clear-DnsClientCache")) {
        ++_restoring;
        if (restoreDelay.count() > 0)
            co_await QCoro::sleepFor(restoreDelay);
        load();
        auto r = restoreServers(script, elevated);
        --_restoring;
        co_return r;
    }
    _rejected.push_back(script);
    co_return done(1, {}, QStringLiteral("simulated host: unrecognised script\n"));
}

CommandResult SimulatedWindowsHost::readServers() const {
    if (failReading)
        return done(1, {}, QStringLiteral("Get-DnsClientServerAddress : simulated failure\n"));
    QJsonArray out;
    for (const auto& a : _table.adapters) {
        out.push_back(QJsonObject{
            {"InterfaceIndex", a.index}, {"AddressFamily", 2}, {"ServerAddresses", toArray(a.ipv4)}});
        out.push_back(QJsonObject{
            {"InterfaceIndex", a.index}, {"AddressFamily", 23}, {"ServerAddresses", toArray(a.ipv6)}});
    }
    if (out.isEmpty())
        return done(0);
    const QJsonDocument doc = out.size() == 1 ? QJsonDocument(out.first().toObject()) : QJsonDocument(out);
    return done(0, QString::fromUtf8(doc.toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

CommandResult SimulatedWindowsHost::pointServers(const QString& script, bool elevated) {
    const QString body = script.mid(kPointHead.size(), script.size() - kPointHead.size() - kPointTail.size());
    const qsizetype loopEnd = body.indexOf(kLoopEnd);
    if (loopEnd < 0) {
        _rejected.push_back(script);
        return done(1, {}, QStringLiteral("simulated host: malformed change script\n"));
    }
    const QString list = body.left(loopEnd);
    const QString after = body.mid(loopEnd + kLoopEnd.size());
    std::optional<std::pair<QString, QString>> task; // name, script
    if (!after.isEmpty()) {
        const auto m = kRegisterLine.match(after.chopped(after.endsWith(QLatin1Char('\n')) ? 1 : 0));
        const auto inner = m.hasMatch() ? decodeCommand(m.captured(3)) : std::nullopt;
        if (!after.endsWith(QLatin1Char('\n')) || !m.hasMatch() || m.captured(2) != powershellPath() ||
            !inner) {
            _rejected.push_back(after);
            return done(1, {}, QStringLiteral("simulated host: unrecognised line in the change script\n"));
        }
        task = std::pair{m.captured(1), *inner};
    }
    if (!list.startsWith(QLatin1Char('(')) || !list.endsWith(QLatin1Char(')'))) {
        _rejected.push_back(script);
        return done(1, {}, QStringLiteral("simulated host: malformed server list\n"));
    }
    const auto servers = parseServerList(list.mid(1, list.size() - 2));
    if (!servers) {
        _rejected.push_back(script);
        return done(1, {}, QStringLiteral("Cannot validate argument on parameter 'ServerAddresses'.\n"));
    }
    if (!elevated)
        return done(1, {}, QStringLiteral("Access to a CIM resource was not available to the client.\n"));
    int changed = 0;
    for (auto& a : _table.adapters) {
        if (!a.up)
            continue;
        if (failChangeAfter && changed >= *failChangeAfter) {
            save();
            return done(1, {}, QStringLiteral("The parameter is incorrect.\n"));
        }
        if (!ignoreChanges)
            applyServers(a, *servers);
        ++changed;
    }
    if (task)
        _table.startupTasks.insert(task->first, task->second);
    save();
    return done(0);
}

QCoro::Task<> SimulatedWindowsHost::boot() {
    load();
    const QMap<QString, QString> tasks = _table.startupTasks;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        const auto script = withoutSystemModules(it.value());
        if (!script) {
            _rejected.push_back(it.value());
            continue;
        }
        _scripts.push_back(*script);
        load();
        restoreServers(*script, true);
    }
    co_return;
}

CommandResult SimulatedWindowsHost::restoreServers(const QString& script, bool elevated) {
    if (failRestore)
        return done(1, {}, QStringLiteral("Set-DnsClientServerAddress : simulated failure\n"));
    int code = 0;
    QStringList lines;
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        const auto m = kIfListsLine.match(line);
        if (!m.hasMatch()) {
            lines.push_back(line);
            continue;
        }
        const auto listed = parseServerList(m.captured(2));
        if (!listed) {
            _rejected.push_back(line);
            code = 1;
            continue;
        }
        bool lists = false;
        for (const auto& a : _table.adapters)
            if (a.index == m.captured(1).toInt())
                for (const auto& server : *listed)
                    lists = lists || a.ipv4.contains(server.toString()) || a.ipv6.contains(server.toString());
        if (lists)
            lines += m.captured(3).split(QStringLiteral("; "));
    }
    for (const QString& line : lines) {
        if (line == QStringLiteral("Clear-DnsClientCache")) {
            if (!elevated)
                code = 1;
            continue;
        }
        if (line == kResetAllLine) {
            if (!elevated)
                continue;
            for (auto& a : _table.adapters)
                if (a.up)
                    a.ipv4.clear(), a.ipv6.clear();
            continue;
        }
        if (const auto m = kResetLine.match(line); m.hasMatch()) {
            if (!elevated)
                continue;
            for (auto& a : _table.adapters)
                if (a.index == m.captured(1).toInt())
                    a.ipv4.clear(), a.ipv6.clear();
            continue;
        }
        if (const auto m = kUnregisterLine.match(line); m.hasMatch()) {
            if (elevated)
                _table.startupTasks.remove(m.captured(1));
            continue;
        }
        if (const auto m = kSetLine.match(line); m.hasMatch()) {
            const auto servers = parseServerList(m.captured(2));
            if (!servers) {
                _rejected.push_back(line);
                code = 1;
                continue;
            }
            if (!elevated)
                continue;
            for (auto& a : _table.adapters)
                if (a.index == m.captured(1).toInt())
                    applyServers(a, *servers);
            continue;
        }
        _rejected.push_back(line);
        code = 1;
    }
    save();
    return done(code);
}

} // namespace quelbor
