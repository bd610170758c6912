/*
 * Runs the helper as a child process, turning its output and exit into signals and its input into
 * writes that can be awaited. Outside Windows, start() makes a pipe and gives its write end to a
 * HelperInput, which the writing methods then share with other threads. On Windows they use
 * QProcess's own channel and _input stays null. start() comes first: write() answers false unless
 * the process is running.
 */
#include "app/features/kestrivon/helper/windows_kestrivon.h"

#include "app/core/async_completion.h"
#include "app/features/kestrivon/helper/helper_input.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quelbor {

namespace {

// The helper as a child: its standard input and output are the protocol.
// Its input is a pipe of our own, written by a HelperInput, so that any
// thread may write to it (QProcess's own channel belongs to the main thread).
class ChildHelperLink : public HelperLink {
public:
    ChildHelperLink() {
        _process.setStandardErrorFile(QProcess::nullDevice());
        connect(&_process, &QProcess::readyReadStandardOutput, this,
                [this] { emit output(_process.readAllStandardOutput()); });
        connect(&_process, &QProcess::finished, this, [this](int code) {
            // What it wrote last arrives before its end.
            if (const QByteArray rest = _process.readAllStandardOutput(); !rest.isEmpty())
                emit output(rest);
            emit exited(code);
        });
    }
    ~ChildHelperLink() override {
        // Cut first, so that the waits below emit nothing from a link that is being destroyed.
        disconnect(&_process, nullptr, this, nullptr);
        closeInput();
        if (_process.state() != QProcess::NotRunning) {
            // With its input ended, the helper has two seconds to leave by itself; after that it
            // is killed and given one more to be gone.
            if (!_process.waitForFinished(2000))
                _process.kill();
            _process.waitForFinished(1000);
        }
        // Others may still hold the input through input(), so dropping the pointer alone would not
        // stop its thread.
        if (_input)
            _input->shutdown();
    }

    QCoro::Task<std::optional<QString>> start(QString exe) override {
        AsyncCompletion<std::optional<QString>> started;
        // Lives as long as this coroutine, and takes both connections with it when the start is
        // decided.
        QObject guard;
        connect(&_process, &QProcess::started, &guard, [started] { started.complete(std::nullopt); });
        connect(&_process, &QProcess::errorOccurred, &guard, [this, started](QProcess::ProcessError e) {
            // Other errors, such as a crash, concern a process that did start and do not answer
            // this wait.
            if (e == QProcess::FailedToStart)
                started.complete(_process.errorString());
        });
        _process.setProgram(exe);
        _process.setArguments({});
#ifndef Q_OS_WIN
        int ends[2];
        // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of
        // the write end would keep the helper from seeing its input end.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            co_return QStringLiteral("pipe: ") + QString::fromLocal8Bit(strerror(errno));
        // The child's standard input is the read end (dup2 drops its close-on-exec).
        _process.setStandardInputFile(QProcess::nullDevice());
        // Runs in the child just before the program is loaded, replacing the null device set
        // above. Only calls allowed between fork and exec, such as dup2, belong here.
        _process.setChildProcessModifier([readEnd = ends[0]] { ::dup2(readEnd, STDIN_FILENO); });
        _process.start();
        ::close(ends[0]);
        // This process has closed its read end by now, so a write can fail once the child is gone
        // instead of waiting for room.
        _input = std::make_shared<HelperInput>(makeFdSink(ends[1]));
#else
        _process.start();
#endif
        co_return co_await started;
    }

#ifndef Q_OS_WIN
    qint64 queuedInput() const override {
        return _input ? _input->queued() : 0;
    }

    // Written when the pipe took every byte.
    QCoro::Task<bool> write(QByteArray bytes, std::chrono::milliseconds limit) override {
        if (_process.state() != QProcess::Running)
            co_return false;
        co_return co_await writeAndWait(_input, std::move(bytes), limit);
    }

    void closeInput() override {
        if (_input)
            _input->close();
    }
#else
    qint64 queuedInput() const override {
        return _process.bytesToWrite();
    }

    QCoro::Task<bool> write(QByteArray bytes, std::chrono::milliseconds limit) override {
        if (_process.state() != QProcess::Running || _process.write(bytes) != bytes.size())
            co_return false;
        // Written when the pipe took every byte.
        AsyncCompletion<bool> flushed;
        auto guard = std::make_unique<QObject>();
        connect(&_process, &QProcess::bytesWritten, guard.get(), [this, flushed] {
            if (_process.bytesToWrite() == 0)
                flushed.complete(true);
        });
        connect(&_process, &QProcess::finished, guard.get(), [flushed] { flushed.complete(false); });
        QTimer::singleShot(limit, guard.get(), [flushed] { flushed.complete(false); });
        // Nothing may be left to send already, and then no further bytesWritten need come to end
        // the wait.
        if (_process.bytesToWrite() == 0)
            flushed.complete(true);
        co_return co_await flushed;
    }

    void closeInput() override {
        _process.closeWriteChannel();
    }
#endif

    std::shared_ptr<HelperInput> input() override {
        return _input;
    }

    QCoro::Task<bool> waitForExit(std::chrono::milliseconds limit) override {
        // A process that has ended does not emit finished again, so waiting would only run into
        // the limit.
        if (_process.state() == QProcess::NotRunning)
            co_return true;
        AsyncCompletion<bool> ended;
        auto guard = std::make_unique<QObject>();
        connect(&_process, &QProcess::finished, guard.get(), [ended] { ended.complete(true); });
        // The limit ends the wait and leaves the process running; killing it is up to the caller.
        QTimer::singleShot(limit, guard.get(), [ended] { ended.complete(false); });
        co_return co_await ended;
    }

    void kill() override {
        if (_process.state() != QProcess::NotRunning)
            _process.kill();
    }

private:
    QProcess _process;
    std::shared_ptr<HelperInput> _input;
};

} // namespace

std::unique_ptr<HelperLink> makeChildHelperLink() {
    return std::make_unique<ChildHelperLink>();
}

} // namespace quelbor
