#pragma once
// The render tool's one offscreen set-up: where pictures go, the layout check
// of every picture, and a piece of QML in the application's module rendered as
// a person would see it (right to left, inside a snack host, in the dark or
// the light palette).

#include "app/core/qml_scope.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/layout_check.h"
#include "tests/support/qt_test.h"

#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace quelbor::render {

// One run of the tool: the group's folder and what was found so far.
struct Run {
    QString dir;
    bool check = false; // the dark palette only; faults fail the run
    QStringList onlyScenes;
    bool ok = true;
    int pictures = 0;
    int faults = 0;

    static Run& current() {
        static Run run;
        return run;
    }
    // The palettes to render, dark first.
    QList<bool> palettes() const { return check ? QList<bool>{true} : QList<bool>{true, false}; }
    // Whether a picture named `name` (or a name it starts, then "_" or "-") is wanted.
    bool wants(const QString& name) const {
        if (onlyScenes.isEmpty())
            return true;
        for (const QString& s : onlyScenes)
            if (name == s || name.startsWith(s + QLatin1Char('_')) || name.startsWith(s + QLatin1Char('-')))
                return true;
        return false;
    }
};

struct Group {
    const char* name;
    const char* about;
    bool (*render)(Run&);
};

// The groups (one file each in this folder).
bool kit(Run&);
bool screens(Run&);
bool account(Run&);
bool home(Run&);
bool shell(Run&);
bool pages(Run&);
bool billing(Run&);
bool support(Run&);
bool route(Run&);

// The file name suffix of a palette in the application's pictures.
inline QString palette(bool dark) {
    return dark ? QString() : QStringLiteral("_light");
}

// QML warnings and critical messages since countWarnings().
inline int& warningCount() {
    static int n = 0;
    return n;
}
inline QtMessageHandler& previousHandler() {
    static QtMessageHandler h = nullptr;
    return h;
}
inline void countWarnings() {
    previousHandler() =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& c, const QString& m) {
            if (type == QtWarningMsg || type == QtCriticalMsg)
                ++warningCount();
            if (previousHandler())
                previousHandler()(type, c, m);
            else if (type != QtDebugMsg)
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, c, m)));
        });
}
inline int warnings() {
    return warningCount();
}

// Lets a shown view load and come to rest; the check waits half as long.
inline void settle(std::chrono::milliseconds d) {
    test::spinFor(Run::current().check ? d / 2 : d);
}

// Writes the window to <dir>/<name>.png and lists the layout faults of what
// is shown under `root` (the window's content by default). False when the
// picture could not be written.
inline bool shoot(QQuickWindow& window, const QString& name, QQuickItem* root = nullptr) {
    Run& run = Run::current();
    if (!run.wants(name))
        return true;
    // A view still moving (a banner folding, a page sliding in on a loaded
    // machine) shows faults that change from frame to frame: they count only
    // once the same ones stand for three looks in a row, and the picture is
    // taken then.
    QQuickItem* checked = root ? root : window.contentItem();
    QStringList faults = test::layoutFaults(checked);
    for (int same = 0, looks = 0; !faults.isEmpty() && same < 3 && looks < 40; ++looks) {
        test::spinFor(std::chrono::milliseconds(250));
        QStringList now = test::layoutFaults(checked);
        same = now == faults ? same + 1 : 0;
        faults = std::move(now);
    }
    const QString out = run.dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool saved = window.grabWindow().save(out);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(out));
    for (const QString& fault : faults) {
        std::printf("  layout: %s\n", qPrintable(fault));
        ++run.faults;
    }
    ++run.pictures;
    run.ok &= saved;
    return saved;
}

// Keeps the pointer off the window's top (an app bar's hover), as a person's would be.
inline void pointerAway(QQuickWindow& window) {
    const QPointF at(window.width() / 2.0, window.height() - 4.0);
    // The platform's own pointer too: items made later are hovered where it is.
    QCursor::setPos(window.mapToGlobal(at.toPoint()));
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
}

// Renders `body` (QML items under the imports of QtQuick, Quelbor.Kit and
// Quelbor.App) to the picture `name`; `act` runs once it has settled, and the
// picture is taken after a second settling.
inline bool renderQml(ProviderScope& scope, const QByteArray& body, const QString& name, bool dark,
                      QSize size, int settleMs = 1500, const std::function<void(QQuickItem*)>& act = {}) {
    if (!Run::current().wants(name))
        return true;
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
                      QUrl(QStringLiteral("qrc:/render/") + name + QStringLiteral(".qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(component.errorString()));
        Run::current().ok = false;
        return false;
    }
    QQuickWindow window;
    kit::mirrorWindow(engine, window);
    window.resize(size);
    window.setColor(dark ? QColor("#0b0d0e") : QColor("#f3f4f2"));
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    window.show();
    pointerAway(window);
    settle(std::chrono::milliseconds(settleMs));
    if (act) {
        act(item);
        settle(std::chrono::milliseconds(1500));
    }
    const bool saved = shoot(window, name, item);
    item->setParentItem(nullptr);
    return saved;
}

// A QML file of the application's module with initial properties, as a page.
inline QByteArray page(const QString& file, const QVariantMap& properties = {}) {
    QStringList props;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        props << QStringLiteral("\"%1\": \"%2\"").arg(it.key(), it.value().toString());
    return QStringLiteral("Loader { anchors.fill: parent; Component.onCompleted: "
                          "setSource(\"qrc:/qt/qml/Quelbor/App/%1\", {%2}) }")
        .arg(file, props.join(QStringLiteral(", ")))
        .toUtf8();
}

} // namespace quelbor::render
