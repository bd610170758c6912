#pragma once
// The desktop frame on an offscreen window over an application scope, laid
// out right to left, for tests and render tools that drive whole pages; and
// the demo user of the development service signed in.

#include "app/core/qml_scope.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/qt_test.h"
#include "tests/support/quick_items.h"
#include "tools/devservice/dev_service.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace quelbor::test {

inline void signInDemo(ProviderScope& scope) {
    await(scope.read(introProvider).finish());
    auto& flow = scope.read(signInProvider);
    await(flow.submitPhone(QString::fromLatin1(dev::DevService::demoPhone)));
    await(flow.submitPassword(QString::fromLatin1(dev::DevService::demoPassword)));
}

class DeskFrameHost {
public:
    DeskFrameHost(ProviderScope& scope, bool dark) {
        attachScope(engine, scope);
        kit::installKit(engine,
                        {.motionPolicy = nullptr,
                         .haptics = nullptr,
                         .colorScheme = nullptr,
                         .theme = dark ? desk::DeskTheme::darkTheme() : desk::DeskTheme::lightTheme()});
        QuelborApp::registerQmlTypes();
        QQmlComponent component(&engine, QUrl("qrc:/qt/qml/Quelbor/App/desktop/frame/DeskFrame.qml"));
        _object.reset(component.beginCreate(engine.rootContext()));
        frame = qobject_cast<QQuickItem*>(_object.get());
        if (!frame) {
            error = component.errorString();
            return;
        }
        // Right to left as the application's window: the frame and the overlay's popups.
        kit::mirrorWindow(engine, window);
        component.completeCreate();
        window.setColor(Qt::black);
        frame->setParentItem(window.contentItem());
        window.show();
    }
    ~DeskFrameHost() {
        if (frame)
            frame->setParentItem(nullptr);
    }
    void resize(QSize size) {
        window.resize(size);
        if (frame)
            frame->setSize(size);
    }
    QQuickItem* find(const QString& name) { return findItem(window.contentItem(), name); }

    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* frame = nullptr;
    QString error;

private:
    std::unique_ptr<QObject> _object;
};

} // namespace quelbor::test
