#pragma once
// Renders a piece of QML in the application's module offscreen to a PNG file,
// as a person would see it: right to left, inside a snack host, in the dark or
// the light palette, listing the layout faults its items' bounds show. For
// the render programs only.

#include "app/core/qml_scope.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/layout_check.h"

#include <QColor>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace quelbor::offscreen {

// `body`: QML items under the imports of QtQuick, Quelbor.Kit and Quelbor.App.
inline bool renderQml(ProviderScope& scope, const QByteArray& body, const QString& out, bool dark, QSize size,
                      int settleMs = 1500) {
    QQmlEngine engine;
    attachScope(engine, scope);
    kit::installKit(engine);
    QuelborApp::registerQmlTypes();
    QQmlComponent theme(&engine);
    theme.setData(QByteArray("import Quelbor.Kit\nimport QtQml\nQtObject { Component.onCompleted: "
                             "AppTheme.current = AppTheme.") +
                      (dark ? "dark" : "light") + " }",
                  QUrl());
    std::unique_ptr<QObject> themeSetter(theme.create());
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quelbor.Kit\nimport Quelbor.App\nQSnackHost { "
                      "LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n" +
                          body + "\n}",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(out), qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(size);
    window.setColor(dark ? QColor("#0b0d0e") : QColor("#f3f4f2"));
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    window.show();
    QEventLoop loop;
    QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
    loop.exec();
    const bool saved = window.grabWindow().save(out);
    for (const QString& fault : test::layoutFaults(item))
        std::printf("  layout: %s\n", qPrintable(fault));
    item->setParentItem(nullptr);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(out));
    return saved;
}

// The desktop frame made in `engine` with the scope's providers, in one
// desktop palette, laid out right to left; null (with the error printed) when
// it cannot be made.
inline std::unique_ptr<QObject> deskFrame(QQmlEngine& engine, ProviderScope& scope, bool dark) {
    attachScope(engine, scope);
    kit::installKit(engine, {.motionPolicy = nullptr,
                             .haptics = nullptr,
                             .colorScheme = nullptr,
                             .theme = dark ? desk::DeskTheme::darkTheme() : desk::DeskTheme::lightTheme()});
    QuelborApp::registerQmlTypes();
    QQmlComponent component(&engine, QUrl("qrc:/qt/qml/Quelbor/App/desktop/frame/DeskFrame.qml"));
    std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
    auto* frame = qobject_cast<QQuickItem*>(object.get());
    if (!frame) {
        std::fprintf(stderr, "DeskFrame: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    QQmlProperty(frame, "LayoutMirroring.enabled", qmlContext(frame)).write(true);
    QQmlProperty(frame, "LayoutMirroring.childrenInherit", qmlContext(frame)).write(true);
    component.completeCreate();
    return object;
}

} // namespace quelbor::offscreen
