// On Windows an unelevated application cannot hand an elevated child its
// pipes: the helper is started through the consent prompt and both sides meet
// on a pair of named pipes that only the current user may open. Their names
// are random and go to the helper on its command line; the protocol over them
// is the one of standard input and output.
#include "app/core/async_completion.h"
#include "app/core/off_thread.h"
#include "app/features/kestrivon/elevated_launch.h"
#include "app/features/kestrivon/windows_kestrivon.h"

#include <windows.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWinEventNotifier>

namespace quelbor {

using namespace std::chrono_literals;

namespace {

class ElevatedHelperLink : public HelperLink {
public:
    ~ElevatedHelperLink() override {
        if (_in)
            _in->disconnectFromServer();
        closeProcess(_process);
    }

    QCoro::Task<std::optional<QString>> start(QString exe) override {
        const QString tag = QStringLiteral("quelbor-kestrivon-") + newRequestId();
        for (QLocalServer* s : {&_inServer, &_outServer}) {
            s->setSocketOptions(QLocalServer::UserAccessOption);
            s->setMaxPendingConnections(1);
        }
        if (!_inServer.listen(tag + QStringLiteral("-in")) ||
            !_outServer.listen(tag + QStringLiteral("-out")))
            co_return QStringLiteral("pipes: ") + _inServer.errorString() + _outServer.errorString();
        const QString params = QStringLiteral("--pipes \"\\\\.\\pipe\\") + tag +
                               QStringLiteral("-in\" \"\\\\.\\pipe\\") + tag + QStringLiteral("-out\"");
        // The consent prompt waits for the user: off the UI thread.
        QPointer<ElevatedHelperLink> alive(this);
        const std::wstring file = exe.toStdWString(), tail = params.toStdWString();
        const std::function<ElevatedChild()> prompt = [file, tail] { return startElevated(file, tail); };
        const ElevatedChild child = co_await offThread(prompt);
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
            if (_out)
                emit output(_out->readAll());
            emit exited(static_cast<int>(exitCodeOf(_process)));
        });

        // Only this user can open the pipes; of those, only the process just started is taken.
        QPointer<ElevatedHelperLink> self(this);
        for (int waited = 0; !(_inServer.hasPendingConnections() && _outServer.hasPendingConnections());
             ++waited) {
            if (waited > 150 || exitCodeOf(_process) != STILL_ACTIVE)
                co_return QStringLiteral("the helper did not open its pipes");
            AsyncCompletion<bool> tick;
            QTimer::singleShot(200, [tick] { tick.complete(true); });
            co_await tick;
            if (!self)
                co_return QStringLiteral("gone");
        }
        _in = _inServer.nextPendingConnection();
        _out = _outServer.nextPendingConnection();
        _inServer.close();
        _outServer.close();
        const unsigned long helperPid = processIdOf(_process);
        for (QLocalSocket* end : {_in, _out})
            if (pipeClientProcessId(reinterpret_cast<void*>(end->socketDescriptor())) != helperPid) {
                kill();
                co_return QStringLiteral("a pipe was opened by another process");
            }
        connect(_out, &QLocalSocket::readyRead, this, [this] { emit output(_out->readAll()); });
        co_return std::nullopt;
    }

    qint64 queuedInput() const override { return _in ? _in->bytesToWrite() : 0; }

    QCoro::Task<bool> write(QByteArray bytes, std::chrono::milliseconds limit) override {
        if (!_in || _in->state() != QLocalSocket::ConnectedState || _in->write(bytes) != bytes.size())
            co_return false;
        AsyncCompletion<bool> flushed;
        auto guard = std::make_unique<QObject>();
        connect(_in, &QLocalSocket::bytesWritten, guard.get(), [this, flushed] {
            if (_in->bytesToWrite() == 0)
                flushed.complete(true);
        });
        connect(_in, &QLocalSocket::disconnected, guard.get(), [flushed] { flushed.complete(false); });
        QTimer::singleShot(limit, guard.get(), [flushed] { flushed.complete(false); });
        if (_in->bytesToWrite() == 0)
            flushed.complete(true);
        co_return co_await flushed;
    }

    void closeInput() override {
        if (_in)
            _in->disconnectFromServer();
    }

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
    QLocalServer _inServer, _outServer;
    QLocalSocket* _in = nullptr;
    QLocalSocket* _out = nullptr;
    void* _process = nullptr;
    std::unique_ptr<QWinEventNotifier> _exit;
};

} // namespace

std::unique_ptr<HelperLink> makeHelperLink() {
    return std::make_unique<ElevatedHelperLink>();
}

} // namespace quelbor
