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

} // namespace

DnsThread::DnsThread()
    : _worker(new QObject) {
    _thread = std::make_unique<DnsLoop>(_worker);
    _thread->setObjectName(QStringLiteral("dns"));
    _worker->moveToThread(_thread.get());
    _thread->start();
}

DnsThread::~DnsThread() {
    _thread->quit();
    _thread->wait();
}

std::shared_ptr<DnsThread> DnsThread::acquire() {
    Q_ASSERT(!QCoreApplication::instance() ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    if (auto running = shared().lock())
        return running;
    auto made = std::make_shared<DnsThread>();
    shared() = made;
    return made;
}

void DnsThread::post(std::function<void()> work) {
    QMetaObject::invokeMethod(_worker, std::move(work), Qt::QueuedConnection);
}

} // namespace quelbor
