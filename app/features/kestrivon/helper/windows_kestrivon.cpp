#include "app/features/kestrivon/helper/windows_kestrivon.h"

#include "app/core/async_completion.h"
#include "app/core/detached.h"
#include "app/features/kestrivon/helper/helper_input.h"
#include "app/net/json_answer_fields.h"
#include "app/platform/process_command_runner.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <limits>
#include <mutex>

namespace quelbor {

using namespace std::chrono_literals;

namespace {

// A missing or non-number count is 0; a number outside the 64-bit range makes the line unreadable.
struct OutOfRange {};
std::int64_t truncated(const QJsonValue& v) {
    if (!v.isDouble())
        return 0;
    const auto n = json::wholeNumber(v);
    if (!n)
        throw OutOfRange{};
    return *n;
}

QString lenientText(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isUndefined() || v.isNull())
        return QString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(
        QJsonDocument(v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
            .toJson(QJsonDocument::Compact));
}

QByteArray compact(const QJsonValue& v) {
    // One value as JSON text: wrap it in a list and strip the brackets.
    const QByteArray list = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

} // namespace

std::optional<KestrivonUsage> KestrivonUsage::fromJson(const QJsonObject& line) try {
    KestrivonUsage u;
    u.rateUp = truncated(line.value(QLatin1String("rate_up")));
    u.rateDown = truncated(line.value(QLatin1String("rate_down")));
    for (const QJsonValue& item : line.value(QLatin1String("apps")).toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject r = item.toObject();
        u.apps.push_back(
            {lenientText(r.value(QLatin1String("app"))), truncated(r.value(QLatin1String("down"))),
             lenientText(r.value(QLatin1String("profile"))), truncated(r.value(QLatin1String("up")))});
    }
    return u;
} catch (const OutOfRange&) {
    return std::nullopt;
}

// One started helper: its link, what it has written so far and its pending start.
class WindowsKestrivon::Run {
public:
    std::unique_ptr<HelperLink> link;
    QByteArray buffer;
    AsyncCompletion<bool> pending;
    AsyncCompletion<bool> ended;
    bool stopping = false;
    bool flooded = false;
};

WindowsKestrivon::WindowsKestrivon()
    : WindowsKestrivon(Options{}) {}

// What the learners (on the DNS thread) reach of the running helper: set and
// cleared on the main thread, read under the lock from any thread. A post to
// the driver is made under the lock too, so it cannot race the driver's end.
struct WindowsKestrivon::Learning {
    std::mutex mutex;
    WindowsKestrivon* driver = nullptr; // null once it is gone
    bool running = false;
    std::shared_ptr<HelperInput> input; // none: the link takes lines on the main thread only
    qint64 inputLimit = 0;
    std::chrono::milliseconds writeLimit{};
};

WindowsKestrivon::WindowsKestrivon(Options options)
    : _options(std::move(options))
    , _learning(std::make_shared<Learning>()) {
    if (!_options.link)
        _options.link = makeHelperLink;
    _learning->driver = this;
    _learning->inputLimit = _options.inputLimit;
    _learning->writeLimit = _options.writeLimit;
}

WindowsKestrivon::~WindowsKestrivon() {
    {
        std::lock_guard lock(_learning->mutex);
        _learning->driver = nullptr;
        _learning->running = false;
        _learning->input.reset();
    }
    onChange = nullptr;
    if (_run && _run->link) {
        // The end of its input stops the helper; it removes its own adapter.
        QObject::disconnect(_run->link.get(), nullptr, this, nullptr);
        _run->link->closeInput();
    }
}

QString WindowsKestrivon::exe() const {
    if (!_options.exe.isEmpty())
        return _options.exe;
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/kestrivon-win.exe"));
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kestrivon-win");
#endif
}

QString WindowsKestrivon::defaultDriverFile() {
#ifdef Q_OS_WIN
    return QStringLiteral("wintun.dll");
#else
    return QString();
#endif
}

void WindowsKestrivon::_publish(const std::shared_ptr<Run>& run) {
    std::lock_guard lock(_learning->mutex);
    _learning->running = true;
    _learning->input = run->link->input();
}

void WindowsKestrivon::_withdraw() {
    std::lock_guard lock(_learning->mutex);
    _learning->running = false;
    _learning->input.reset();
}

void WindowsKestrivon::_clearRun() {
    _withdraw();
    _run.reset();
    _running = false;
    _up = false;
    _usage.reset();
}

QCoro::Task<bool> WindowsKestrivon::start(KestrivonStart start) {
    QPointer<WindowsKestrivon> self(this);
    co_await stop();
    if (!self)
        co_return false;
    _lastError.clear();

    const QString program = exe();
    if (!QFileInfo(program).isFile()) {
        _lastError = QStringLiteral("missing");
        co_return false;
    }
    if (!_options.driverFile.isEmpty() &&
        !QFileInfo(QFileInfo(program).dir().filePath(_options.driverFile)).isFile()) {
        qDebug().noquote() << "kestrivon: " + _options.driverFile + " is not beside the helper";
        _lastError = QStringLiteral("driver");
        co_return false;
    }
    const QJsonDocument config = QJsonDocument::fromJson(start.config.toUtf8());
    if (!config.isObject()) {
        // A start record is made by the preparation from the service's object.
        qDebug().noquote() << "kestrivon: helper did not start (the configuration is not an object)";
        _lastError = QStringLiteral("start");
        co_return false;
    }

    auto run = std::make_shared<Run>();
    run->link = _options.link();
    Run* raw = run.get();
    connect(run->link.get(), &HelperLink::output, this,
            [this, raw](const QByteArray& b) { _onOutput(raw, b); });
    connect(run->link.get(), &HelperLink::exited, this, [this, raw](int code) { _onExit(raw, code); });
    _run = run;
    const std::optional<QString> failed = co_await run->link->start(program);
    if (!self)
        co_return false;
    if (failed) {
        qDebug().noquote() << "kestrivon: helper did not start (" + *failed + ")";
        if (_run == run)
            _clearRun();
        _lastError = QStringLiteral("start");
        co_return false;
    }
    if (_run != run || run->stopping) {
        // Stopped while the helper started: it gets no start line (nor its key) and ends.
        qDebug().noquote() << "kestrivon: stopped while the helper started; it is ended unstarted";
        QObject::disconnect(run->link.get(), nullptr, this, nullptr);
        run->link->closeInput();
        if (!run->ended.isDone())
            run->link->kill();
        if (_run == run)
            _clearRun();
        QTimer::singleShot(0, [run] {}); // released from the event loop
        co_return false;
    }

    // Holds the private key: written to the helper only, never logged.
    QByteArray line = "{\"config\":" + QJsonDocument(config.object()).toJson(QJsonDocument::Compact) +
                      ",\"private_key\":" + compact(start.privateKey) +
                      ",\"kill_switch\":" + (start.killSwitch ? "true" : "false") + ",\"apps\":" +
                      QJsonDocument(QJsonArray::fromStringList(start.apps)).toJson(QJsonDocument::Compact) +
                      "}\n";
    const bool written = co_await run->link->write(line, _options.writeLimit);
    line.fill('\0');
    if (!self)
        co_return false;
    Q_UNUSED(written); // a helper that cannot read its start line exits: the exit handler reports it

    AsyncCompletion<bool> pending = run->pending;
    QTimer::singleShot(_options.runningLimit, this, [pending] { pending.complete(false); });
    const bool ok = co_await pending;
    if (!self)
        co_return false;
    if (ok)
        co_return true;
    if (_run == run && !_running) {
        // No "running" in time: end it, so a late "running" cannot turn the state.
        if (_lastError.isEmpty())
            _lastError = QStringLiteral("start");
        const QString reason = _lastError;
        co_await stop();
        if (self)
            _lastError = reason;
    }
    co_return false;
}

void WindowsKestrivon::_onOutput(Run* run, const QByteArray& bytes) {
    if (!_run || _run.get() != run || run->flooded)
        return;
    run->buffer += bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i < run->buffer.size(); ++i) {
        const char c = run->buffer.at(i);
        if (c != '\n' && c != '\r')
            continue;
        const QByteArray line = run->buffer.mid(from, i - from);
        from = i + 1;
        if (!line.isEmpty())
            _onLine(run, line);
        if (!_run || _run.get() != run)
            return; // a handler ended this run
    }
    run->buffer.remove(0, from);
    if (run->buffer.size() > _options.outputLimit) {
        // No status line is that long: the helper is broken or not ours.
        qDebug().noquote() << "kestrivon: the helper wrote a line past " +
                                  QString::number(_options.outputLimit) + " bytes; it is ended";
        run->flooded = true;
        run->buffer = QByteArray();
        _lastError = QStringLiteral("flooded");
        run->pending.complete(false);
        run->link->kill();
    }
}

void WindowsKestrivon::_onLine(Run* run, const QByteArray& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject())
        return; // the helper's log lines
    const QJsonObject o = doc.object();
    const QString state = o.value(QLatin1String("state")).toString();
    if (state == QLatin1String("running")) {
        if (run->stopping)
            return;
        const bool wasRunning = _running, wasUp = _up;
        if (!_running)
            _publish(_run);
        _running = true;
        _up = o.value(QLatin1String("up")) == QJsonValue(true);
        _usage = KestrivonUsage::fromJson(o);
        if (!_usage)
            qDebug().noquote() << "kestrivon: a status line held a number out of range; its usage is dropped";
        const QJsonValue report = o.value(QLatin1String("observations"));
        if (report.isObject() && _reports.size() < maxQueuedReports)
            _reports.push_back(report.toObject());
        run->pending.complete(true);
        if ((wasRunning != _running || wasUp != _up) && onChange)
            onChange();
    } else if (state == QLatin1String("failed")) {
        qDebug().noquote() << "kestrivon: " + o.value(QLatin1String("error")).toString();
        _lastError = QStringLiteral("start");
        run->pending.complete(false);
    }
}

