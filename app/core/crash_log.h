#pragma once
// The last unhandled error, kept in the preferences store and sent to the
// service once at the next start.
//
// Qt has no single error hook, so install() covers each way an error can go
// unhandled: fatal Qt messages, std::terminate, exceptions escaping an event
// handler (QuelborApplication::notify calls recordException) and coroutines
// started through runDetached. Reports are written synchronously: on the fatal
// paths the process ends right after.

#include "app/core/app_bootstrap.h"
#include "app/core/provider.h"
#include "app/core/shared_preferences.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

class QQmlEngine;

namespace quelbor {

class ApiClient;

class CrashLog {
public:
    static inline const QString reportKey = QStringLiteral("crash_last_report");
    static inline const QString sentKey = QStringLiteral("last_crash_sent");
    static inline const QString frameworkKind = QStringLiteral("framework");
    static inline const QString asyncKind = QStringLiteral("async");
    static constexpr int maxSentLength = 4000;
    static constexpr int maxStackLines = 12;

    explicit CrashLog(std::shared_ptr<SharedPreferences> prefs)
        : _prefs(std::move(prefs)) {}
    // A log whose handlers are still installed removes them: nothing is
    // written to its store once its owner has gone (the end of a start-up, of
    // a test), even by a message of the process's last moments.
    ~CrashLog();
    CrashLog(const CrashLog&) = delete;
    CrashLog& operator=(const CrashLog&) = delete;

    // Installs the process-wide handlers over this log's store; a second call
    // moves them to this log.
    void install();
    // Removes what install() set (tests).
    static void uninstall();

    // Builds the report and stores it; a failed write is logged and swallowed.
    void record(const QString& kind, const QString& message, const QStringList& stack) const;
    // Errors of the engine's bindings and signal handlers are framework errors
    // of the installed log; the engine still prints them as before.
    static void watchQmlErrors(QQmlEngine& engine);
    // For the installed handlers: an exception that nothing caught.
    static void recordException(const QString& kind, std::exception_ptr error);

    static QString buildReport(const QString& kind, const QString& message, const QStringList& stack,
                               const QDateTime& at);
    static QString describe(std::exception_ptr error);

    // The stored report, when it is not blank.
    std::optional<QString> read() const;
    // Sends the stored report once per distinct text; never fails.
    QCoro::Task<> sendOnce(ApiClient& client, QString channel, QString version) const;
    void clear() const;

private:
    std::shared_ptr<SharedPreferences> _prefs;
    bool _installed = false;
};

inline const Provider<CrashLog> crashLogProvider{
    "crashLogProvider",
    [](ProviderScope& scope) { return std::make_shared<CrashLog>(scope.get(sharedPreferencesProvider)); }};

// The settings screen watches this and invalidates it after CrashLog::clear().
inline const Provider<std::optional<QString>> lastCrashProvider{
    "lastCrashProvider", [](ProviderScope& scope) {
        return std::make_shared<std::optional<QString>>(scope.read(crashLogProvider).read());
    }};

} // namespace quelbor
