#include "app/platform/window_host.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace quelbor {

// Windows reports the end of a modal size/move loop with WM_EXITSIZEMOVE; which
// of the two it was follows from whether the size changed since WM_ENTERSIZEMOVE.
class MoveSizeWatcher : public QObject, public QAbstractNativeEventFilter {
public:
    MoveSizeWatcher(QtWindowHost* host, QWindow* window)
        : _host(host)
        , _window(window) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~MoveSizeWatcher() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG" || !_window)
            return false;
        auto* msg = static_cast<MSG*>(message);
        if (msg->hwnd != reinterpret_cast<HWND>(_window->winId()))
            return false;
        if (msg->message == WM_ENTERSIZEMOVE) {
            _startSize = _window->size();
            _startPos = _window->position();
        } else if (msg->message == WM_EXITSIZEMOVE) {
            if (_window->size() != _startSize)
                emit _host->resizeEnded();
            if (_window->position() != _startPos)
                emit _host->moveEnded();
        }
        return false;
    }

private:
    QtWindowHost* _host;
    QPointer<QWindow> _window;
    QSize _startSize;
    QPoint _startPos;
};

namespace detail {
std::unique_ptr<QObject> makeNativeMoveSizeWatcher(QtWindowHost* host, QWindow* window) {
    return std::make_unique<MoveSizeWatcher>(host, window);
}
} // namespace detail

} // namespace quelbor
