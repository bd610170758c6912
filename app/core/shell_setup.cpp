#include "app/core/shell_setup.h"

#include "app/core/app_env.h"

namespace quelbor {

bool startsHidden(const QStringList& arguments, const Preferences& preferences) {
    return arguments.contains(QStringLiteral("--minimised")) || preferences.startMinimised;
}

std::unique_ptr<WindowSizeRecorder> configureShell(WindowHost& host, bool hidden,
                                                   std::shared_ptr<SharedPreferences> prefs,
                                                   std::optional<QSizeF> workArea) {
    const QSizeF size = WindowGeometry::fit(WindowGeometry::readRemembered(*prefs), workArea);
    const auto position = WindowGeometry::readPosition(*prefs, size, workArea);
    host.setSize(size);
    host.setMinimumSize(WindowGeometry::minimumFor(size));
    // The compact layout is made for narrow windows.
    if (!AppEnv::desktopLayout())
        host.setMinimumSize(QSizeF(360, 600));
    host.setTitle(QStringLiteral("Quelbor DNS"));
    if (!position)
        host.center();
    auto recorder = std::make_unique<WindowSizeRecorder>(prefs, &host);
    recorder->start();
    if (hidden) {
        host.hide(); // the tray icon is then the only sign of the application
    } else {
        if (position)
            host.move(*position);
        host.show();
        host.focus();
    }
    return recorder;
}

} // namespace quelbor
