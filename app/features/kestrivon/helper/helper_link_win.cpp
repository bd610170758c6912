// On Windows an unelevated application cannot hand an elevated child its
// pipes: the helper is started through the consent prompt and both sides meet
// on a pair of named pipes made here (helper_pipes.h: one instance each, this
// user and Administrators only). Their names and this process's id go to the
// helper on its command line; it checks that this process serves them, and
// this side checks that the helper it started opened them. The protocol over
// them is the one of standard input and output.
#include "app/core/async_completion.h"
#include "app/core/off_thread.h"
#include "app/features/kestrivon/helper/elevated_launch.h"
#include "app/features/kestrivon/helper/helper_drain.h"
#include "app/features/kestrivon/helper/helper_input.h"
#include "app/features/kestrivon/helper/helper_pipes.h"
#include "app/features/kestrivon/helper/windows_kestrivon.h"
#include "app/platform/elevated_start.h"
#include "app/platform/elevation_folder.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWinEventNotifier>

#include <mutex>
#include <utility>

namespace quelbor {

using namespace std::chrono_literals;

namespace {

// One overlapped operation on a pipe with its own event.
struct PipeOp {
    OVERLAPPED ov{};
    bool pending = false;
    PipeOp() { ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~PipeOp() { CloseHandle(ov.hEvent); }
    PipeOp(const PipeOp&) = delete;
    PipeOp& operator=(const PipeOp&) = delete;
    void reset() {
        ResetEvent(ov.hEvent);
        const HANDLE e = ov.hEvent;
        ov = OVERLAPPED{};
        ov.hEvent = e;
    }
    // The operation is over before its OVERLAPPED may go.
    void cancel(void* pipe) {
        if (!pending)
            return;
        CancelIoEx(static_cast<HANDLE>(pipe), &ov);
        DWORD n = 0;
        GetOverlappedResult(static_cast<HANDLE>(pipe), &ov, &n, TRUE);
        pending = false;
    }
};

// Starts a connect; true when the client is already there.
bool beginConnect(void* pipe, PipeOp& op) {
    op.reset();
    if (ConnectNamedPipe(static_cast<HANDLE>(pipe), &op.ov))
        return true;
    const DWORD e = GetLastError();
    op.pending = e == ERROR_IO_PENDING;
    return e == ERROR_PIPE_CONNECTED;
}

bool connectDone(void* pipe, PipeOp& op) {
    if (!op.pending)
        return true;
    DWORD n = 0;
    if (!GetOverlappedResult(static_cast<HANDLE>(pipe), &op.ov, &n, FALSE))
        return false;
    op.pending = false;
    return true;
}

// The helper's input pipe as HelperInput's writing thread uses it: one
// overlapped write at a time, waited for there.
class PipeSink : public HelperInput::Sink {
public:
    explicit PipeSink(void* pipe)
        : _pipe(static_cast<HANDLE>(pipe))
        , _stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~PipeSink() override {
        if (_flusher)
            CloseHandle(_flusher);
        CloseHandle(_stop);
    }

