// render_kit [out-dir] [scene-name...]: renders each scene under scenes/ in the
// dark and the light palette, right to left, to <out-dir>/<scene>-<palette>.png.
// Scenes named desk_* are drawn in the desktop themes.
#include "app/desktop/widgets/desk_theme.h"
#include "app/platform/motion_policy.h"
#include "app/ui_kit/kit_context.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

using namespace quelbor;

namespace {

// Scenes must render without a QML warning; each one is counted.
int gWarnings = 0;
QtMessageHandler gPrevious = nullptr;
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg)
        ++gWarnings;
    if (gPrevious)
        gPrevious(type, context, message);
}

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool render(const QFileInfo& scene, bool dark, const QString& outDir, bool still) {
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
        fprintf(stderr, "%s: %s\n", qPrintable(scene.fileName()), qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.setColor(theme.colors().background);
    const int w = item->width() > 0 ? int(item->width()) : 480;
    const int h =
        item->height() > 0 ? int(item->height()) : int(std::max<qreal>(item->implicitHeight(), 200));
    window.resize(w, h);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(w, h));
    window.show();
    // Entrances and count-ups settle; pulses and spinners are caught mid-way.
    wait(still ? 100 : 900);
    const QImage image = window.grabWindow();
    const QString out = QStringLiteral("%1/%2-%3.png").arg(outDir, scene.baseName(), dark ? "dark" : "light");
    if (!image.save(out)) {
        fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return false;
    }
    printf("%s\n", qPrintable(out));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gPrevious = qInstallMessageHandler(countWarnings);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QStringList args = app.arguments().mid(1);
    const QString outDir = args.isEmpty() ? QStringLiteral("out/kit") : args.takeFirst();
    QDir().mkpath(outDir);
    const bool still = qEnvironmentVariable("QUELBOR_REDUCE_MOTION") == "1";
    bool ok = true;
    const auto scenes =
        QDir(QStringLiteral(RENDER_KIT_SCENES)).entryInfoList({"*.qml"}, QDir::Files, QDir::Name);
    for (const QFileInfo& scene : scenes) {
        if (!args.isEmpty() && !args.contains(scene.baseName()))
            continue;
        for (bool dark : {true, false})
            ok = render(scene, dark, outDir, still) && ok;
    }
    if (gWarnings > 0)
        fprintf(stderr, "render_kit: %d warning(s)\n", gWarnings);
    return ok && gWarnings == 0 ? 0 : 1;
}