void WindowsKestrivon::_onExit(Run* run, int code) {
    run->ended.complete(true);
    _lastExitCode = code;
    if (!_run || _run.get() != run) {
        run->pending.complete(false);
        return;
    }
    const bool wasRunning = _running;
    _withdraw();
    _running = false;
    _up = false;
    _usage.reset();
    if (!run->stopping && _lastError.isEmpty())
        _lastError = QStringLiteral("exited");
    run->pending.complete(false);
    std::shared_ptr<Run> keep = _run; // the link emits from inside itself
    _run.reset();
    QTimer::singleShot(0, [keep] {});
    if (wasRunning && onChange)
        onChange();
}

QCoro::Task<> WindowsKestrivon::stop() {
    if (!_run)
        co_return;
    QPointer<WindowsKestrivon> self(this);
    std::shared_ptr<Run> run = _run;
    run->stopping = true;
    _withdraw();
    run->link->closeInput();
    bool ended = run->ended.isDone();
    if (!ended)
        ended = co_await run->link->waitForExit(_options.stopLimit);
    if (!ended) {
        run->link->kill();
        _lastExitCode.reset();
    }
    if (!self)
        co_return;
    if (_run == run)
        _clearRun();
    QTimer::singleShot(0, [run] {}); // released from the event loop, not from its own signal
}

