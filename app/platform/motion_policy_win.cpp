#include "app/platform/motion_policy.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace quelbor {
namespace {

bool clientAreaAnimationOff() {
    BOOL on = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0))
        return false;
    return !on;
}

// Follows WM_SETTINGCHANGE, which Windows broadcasts to top-level windows when
// the animation setting changes.
class WindowsMotionPolicy : public MotionPolicy, public QAbstractNativeEventFilter {
public:
    explicit WindowsMotionPolicy(QObject* parent)
        : MotionPolicy(parent)
        , _reduce(clientAreaAnimationOff()) {
        if (auto* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    ~WindowsMotionPolicy() override {
        if (auto* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    bool reduceMotion() const override { return _reduce; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SETTINGCHANGE) {
            const bool now = clientAreaAnimationOff();
            if (now != _reduce) {
                _reduce = now;
                emit changed();
            }
        }
        return false;
    }

private:
    bool _reduce;
};

} // namespace

std::unique_ptr<MotionPolicy> createSystemMotionPolicy(QObject* parent) {
    return std::make_unique<WindowsMotionPolicy>(parent);
}

} // namespace quelbor
