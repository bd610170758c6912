#include "app/platform/quit_requests.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace quelbor {

namespace {

// Both messages run the shutdown; the second finds it done. Qt still sees
// them afterwards, so its own session handling is unchanged.
class SessionEndFilter : public QObject, public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(std::function<void()> onQuit)
        : _onQuit(std::move(onQuit)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~SessionEndFilter() override {
        if (auto* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG" || !_onQuit)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        const bool ending =
            msg->message == WM_QUERYENDSESSION || (msg->message == WM_ENDSESSION && msg->wParam == TRUE);
        if (ending)
            _onQuit();
        return false;
    }

private:
    std::function<void()> _onQuit;
};

} // namespace

std::unique_ptr<QObject> watchQuitRequests(std::function<void()> onQuit) {
    return std::make_unique<SessionEndFilter>(std::move(onQuit));
}

} // namespace quelbor
