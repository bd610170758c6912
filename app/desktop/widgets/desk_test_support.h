#pragma once
// Loads desktop kit QML in a kit scene under a desktop theme, over the page
// background, and reads what the tests look at.

#include "app/desktop/widgets/desk_theme.h"
#include "app/ui_kit/kit_test_support.h"

#include <QImage>
#include <QQuickItem>

namespace quelbor::desk::test {

using kit::test::KitScene;

inline std::string joined(const KitScene& scene) {
    return scene.warnings().join('\n').toStdString();
}

inline QQuickItem* loadDesk(KitScene& scene, bool dark, const QString& body) {
    scene.context().setTheme(dark ? DeskTheme::darkTheme() : DeskTheme::lightTheme());
    return scene.load(
        QStringLiteral("import QtQuick\nimport Quelbor.Kit\nimport Quelbor.Desk\n"
                       "Item { width: 480; height: 800\n"
                       "Rectangle { anchors.fill: parent; color: AppPaletteContext.colors.background }\n"
                       "%1\n}")
            .arg(body));
}

template <typename T = QQuickItem> T* item(KitScene& scene, const char* name) {
    return qobject_cast<T*>(scene.find(QString::fromLatin1(name)));
}

inline QPoint centreOf(QQuickItem* it) {
    return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
}

// The colour of the window at a point of `it` (its own coordinates).
inline QColor pixel(KitScene& scene, QQuickItem* it, QPointF at) {
    return scene.window().grabWindow().pixelColor(it->mapToScene(at).toPoint());
}

} // namespace quelbor::desk::test