    qint64 write(const char* data, qint64 size) override {
        _op.reset();
        if (!WriteFile(_pipe, data, DWORD(size), nullptr, &_op.ov) && GetLastError() != ERROR_IO_PENDING)
            return -1;
        _op.pending = true;
        const HANDLE both[2] = {_op.ov.hEvent, _stop};
        if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
            _op.cancel(_pipe);
            return -1;
        }
        DWORD n = 0;
        const bool ok = GetOverlappedResult(_pipe, &_op.ov, &n, FALSE);
        _op.pending = false;
        return ok && n > 0 ? qint64(n) : -1;
    }
    void interrupt() override {
        std::lock_guard lock(_mutex);
        _stopped = true;
        SetEvent(_stop);
        if (_flusher)
            CancelSynchronousIo(_flusher);
    }
    // What the helper has not read yet would be lost by the disconnect: flushed first.
    void finish() override {
        {
            std::lock_guard lock(_mutex);
            if (_finished)
                return;
            _finished = true;
            if (!_stopped)
                _flusher = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
        }
        if (_flusher)
            FlushFileBuffers(_pipe);
        {
            std::lock_guard lock(_mutex);
            if (_flusher)
                CloseHandle(_flusher);
            _flusher = nullptr;
        }
        DisconnectNamedPipe(_pipe);
    }

private:
    HANDLE _pipe;
    HANDLE _stop;
    PipeOp _op;
    std::mutex _mutex;
    HANDLE _flusher = nullptr; // the writing thread while it flushes
    bool _stopped = false;
    bool _finished = false;
};

class ElevatedHelperLink : public HelperLink {
public:
    ElevatedHelperLink() {
        // A copy of the helper's end that lives on elsewhere keeps the read
        // open: after the bound it is given up.
        _drain.onGiveUp = [this] {
            _read.cancel(_pipes.out);
            _outEnded = true;
        };
        connect(&_drain, &HelperDrain::drained, this, [this](int code) {
            if (_readNote)
                _readNote->setEnabled(false);
            emit exited(code);
        });
    }
    ~ElevatedHelperLink() override {
        // The notifiers go before the handles they wait on.
        _exit.reset();
        _readNote.reset();
        if (_input)
            _input->shutdown(); // its thread writes to the pipe closed below
        for (auto* op : {&_connectIn, &_connectOut})
            op->cancel(op == &_connectOut ? _pipes.out : _pipes.in);
        _read.cancel(_pipes.out);
        closeHelperPipes(_pipes);
        closeProcess(_process);
    }

    QCoro::Task<std::optional<QString>> start(QString exe) override {
        // What runs elevated, and the adapter's DLL it loads from its folder,
        // must be beyond a standard user's reach.
        const QString folder = QFileInfo(exe).absolutePath();
        if (const auto problem =
                unsafeForElevation(exe, {QDir::toNativeSeparators(folder + QStringLiteral("/wintun.dll"))}))
            co_return QStringLiteral("not started elevated: ") + *problem;
        const QString tag = QStringLiteral("quelbor-kestrivon-") + newRequestId();
        if (const unsigned long e = createHelperPipes(tag.toStdWString(), _pipes))
            co_return QStringLiteral("pipes: error %1").arg(e);
        bool inUp = beginConnect(_pipes.in, _connectIn);
        bool outUp = beginConnect(_pipes.out, _connectOut);
        // The consent prompt waits for the user: off the UI thread.
        QPointer<ElevatedHelperLink> alive(this);
        const std::wstring file = exe.toStdWString();
        const std::wstring tail = helperPipeParameters(_pipes, GetCurrentProcessId());
        // Kept until the prompt is answered; the window the prompt comes to the front over.
        auto owner = std::make_shared<PromptOwner>();
        void* ownerWindow = owner->handle();
        const std::function<ElevatedChild()> prompt = [file, tail, ownerWindow] {
            return startElevated(file, tail, ownerWindow);
        };
        const ElevatedChild child = co_await offThread(prompt);
        owner.reset();
        if (!alive) {
            closeProcess(child.process);
            co_return QStringLiteral("gone");
        }
        if (!child.process)
            co_return QStringLiteral("elevation refused or failed (%1)").arg(child.error);
        _process = child.process;
        _exit = std::make_unique<QWinEventNotifier>(static_cast<HANDLE>(_process));
        connect(_exit.get(), &QWinEventNotifier::activated, this, [this] {
            _exit->setEnabled(false);
            // Everything the helper wrote is in the pipe: its last lines come
            // before the exit, read as they arrive (on the event loop).
            if (!_read.pending)
                outputOver();
            _drain.processEnded(static_cast<int>(exitCodeOf(_process)));
        });

        // Only the process just started may be at the other end.
        QPointer<ElevatedHelperLink> self(this);
        for (int waited = 0;; ++waited) {
            inUp = inUp || connectDone(_pipes.in, _connectIn);
            outUp = outUp || connectDone(_pipes.out, _connectOut);
            if (inUp && outUp)
                break;
            const unsigned long code = exitCodeOf(_process);
            if (code == helperPipesRefusedExit)
                co_return QStringLiteral("the helper refused its pipes");
            if (code != STILL_ACTIVE)
                co_return QStringLiteral("the helper did not open its pipes");
            if (waited > 150) {
                kill();
                co_return QStringLiteral("the helper did not open its pipes");
            }
            AsyncCompletion<bool> tick;
            QTimer::singleShot(200, [tick] { tick.complete(true); });
            co_await tick;
            if (!self)
                co_return QStringLiteral("gone");
        }
        const unsigned long helperPid = processIdOf(_process);
        for (void* end : {_pipes.in, _pipes.out})
            if (pipeClientProcessId(end) != helperPid) {
                kill();
                co_return QStringLiteral("a pipe was opened by another process");
            }
        _readNote = std::make_unique<QWinEventNotifier>(_read.ov.hEvent);
        connect(_readNote.get(), &QWinEventNotifier::activated, this, [this] { readSome(); });
        _input = std::make_shared<HelperInput>(std::make_unique<PipeSink>(_pipes.in));
        beginRead();
        co_return std::nullopt;
    }

