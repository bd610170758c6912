#pragma once
// Loads kit QML in a window on the offscreen platform and collects every QML
// warning, so that a test fails on any of them.

#include "app/platform/haptics.h"
#include "app/platform/motion_policy.h"
#include "app/ui_kit/kit_context.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

namespace quelbor::kit::test {

class KitScene {
public:
    KitScene();
    ~KitScene();

    // Loads `qml` (a full document that imports what it needs) as the content
    // of a 480 x 800 window, mirrored right to left unless `rightToLeft` is
    // off; null (and a warning) on failure.
    QQuickItem* load(const QString& qml, bool rightToLeft = true);
    // The object with that objectName under the root, or null.
    QObject* find(const QString& name) const;
    // Lets frames and animations run.
    void settle(int ms = 50);
    // Makes the window the active one, for key input; false if it never became so.
    bool activate();

    QQmlEngine& engine() { return *_engine; }
    QQuickWindow& window() { return *_window; }
    KitContext& context() { return *KitContext::of(_engine.get()); }
    SettableMotionPolicy motion;
    RecordingHaptics haptics;
    // Every warning seen while this scene lived.
    QStringList warnings() const;

private:
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    QQuickItem* _root = nullptr;
};

} // namespace quelbor::kit::test
