#include "app/platform/color_scheme.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QSettings>

#include <windows.h>

namespace quelbor {
namespace {

bool appsUseDark() {
    QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // Absent on old systems: they have no dark mode, so light.
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
}

// Windows announces a change of the colour mode with WM_SETTINGCHANGE and the
// text "ImmersiveColorSet".
class WindowsColorScheme : public ColorScheme, public QAbstractNativeEventFilter {
public:
    explicit WindowsColorScheme(QObject* parent)
        : ColorScheme(parent)
        , _dark(appsUseDark()) {
        if (auto* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    ~WindowsColorScheme() override {
        if (auto* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    bool prefersDark() const override { return _dark; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SETTINGCHANGE && msg->lParam &&
            lstrcmpiW(reinterpret_cast<LPCWSTR>(msg->lParam), L"ImmersiveColorSet") == 0) {
            const bool now = appsUseDark();
            if (now != _dark) {
                _dark = now;
                emit changed();
            }
        }
        return false;
    }

private:
    bool _dark;
};

} // namespace

std::unique_ptr<ColorScheme> createSystemColorScheme(QObject* parent) {
    return std::make_unique<WindowsColorScheme>(parent);
}

} // namespace quelbor
