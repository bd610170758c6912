// The kit group: each scene under kit_scenes/ in the dark and the light
// palette, to <scene>-<palette>.png. Scenes named desk_* are drawn in the
// desktop themes. A new scene is a new file there.
#include "app/desktop/widgets/desk_theme.h"
#include "app/platform/motion_policy.h"
#include "app/ui_kit/kit_context.h"
#include "tools/render/offscreen.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quelbor::render {

namespace {

bool renderScene(const QFileInfo& scene, bool dark, bool still) {
    const QString name = scene.baseName() + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    if (!Run::current().wants(name))
        return true;
    QQmlEngine engine;
    SettableMotionPolicy motion(still);
    const bool desk = scene.baseName().startsWith(QLatin1String("desk_"));
    const kit::AppThemeData theme =
        desk ? (dark ? desk::DeskTheme::darkTheme() : desk::DeskTheme::lightTheme())
             : (dark ? kit::AppTheme::darkTheme() : kit::AppTheme::lightTheme());
    kit::installKit(engine,
                    {.motionPolicy = &motion, .haptics = nullptr, .colorScheme = nullptr, .theme = theme});
    QQmlComponent component(&engine, QUrl::fromLocalFile(scene.absoluteFilePath()));
    std::unique_ptr<QObject> object(component.create());
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(scene.fileName()), qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    kit::mirrorWindow(engine, window);
    window.setColor(theme.colors().background);
    const int w = item->width() > 0 ? int(item->width()) : 480;
    const int h =
        item->height() > 0 ? int(item->height()) : int(std::max<qreal>(item->implicitHeight(), 200));
    window.resize(w, h);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(w, h));
    window.show();
    // Entrances and count-ups settle; pulses and spinners are caught mid-way.
    settle(std::chrono::milliseconds(still ? 100 : 900));
    const bool saved = shoot(window, name, item);
    item->setParentItem(nullptr);
    return saved;
}

} // namespace

bool kit(Run& run) {
    // The check looks at the scenes still (QUELBOR_REDUCE_MOTION=1 does too).
    const bool still = run.check || qEnvironmentVariable("QUELBOR_REDUCE_MOTION") == QLatin1String("1");
    bool ok = true;
    const auto scenes =
        QDir(QStringLiteral(QUELBOR_RENDER_KIT_SCENES)).entryInfoList({"*.qml"}, QDir::Files, QDir::Name);
    for (const QFileInfo& scene : scenes)
        for (bool dark : {true, false})
            ok &= renderScene(scene, dark, still);
    return ok;
}

} // namespace quelbor::render
