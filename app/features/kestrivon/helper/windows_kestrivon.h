#pragma once
// The driver of the route helper program during a connection: starts it with
// the start record, writes the start and control lines, reads its status
// lines, keeps the last live numbers and up to 24 observation reports, and
// stops it. The same class discovers applications and their icons
// (app_discovery.cpp, app_icons.cpp).
//
// The helper is reached through a HelperLink: on Linux a child process (it
// needs CAP_NET_ADMIN for its adapter), on Windows the helper started elevated
// with a pipe pair that only the current user can open.

#include "app/features/kestrivon/kestrivon.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

class HelperInput;

struct KestrivonUsageRow {
    QString app;
    std::int64_t down = 0;
    QString profile;
    std::int64_t up = 0;
    bool operator==(const KestrivonUsageRow&) const = default;
};

// The live numbers of one "running" status line.
struct KestrivonUsage {
    std::int64_t rateUp = 0;
    std::int64_t rateDown = 0;
    QList<KestrivonUsageRow> apps;
    bool operator==(const KestrivonUsage&) const = default;
    // None when a number lies outside the 64-bit range.
    static std::optional<KestrivonUsage> fromJson(const QJsonObject& line);
};

// One run of the helper: bytes in both directions and its end.
class HelperLink : public QObject {
    Q_OBJECT
public:
    ~HelperLink() override = default;
    // Starts `exe` for a route run; an error text when it could not.
    virtual QCoro::Task<std::optional<QString>> start(QString exe) = 0;
    // The whole line is written and flushed within the limit, or false.
    virtual QCoro::Task<bool> write(QByteArray bytes, std::chrono::milliseconds limit) = 0;
    // Bytes written but not yet taken by the helper.
    virtual qint64 queuedInput() const = 0;
    virtual void closeInput() = 0;
    // True when the helper ended within the limit.
    virtual QCoro::Task<bool> waitForExit(std::chrono::milliseconds limit) = 0;
    virtual void kill() = 0;
    // The helper's input for writers on other threads (helper_input.h), in
    // order with write(); none when the link is reached from the main thread only.
    virtual std::shared_ptr<HelperInput> input() { return {}; }

signals:
    void output(const QByteArray& bytes);
    void exited(int code);
};

// The helper as a child with inherited pipes.
std::unique_ptr<HelperLink> makeChildHelperLink();
// The platform's way: elevated with named pipes on Windows, a child elsewhere.
std::unique_ptr<HelperLink> makeHelperLink();

class WindowsKestrivon : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString exe;                                       // empty: beside the application
        std::function<std::unique_ptr<HelperLink>()> link; // empty: makeHelperLink
        std::chrono::milliseconds runningLimit = std::chrono::seconds(10);
        std::chrono::milliseconds stopLimit = std::chrono::seconds(5);
        // A control line not taken within this ends the helper as failed.
        std::chrono::milliseconds writeLimit = std::chrono::seconds(5);
        // Lines beyond this many unread bytes are dropped.
        qint64 inputLimit = 256 * 1024;
        // A line of the helper's still unfinished past this many bytes ends
        // the helper as failed ("flooded"): nothing it writes is kept without bound.
        qint64 outputLimit = 1024 * 1024;
        // The adapter's driver, a file beside the helper that the route
        // cannot start without ("driver" when it is missing); empty: none.
        QString driverFile = defaultDriverFile();
    };
    static constexpr int maxQueuedReports = 24;

    WindowsKestrivon();
    explicit WindowsKestrivon(Options options);
    ~WindowsKestrivon() override;

    // Called when running or up changes, and when the helper exits after running.
    std::function<void()> onChange;

    // The helper beside the application ("kestrivon-win.exe" on Windows).
    QString exe() const;
    // "wintun.dll" on Windows, none elsewhere (the system's TUN device).
    static QString defaultDriverFile();

    // True at the first "running" line; false with lastError otherwise.
    virtual QCoro::Task<bool> start(KestrivonStart start);
    virtual QCoro::Task<> stop();
    // Hands one DNS answer to the running helper; never fails. The forwarder
    // bounds how long it waits for this.
    virtual QCoro::Task<> learn(QByteArray answer);
    // learn() for the DNS thread (or any thread with an event loop): the
    // answer's line goes to the helper's input from there and the task ends on
    // that thread once the pipe took it, so the asker gets the answer after the
    // helper and the main thread is not involved. Made on the main thread;
    // stays valid after this driver is gone (it then hands over nothing).
    using Learner = std::function<QCoro::Task<>(QByteArray answer)>;
    Learner learner();
    virtual QCoro::Task<bool> setApps(QStringList names);
    virtual bool running() const { return _running; }
    virtual bool up() const { return _up; }
    virtual QString lastError() const { return _lastError; }
    std::optional<KestrivonUsage> usage() const { return _usage; }
    std::optional<QJsonObject> takeObservations();
    int queuedReports() const { return static_cast<int>(_reports.size()); }
    // The exit code of the last helper that ended by itself (none when killed or never run).
    std::optional<int> lastExitCode() const { return _lastExitCode; }

    // `keygen`: the pair, KestrivonSkipped on a non-zero exit or a missing key.
    QCoro::Task<KestrivonKeyPair> keyPair();

    // The queued reports merged into one (none for an empty list).
    static std::optional<QJsonObject> mergeReports(const QList<QJsonObject>& reports);

protected:
    QString _lastError;

private:
    class Run;
    struct Learning;
    void _publish(const std::shared_ptr<Run>& run);
    void _withdraw();
    void _stalled(std::shared_ptr<HelperInput> input);
    static QCoro::Task<> _learnOn(std::shared_ptr<Learning> learning, std::shared_ptr<HelperInput> input,
                                  QByteArray line, qint64 limit, std::chrono::milliseconds writeLimit);
    void _onOutput(Run* run, const QByteArray& bytes);
    void _onLine(Run* run, const QByteArray& line);
    void _onExit(Run* run, int code);
    void _clearRun();
    QCoro::Task<bool> _send(std::shared_ptr<Run> run, QByteArray line);

    Options _options;
    std::shared_ptr<Run> _run;
    bool _running = false;
    bool _up = false;
    std::optional<KestrivonUsage> _usage;
    QList<QJsonObject> _reports;
    std::optional<int> _lastExitCode;
    std::shared_ptr<Learning> _learning; // shared with the learners on the DNS thread
};

} // namespace quelbor
