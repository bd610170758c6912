#pragma once
// A CommandRunner for tests: records every call and answers from a script.
// Matching rules (`on`) are checked first, in the order they were added, then
// the queued replies in order, then the fallback (started, exit 0, no output).
// A reply may take a while (`setDelay`); past the call's time-out it becomes a
// timed-out result, as a real runner would report.

#include "app/platform/command_runner.h"

#include <QCoro/QCoroTimer>
#include <QList>

#include <deque>
#include <functional>
#include <utility>

namespace quelbor {

class ScriptedCommandRunner : public CommandRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        std::chrono::milliseconds timeout{0};
        bool elevated = false; // through the consent prompt (runElevated)
        // The script of a PowerShell call: the last argument of "-Command",
        // or decoded from "-EncodedCommand" (UTF-16LE in base64).
        QString script() const {
            if (arguments.isEmpty())
                return QString();
            if (arguments.size() >= 2 &&
                arguments[arguments.size() - 2] == QStringLiteral("-EncodedCommand")) {
                const QByteArray bytes = QByteArray::fromBase64(arguments.last().toLatin1());
                return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
            }
            return arguments.last();
        }
    };
    using Handler = std::function<CommandResult(const Call&)>;

    static CommandResult succeeded(QString output = {}) {
        CommandResult r;
        r.started = true;
        r.exitCode = 0;
        r.output = std::move(output);
        return r;
    }
    static CommandResult exited(int code, QString errorOutput = {}, QString output = {}) {
        CommandResult r = succeeded(std::move(output));
        r.exitCode = code;
        r.errorOutput = std::move(errorOutput);
        return r;
    }
    static CommandResult notStarted(QString why = QStringLiteral("program not found")) {
        CommandResult r;
        r.errorOutput = std::move(why);
        return r;
    }
    static CommandResult timedOutResult() {
        CommandResult r;
        r.started = true;
        r.timedOut = true;
        return r;
    }

    // Calls whose script (last argument) contains `needle` are answered by `handler`.
    void on(QString needle, Handler handler) { _rules.push_back({std::move(needle), std::move(handler)}); }
    void on(QString needle, CommandResult result) {
        on(std::move(needle), [result](const Call&) { return result; });
    }
    void enqueue(CommandResult result) {
        _queue.push_back([result](const Call&) { return result; });
    }
    void enqueue(Handler handler) { _queue.push_back(std::move(handler)); }
    void setFallback(Handler handler) { _fallback = std::move(handler); }
    void setDelay(std::chrono::milliseconds delay) { _delay = delay; }

    const QList<Call>& calls() const { return _calls; }
    void clearCalls() { _calls.clear(); }

    QCoro::Task<CommandResult> runElevated(QString program, QStringList arguments,
                                           std::chrono::milliseconds timeout) override {
        return _run(Call{std::move(program), std::move(arguments), timeout, true});
    }
    QCoro::Task<CommandResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override {
        return _run(Call{std::move(program), std::move(arguments), timeout});
    }

private:
    QCoro::Task<CommandResult> _run(Call call) {
        const std::chrono::milliseconds timeout = call.timeout;
        _calls.push_back(call);
        CommandResult result = answer(call);
        const auto delay = _delay;
        if (delay.count() > 0) {
            const bool late = timeout.count() > 0 && delay > timeout;
            co_await QCoro::sleepFor(late ? timeout : delay);
            if (late)
                co_return timedOutResult();
        }
        co_return result;
    }

    CommandResult answer(const Call& call) {
        for (const auto& [needle, handler] : _rules)
            if (call.script().contains(needle))
                return handler(call);
        if (!_queue.empty()) {
            Handler h = std::move(_queue.front());
            _queue.pop_front();
            return h(call);
        }
        return _fallback ? _fallback(call) : succeeded();
    }

    std::vector<std::pair<QString, Handler>> _rules;
    std::deque<Handler> _queue;
    Handler _fallback;
    std::chrono::milliseconds _delay{0};
    QList<Call> _calls;
};

} // namespace quelbor
