// The IP helper's route change notice. Its callbacks come once per changed
// row on a system thread: they only mark the change, and a thread of ours
// reads the table once a burst has settled.

#include "kestrivon/os/iphlp_win.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kestrivon/os/default_route_watch.h"

namespace kestrivon {

namespace {

class IpHelperNotice final : public RouteNotice {
public:
    explicit IpHelperNotice(std::function<void()> onChange)
        : _onChange(std::move(onChange))
        , _thread([this] { run(); }) {}
    ~IpHelperNotice() override {
        // Waits for callbacks in progress; none comes after it.
        if (_handle)
            win::ipHelper().CancelMibChangeNotify2(_handle);
        {
            std::lock_guard lock(_mu);
            _stopped = true;
        }
        _cv.notify_all();
        _thread.join();
    }

    bool start(std::string* error) {
        auto& ip = win::ipHelper();
        if (!ip.NotifyRouteChange2 || !ip.CancelMibChangeNotify2) {
            *error = "iphlpapi.dll has no route change notice";
            return false;
        }
        if (DWORD rc = ip.NotifyRouteChange2(AF_INET, &IpHelperNotice::changed, this, FALSE, &_handle);
            rc != NO_ERROR) {
            _handle = nullptr;
            *error = win::winError("NotifyRouteChange2", rc);
            return false;
        }
        return true;
    }

private:
    static VOID WINAPI changed(PVOID context, PMIB_IPFORWARD_ROW2, MIB_NOTIFICATION_TYPE) {
        auto* self = static_cast<IpHelperNotice*>(context);
        {
            std::lock_guard lock(self->_mu);
            self->_pending = true;
        }
        self->_cv.notify_all();
    }

    void run() {
        std::unique_lock lock(_mu);
        for (;;) {
            _cv.wait(lock, [&] { return _pending || _stopped; });
            if (_stopped)
                return;
            // Let the burst settle: later callbacks only keep the mark.
            _cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return _stopped; });
            if (_stopped)
                return;
            _pending = false;
            lock.unlock();
            _onChange();
            lock.lock();
        }
    }

    std::function<void()> _onChange;
    HANDLE _handle = nullptr;
    std::mutex _mu;
    std::condition_variable _cv;
    bool _pending = false, _stopped = false;
    std::thread _thread; // last
};

} // namespace

std::unique_ptr<RouteNotice> startRouteNotice(std::function<void()> onChange, std::string* error) {
    auto n = std::make_unique<IpHelperNotice>(std::move(onChange));
    if (!n->start(error))
        return nullptr;
    return n;
}

} // namespace kestrivon
