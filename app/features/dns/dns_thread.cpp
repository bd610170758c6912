#include "app/features/dns/dns_thread.h"

#include <QCoreApplication>

namespace quelbor {
namespace {

class DnsLoop : public QThread {
public:
    explicit DnsLoop(QObject* worker)
        : _worker(worker) {}

protected:
    void run() override {
        exec();
        // What was posted before the end still runs: a forwarder's last
        // teardown and the aborted exchanges it hands back. A few passes,
        // since each may post more.
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::sendPostedEvents();
        delete _worker;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    QObject* _worker;
};

std::weak_ptr<DnsThread>& shared() {
    static std::weak_ptr<DnsThread> s;
    return s;
}

// Called first thing as the application object is destroyed, before it
// takes Qt's TLS backend down (on its `destroyed`): a thread still held by
// then (by objects the application object owns) ends here.
void endWithTheApplication() {
    if (auto running = shared().lock())
        running->end();
}

} // namespace

DnsThread::DnsThread()
    : _worker(new QObject) {
    // Qt's own event loop on this thread, not GLib's. Under GLib every socket
    // notifier switched on or off (each read and write of a socket does) and
    // every posted event writes to the loop's wake-up descriptor: several
    // system calls a query. Qt reads the variable as a thread starts and only
    // for threads, never for the main one; later threads (the pool's) get
    // Qt's loop too, which serves them as well.
    if (qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
    _thread = std::make_unique<DnsLoop>(_worker);
    _thread->setObjectName(QStringLiteral("dns"));
    _worker->moveToThread(_thread.get());
    // Above the UI's work: a lookup of the whole computer waits on this thread.
    _thread->start(QThread::HighPriority);
}

DnsThread::~DnsThread() {
    end();
}

void DnsThread::end() {
    if (_ended)
        return;
    _ended = true;
    _thread->quit();
    _thread->wait();
}

std::shared_ptr<DnsThread> DnsThread::acquire() {
    Q_ASSERT(!QCoreApplication::instance() ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    if (auto running = shared().lock())
        return running;
    static const bool routineAdded = [] {
        qAddPostRoutine(endWithTheApplication);
        return true;
    }();
    Q_UNUSED(routineAdded);
    auto made = std::make_shared<DnsThread>();
    shared() = made;
    return made;
}

void DnsThread::post(std::function<void()> work) {
    if (_ended)
        return; // the worker is gone with the thread
    QMetaObject::invokeMethod(_worker, std::move(work), Qt::QueuedConnection);
}

} // namespace quelbor
