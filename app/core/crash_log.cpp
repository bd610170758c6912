/*
 * Turns errors that nothing caught into a text report in the preferences store and posts it later.
 * The process-wide handlers have no object of their own, so they reach the store through
 * installedStore() and record through recordWith(), which does nothing when no log is installed.
 * Each report replaces the one before; sendOnce() reads it back and keeps the sent text under a
 * second key to avoid a repeat.
 */
#include "app/core/crash_log.h"

#include "app/core/detached.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/platform/stack_trace.h"

#include <QDebug>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>

#include <cstdio>

namespace quelbor {
namespace {

// The store the process-wide handlers write to.
std::shared_ptr<SharedPreferences>& installedStore() {
    static std::shared_ptr<SharedPreferences> store;
    return store;
}
// What install() replaced: events are passed on to these, and uninstall() puts them back.
QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;
bool handlersInstalled = false;
thread_local bool recording = false; // a failing write must not recurse into the handlers

void recordWith(const QString& kind, const QString& message, const QStringList& stack) {
    // The local copy keeps the store alive for the whole write, even if uninstall() drops the
    // installed one meanwhile.
    auto store = installedStore();
    if (!store || recording)
        return;
    recording = true;
    CrashLog(store).record(kind, message, stack);
    recording = false;
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The process ends once a fatal message has been handled, so the report is written before the
    // message is passed on.
    if (type == QtFatalMsg)
        recordWith(CrashLog::frameworkKind, message, captureStackTrace(2));
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void terminateHandler() {
    // terminate() can run without an exception, for example when a joinable std::thread is
    // destroyed; the fixed text is used then.
    const auto error = std::current_exception();
    recordWith(CrashLog::asyncKind, error ? CrashLog::describe(error) : QStringLiteral("terminate called"),
               captureStackTrace(2));
    // A terminate handler must not return, so abort() follows in case the previous one does.
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

CrashLog::~CrashLog() {
    // Another log may have called install() since; comparing the stores keeps this one from
    // removing handlers that now serve the other.
    if (_installed && installedStore() == _prefs)
        uninstall();
}

void CrashLog::install() {
    _installed = true;
    installedStore() = _prefs;
    // A second call only switches the store. Hooking again would save messageHandler as its own
    // predecessor, and each message would then recurse without end.
    if (handlersInstalled)
        return;
    handlersInstalled = true;
    previousMessageHandler = qInstallMessageHandler(messageHandler);
    previousTerminate = std::set_terminate(terminateHandler);
    setUncaughtHandler([](std::exception_ptr error, const char* context) {
        const QString text = describe(error);
        recordWith(asyncKind, text, captureStackTrace(2));
        // Still reported as unhandled.
        qDebug().noquote() << "uncaught error in" << context << ":" << text;
    });
}

void CrashLog::uninstall() {
    // The store goes first, so a handler that still fires during the removal records nothing.
    installedStore().reset();
    if (!handlersInstalled)
        return;
    handlersInstalled = false;
    qInstallMessageHandler(previousMessageHandler);
    std::set_terminate(previousTerminate);
    setUncaughtHandler({});
}

void CrashLog::watchQmlErrors(QQmlEngine& engine) {
    // Script errors ("TypeError: …") and values a binding could not assign;
    // other engine warnings are no errors.
    static const QRegularExpression scriptError(QStringLiteral("^(\\w*Error: |Unable to assign )"));
    // With the engine as context object the connection ends together with the engine.
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& errors) {
        for (const QQmlError& e : errors) {
            if (!scriptError.match(e.description()).hasMatch())
                continue;
            // The script's own position leads, since the captured stack shows only the C++ side at
            // the time of the report.
            QStringList stack{e.url().toString() + QLatin1Char(':') + QString::number(e.line())};
            stack += captureStackTrace(2);
            recordWith(frameworkKind, e.toString(), stack);
        }
    });
}

void CrashLog::recordException(const QString& kind, std::exception_ptr error) {
    recordWith(kind, describe(error), captureStackTrace(2));
}

QString CrashLog::describe(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("unknown error");
    // An exception_ptr reveals its type only when rethrown. ApiException is caught first so that
    // its own toString() supplies the text.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString CrashLog::buildReport(const QString& kind, const QString& message, const QStringList& stack,
                              const QDateTime& at) {
    QStringList lines;
    for (const auto& line : stack) {
        if (line.trimmed().isEmpty())
            continue;
        lines << line;
        // The limit counts kept lines, not input lines: 20 entries of which 10 are blank give 10
        // lines, and 30 full ones give 12.
        if (lines.size() == maxStackLines)
            break;
    }
    return kind + " error at " + at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + '\n' + message +
           '\n' + lines.join('\n');
}

void CrashLog::record(const QString& kind, const QString& message, const QStringList& stack) const {
    try {
        _prefs->setString(reportKey, buildReport(kind, message, stack, QDateTime::currentDateTime()));
    } catch (const std::exception& e) {
        qDebug().noquote() << "crash log: could not be written — " + QString::fromUtf8(e.what());
    }
}

std::optional<QString> CrashLog::read() const {
    // No native crash source in this application: only the stored report.
    auto text = _prefs->getString(reportKey);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

QCoro::Task<> CrashLog::sendOnce(ApiClient& client, QString channel, QString version) const {
    // The coroutine may outlive this log while the post is under way, so it holds the store itself
    // and uses no member after the await.
    auto prefs = _prefs;
    try {
        auto report = read();
        if (!report)
            co_return;
        // The shortened text is both compared and stored. A report of 5000 characters is cut to
        // 4000 each time and matches its mark; compared in full it never would, and it would be
        // sent at every start.
        const QString text = report->left(maxSentLength);
        if (prefs->getString(sentKey) == text)
            co_return;
        QJsonObject body;
        body.insert(QStringLiteral("platform"), QStringLiteral("windows"));
        body.insert(QStringLiteral("version"), version);
        body.insert(QStringLiteral("channel"), channel);
        body.insert(QStringLiteral("report"), text);
        co_await client.post(QStringLiteral("/api/public/app/crash"), body);
        // Reached only when post() did not throw. After a failure the mark keeps its old value, so
        // the next call tries again.
        prefs->setString(sentKey, text);
    } catch (...) {
        qDebug().noquote() << "crash log: not sent — " + describe(std::current_exception());
    }
}

void CrashLog::clear() const {
    try {
        _prefs->remove(reportKey);
    } catch (const std::exception& e) {
        qDebug().noquote() << "crash log: could not be cleared —" << e.what();
    }
}

} // namespace quelbor
