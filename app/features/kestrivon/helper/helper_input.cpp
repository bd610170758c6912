/*
 * Passes bytes from any thread to one writing thread through a queue under a mutex, and tells each
 * writer whether its bytes went out. write() queues a piece and wakes drain(), which feeds it to
 * the sink and then runs its callback. close() lets the queue empty first, while shutdown()
 * abandons it. writeAndWait() carries the callback's answer back to the awaiting coroutine's
 * thread, and FdSink does the actual writing outside Windows.
 */
#include "app/features/kestrivon/helper/helper_input.h"

#include "app/core/async_completion.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace quelbor {

using namespace std::chrono_literals;

HelperInput::HelperInput(std::unique_ptr<Sink> sink)
    : _sink(std::move(sink)) {
    _writer = std::thread([this] { drain(); });
}

HelperInput::~HelperInput() {
    shutdown();
}

void HelperInput::shutdown() {
    {
        std::lock_guard lock(_mutex);
        _ending = true;
    }
    _wake.notify_all();
    // The writer waits either on the condition variable or inside the sink, so both are woken;
    // without this the join could hang on a full pipe.
    _sink->interrupt();
    // Two threads may shut down at once: the second waits here until the first has joined, then
    // finds nothing left to join.
    std::lock_guard join(_joinMutex);
    if (_writer.joinable())
        _writer.join();
}

bool HelperInput::write(QByteArray bytes, Taken taken) {
    {
        std::lock_guard lock(_mutex);
        if (_closed || _broken || _ending)
            return false;
        _queued += bytes.size();
        _pieces.push_back({std::move(bytes), std::move(taken)});
    }
    _wake.notify_one();
    return true;
}

qint64 HelperInput::queued() const {
    std::lock_guard lock(_mutex);
    return _queued;
}

void HelperInput::close() {
    {
        std::lock_guard lock(_mutex);
        _closed = true;
    }
    _wake.notify_one();
}

void HelperInput::drain() {
#ifndef _WIN32
    // A helper that went away makes the write fail rather than end the application.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
#endif
    for (;;) {
        QByteArray bytes;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _ending || !_pieces.empty() || _closed; });
            if (_ending)
                break;
            if (_pieces.empty()) { // closed, and everything went out
                lock.unlock();
                _sink->finish();
                return;
            }
            // The piece stays at the front while it is written, so a failure finds its callback
            // among the lost ones.
            bytes = _pieces.front().bytes;
        }
        qint64 done = 0;
        bool failed = false;
        // The sink may take a part only: if it takes 4 of 10 bytes, _queued falls by 4 and the
        // next write starts at offset 4 with 6 left. An empty piece skips the loop and counts as
        // taken.
        while (done < bytes.size()) {
            const qint64 n = _sink->write(bytes.constData() + done, bytes.size() - done);
            std::lock_guard lock(_mutex);
            if (n <= 0 || _ending) {
                failed = true;
                break;
            }
            _queued -= n;
            done += n;
        }
        if (failed)
            break;
        Taken taken;
        {
            std::lock_guard lock(_mutex);
            taken = std::move(_pieces.front().taken);
            _pieces.pop_front();
        }
        // Called without the lock, so the callback may itself call write() or queued().
        if (taken)
            taken(true);
    }
    // Ended or broken: nothing more goes out, and every waiting writer learns it.
    std::deque<Piece> lost;
    {
        std::lock_guard lock(_mutex);
        // Set under the same lock as the swap: a later write() is refused instead of landing in a
        // queue that no thread empties.
        _broken = true;
        lost.swap(_pieces);
        _queued = 0;
    }
    for (Piece& p : lost)
        if (p.taken)
            p.taken(false);
    _sink->finish();
}

namespace {

// Where the writing thread's answer comes back: an object on the awaiting
// thread, dropped (under the lock, so no post can race it) when the awaiter
// stops waiting.
struct ReturnAddress {
    std::mutex mutex;
    QObject* here = nullptr;
};

} // namespace

QCoro::Task<bool> writeAndWait(std::shared_ptr<HelperInput> input, QByteArray bytes,
                               std::chrono::milliseconds limit) {
    if (!input)
        co_return false;
    auto here = std::make_unique<QObject>();
    // Shared with the callback, which can outlive this coroutine when the limit passes first.
    auto address = std::make_shared<ReturnAddress>();
    address->here = here.get();
    AsyncCompletion<bool> taken;
    const bool queued = input->write(std::move(bytes), [address, taken](bool ok) {
        std::lock_guard lock(address->mutex);
        if (address->here)
            QMetaObject::invokeMethod(
                address->here, [taken, ok] { taken.complete(ok); }, Qt::QueuedConnection);
    });
    if (!queued)
        co_return false;
    // The limit ends only the waiting: the bytes stay queued and may still go out after the caller
    // got false.
    QTimer::singleShot(limit, here.get(), [taken] { taken.complete(false); });
    const bool ok = co_await taken;
    {
        std::lock_guard lock(address->mutex);
        address->here = nullptr;
    }
    co_return ok;
}

#ifndef _WIN32
namespace {

class FdSink : public HelperInput::Sink {
public:
    explicit FdSink(int fd)
        : _fd(fd)
        , _stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // With a blocking descriptor a full pipe would hold the thread inside write(), where
        // interrupt() could not reach it; now the wait happens in poll().
        fcntl(_fd, F_SETFL, fcntl(_fd, F_GETFL) | O_NONBLOCK);
    }
    ~FdSink() override {
        finish();
        if (_stop >= 0)
            ::close(_stop);
    }

    qint64 write(const char* data, qint64 size) override {
        if (_fd < 0)
            return -1;
        for (;;) {
            const ssize_t n = ::write(_fd, data, size_t(size));
            if (n > 0)
                return n;
            if (n == 0)
                return -1;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
            pollfd fds[2] = {{_fd, POLLOUT, 0}, {_stop, POLLIN, 0}};
            const int r = ::poll(fds, 2, -1);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0 || (fds[1].revents & POLLIN))
                return -1;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return -1;
        }
    }
    void interrupt() override {
        const quint64 one = 1;
        // The event is not read back, so it stays readable and later waits in poll() end at once
        // too.
        [[maybe_unused]] const ssize_t n = ::write(_stop, &one, sizeof one);
    }
    void finish() override {
        if (_fd >= 0)
            ::close(_fd);
        // Makes a second call harmless: the destructor calls this again after drain() has, and the
        // number may belong to another file by then.
        _fd = -1;
    }

private:
    int _fd;
    int _stop;
};

} // namespace

std::unique_ptr<HelperInput::Sink> makeFdSink(int fd) {
    return std::make_unique<FdSink>(fd);
}
#endif

} // namespace quelbor