// A helper that stopped reading would let its lines pile up: past the bound
// they are dropped, and one not taken in time ends the helper as failed.
QCoro::Task<bool> WindowsKestrivon::_send(std::shared_ptr<Run> run, QByteArray line) {
    if (run->link->queuedInput() + line.size() > _options.inputLimit)
        co_return false;
    QPointer<WindowsKestrivon> self(this);
    const bool written = co_await run->link->write(line, _options.writeLimit);
    if (written || !self || _run != run || run->stopping || run->ended.isDone())
        co_return written;
    qDebug().noquote() << "kestrivon: the helper stopped reading its input";
    run->link->kill();
    co_return false;
}

namespace {

QCoro::Task<> nothing() {
    co_return;
}

QByteArray learnLine(const QByteArray& answer) {
    return "{\"dns\":\"" + answer.toBase64() + "\"}\n";
}

} // namespace

// A helper that stopped reading, seen by a learner: ended as failed, as _send does.
void WindowsKestrivon::_stalled(std::shared_ptr<HelperInput> input) {
    if (!_run || !_run->link || _run->link->input() != input || _run->stopping || _run->ended.isDone())
        return;
    qDebug().noquote() << "kestrivon: the helper stopped reading its input";
    _run->link->kill();
}

// Past the bound a line is dropped; one not taken in time ends the helper.
QCoro::Task<> WindowsKestrivon::_learnOn(std::shared_ptr<Learning> learning,
                                         std::shared_ptr<HelperInput> input, QByteArray line, qint64 limit,
                                         std::chrono::milliseconds writeLimit) {
    if (input->queued() + line.size() > limit)
        co_return;
    if (co_await writeAndWait(input, std::move(line), writeLimit))
        co_return;
    std::lock_guard lock(learning->mutex);
    if (learning->driver && learning->input == input) {
        WindowsKestrivon* driver = learning->driver;
        QMetaObject::invokeMethod(
            driver, [driver, input] { driver->_stalled(input); }, Qt::QueuedConnection);
    }
}