    qint64 queuedInput() const override { return _input ? _input->queued() : 0; }

    // A writing thread of the input's own takes the lines to the pipe, in
    // order, also those of the DNS thread (input()).
    QCoro::Task<bool> write(QByteArray bytes, std::chrono::milliseconds limit) override {
        if (!_input)
            co_return false;
        co_return co_await writeAndWait(_input, std::move(bytes), limit);
    }

    void closeInput() override {
        if (_input)
            _input->close();
    }

    std::shared_ptr<HelperInput> input() override { return _input; }

    QCoro::Task<bool> waitForExit(std::chrono::milliseconds limit) override {
        if (!_process || exitCodeOf(_process) != STILL_ACTIVE)
            co_return true;
        AsyncCompletion<bool> ended;
        auto guard = std::make_unique<QObject>();
        connect(this, &HelperLink::exited, guard.get(), [ended] { ended.complete(true); });
        QTimer::singleShot(limit, guard.get(), [ended] { ended.complete(false); });
        co_return co_await ended;
    }

    void kill() override {
        if (_process)
            terminate(_process);
    }

private:
    void beginRead() {
        while (!_outEnded) {
            _read.reset();
            if (ReadFile(static_cast<HANDLE>(_pipes.out), _buf, sizeof _buf, nullptr, &_read.ov) ||
                GetLastError() == ERROR_IO_PENDING) {
                _read.pending = true;
                return;
            }
            outputOver(); // a broken pipe: the helper closed its end
        }
    }

    void outputOver() {
        _outEnded = true;
        _drain.outputEnded();
    }

    // Takes a finished read and starts the next; never waits.
    void readSome() {
        if (!_read.pending)
            return;
        DWORD n = 0;
        const bool ok = GetOverlappedResult(static_cast<HANDLE>(_pipes.out), &_read.ov, &n, FALSE);
        if (!ok && GetLastError() == ERROR_IO_INCOMPLETE)
            return;
        _read.pending = false;
        if (n > 0)
            emit output(QByteArray(_buf, int(n)));
        if (!ok)
            outputOver();
        else
            beginRead();
    }

    HelperPipes _pipes;
    PipeOp _connectIn, _connectOut, _read;
    char _buf[16384];
    bool _outEnded = false;
    std::shared_ptr<HelperInput> _input;
    void* _process = nullptr;
    std::unique_ptr<QWinEventNotifier> _exit, _readNote;
    HelperDrain _drain;
};

} // namespace

std::unique_ptr<HelperLink> makeHelperLink() {
    return std::make_unique<ElevatedHelperLink>();
}

} // namespace quelbor
