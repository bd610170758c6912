#include "app/platform/quit_requests.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quelbor {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes a byte; the UI thread reads it.
int gWakeFds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(gWakeFds[0], &byte, 1);
}

class SignalWatcher : public QObject {
public:
    explicit SignalWatcher(std::function<void()> onQuit)
        : _onQuit(std::move(onQuit)) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gWakeFds) != 0) {
            qDebug().noquote() << "quit: no signal watch -" << strerror(errno);
            return;
        }
        _notifier = new QSocketNotifier(gWakeFds[1], QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[16];
            while (::read(gWakeFds[1], buffer, sizeof buffer) > 0) {
            }
            if (_onQuit)
                _onQuit();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int s : kSignals)
            ::sigaction(s, &action, nullptr);
    }
    ~SignalWatcher() override {
        if (!_notifier)
            return;
        for (const int s : kSignals)
            ::signal(s, SIG_DFL);
        ::close(gWakeFds[0]);
        ::close(gWakeFds[1]);
        gWakeFds[0] = gWakeFds[1] = -1;
    }

private:
    std::function<void()> _onQuit;
    QSocketNotifier* _notifier = nullptr;
};

} // namespace

std::unique_ptr<QObject> watchQuitRequests(QuitRequestHooks hooks) {
    return std::make_unique<SignalWatcher>(std::move(hooks.onQuit));
}

} // namespace quelbor