WindowsKestrivon::Learner WindowsKestrivon::learner() {
    std::shared_ptr<Learning> learning = _learning;
    return [learning](QByteArray answer) -> QCoro::Task<> {
        std::shared_ptr<HelperInput> input;
        qint64 limit = 0;
        std::chrono::milliseconds writeLimit{};
        {
            std::lock_guard lock(learning->mutex);
            if (!learning->running || !learning->driver)
                return nothing();
            if (!learning->input) {
                // A link of the main thread only: handed over there, not awaited.
                QPointer<WindowsKestrivon> driver(learning->driver);
                QMetaObject::invokeMethod(
                    learning->driver,
                    [driver, answer] {
                        if (driver)
                            runDetached(driver->learn(answer), "kestrivon learn");
                    },
                    Qt::QueuedConnection);
                return nothing();
            }
            input = learning->input;
            limit = learning->inputLimit;
            writeLimit = learning->writeLimit;
        }
        return _learnOn(learning, std::move(input), learnLine(answer), limit, writeLimit);
    };
}

QCoro::Task<> WindowsKestrivon::learn(QByteArray answer) {
    if (!_run || !_running)
        co_return;
    try {
        co_await _send(_run, learnLine(answer));
    } catch (...) {
        // A lost hint costs one route: the name is learned again on its next answer.
    }
}

QCoro::Task<bool> WindowsKestrivon::setApps(QStringList names) {
    if (!_run || !_running)
        co_return false;
    try {
        co_return co_await _send(
            _run,
            "{\"apps\":" + QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact) +
                "}\n");
    } catch (...) {
        co_return false;
    }
}

std::optional<QJsonObject> WindowsKestrivon::mergeReports(const QList<QJsonObject>& reports) {
    if (reports.isEmpty())
        return std::nullopt;
    std::int64_t dropped = 0;
    QJsonArray rows;
    for (const QJsonObject& r : reports) {
        std::int64_t count = 0;
        try {
            count = truncated(r.value(QLatin1String("dropped")));
        } catch (const OutOfRange&) {
            qDebug().noquote() << "kestrivon: an observation report with an unreadable count is left out";
            continue;
        }
        // Held at the 64-bit limits rather than overflowing.
        if (count > 0 && dropped > std::numeric_limits<std::int64_t>::max() - count)
            dropped = std::numeric_limits<std::int64_t>::max();
        else if (count < 0 && dropped < std::numeric_limits<std::int64_t>::min() - count)
            dropped = std::numeric_limits<std::int64_t>::min();
        else
            dropped += count;
        for (const QJsonValue& row : r.value(QLatin1String("rows")).toArray())
            rows.push_back(row);
    }
    return QJsonObject{{"since", reports.first().value(QLatin1String("since"))},
                       {"until", reports.last().value(QLatin1String("until"))},
                       {"dropped", static_cast<qint64>(dropped)},
                       {"rows", rows}};
}

std::optional<QJsonObject> WindowsKestrivon::takeObservations() {
    const QList<QJsonObject> taken = std::exchange(_reports, {});
    return mergeReports(taken);
}

QCoro::Task<KestrivonKeyPair> WindowsKestrivon::keyPair() {
    ProcessCommandRunner runner;
    const QStringList args{QString::fromLatin1("keygen")};
    CommandResult r = co_await runner.run(exe(), args, 15s);
    if (!r.started)
        throw std::runtime_error("kestrivon: the helper did not start for keygen");
    // The output holds the private key: it is read here and never logged.
    const QByteArray out = r.output.toUtf8();
    r.output.fill(QChar(0));
    if (r.timedOut || r.exitCode != 0)
        throw KestrivonSkipped(kestrivon_texts::keyPairFailed());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out.trimmed(), &error);
    if (!doc.isObject())
        throw std::runtime_error("kestrivon: keygen output is not a JSON object");
    const QJsonValue priv = doc.object().value(QLatin1String("private"));
    const QJsonValue pub = doc.object().value(QLatin1String("public"));
    if (priv.isUndefined() || priv.isNull() || pub.isUndefined() || pub.isNull())
        throw KestrivonSkipped(kestrivon_texts::keyPairFailed());
    if (!priv.isString() || !pub.isString())
        throw std::runtime_error("kestrivon: keygen output holds keys that are not texts");
    co_return KestrivonKeyPair{priv.toString(), pub.toString()};
}

} // namespace quelbor
