#include "app/net/network_changes.h"

#include <QMutex>

#include <vector>

namespace quelbor {
namespace {

struct Subscriber {
    QObject* context;
    std::function<void()> onChange;
};

QMutex& subscribersLock() {
    static QMutex lock;
    return lock;
}

std::vector<std::shared_ptr<Subscriber>>& subscribers() {
    static std::vector<std::shared_ptr<Subscriber>> all;
    return all;
}

} // namespace

std::shared_ptr<void> NetworkChanges::subscribe(QObject* context, std::function<void()> onChange) {
    auto s = std::make_shared<Subscriber>(Subscriber{context, std::move(onChange)});
    {
        QMutexLocker locked(&subscribersLock());
        subscribers().push_back(s);
    }
    // Gone from the list before the caller's context can go: a call queued
    // before that is dropped with the context, or runs while it still lives.
    return std::shared_ptr<void>(nullptr, [weak = std::weak_ptr<Subscriber>(s)](void*) {
        QMutexLocker locked(&subscribersLock());
        std::erase_if(subscribers(), [&](const std::shared_ptr<Subscriber>& x) { return x == weak.lock(); });
    });
}

void NetworkChanges::report() {
    QMutexLocker locked(&subscribersLock());
    for (const auto& s : subscribers())
        QMetaObject::invokeMethod(s->context, s->onChange, Qt::QueuedConnection);
}

} // namespace quelbor
