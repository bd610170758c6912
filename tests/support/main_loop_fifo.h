#pragma once
// A named pipe that only the main thread's event loop feeds: whoever opens it
// for reading gets `bytes` once the main thread's loop has run with the
// reader waiting. Work that reads it on the main thread waits for good (the
// loop cannot run while it waits), so after `rescueAfter` a thread of the
// fifo's own ends the read with nothing and rescued() says so. A test reads
// through it to show that a slow reader leaves the main thread free.
// Unix only.

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quelbor::test {

class MainLoopFifo {
public:
    MainLoopFifo(QString path, QByteArray bytes,
                 std::chrono::milliseconds rescueAfter = std::chrono::seconds(20))
        : _path(std::move(path))
        , _bytes(std::move(bytes)) {
        ::mkfifo(_path.toLocal8Bit().constData(), 0600);
        _feeder.setInterval(5);
        QObject::connect(&_feeder, &QTimer::timeout, &_feeder, [this] {
            if (feed())
                _feeder.stop();
        });
        _feeder.start();
        _rescuer = std::thread([this, rescueAfter] {
            const auto until = std::chrono::steady_clock::now() + rescueAfter;
            while (!_done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!_done) {
                // A reader blocks the main thread: end its read with nothing.
                const int fd = ::open(_path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    bool expected = false;
                    if (_claimed.compare_exchange_strong(expected, true))
                        _rescued = true;
                    ::close(fd);
                    _done = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~MainLoopFifo() {
        _done = true;
        _rescuer.join();
        ::unlink(_path.toLocal8Bit().constData());
    }
    MainLoopFifo(const MainLoopFifo&) = delete;
    MainLoopFifo& operator=(const MainLoopFifo&) = delete;

    const QString& path() const { return _path; }
    bool fed() const { return _fed; }
    bool rescued() const { return _rescued; }

private:
    // On the main thread: succeeds once a reader has the fifo open.
    bool feed() {
        const int fd = ::open(_path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false; // ENXIO: nobody reads yet
        bool expected = false;
        if (_claimed.compare_exchange_strong(expected, true)) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            for (qsizetype at = 0; at < _bytes.size();) {
                const ssize_t n = ::write(fd, _bytes.constData() + at, size_t(_bytes.size() - at));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                at += n;
            }
            _fed = true;
        }
        ::close(fd);
        return true;
    }

    QString _path;
    QByteArray _bytes;
    QTimer _feeder;
    std::thread _rescuer;
    std::atomic<bool> _claimed{false}, _done{false}, _fed{false}, _rescued{false};
};

} // namespace quelbor::test
