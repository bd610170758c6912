#pragma once
// The application window as the title bar and the tray reach it: the window
// manager operations of the one frameless window, quiet when there is none.

#include "app/core/provider.h"
#include "app/platform/window_host.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class DeskWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)
public:
    using QObject::QObject;

    void attach(WindowHost* host);
    WindowHost* host() const { return _host; }

    bool maximized() const { return _maximized; }
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void toggleMaximized();
    // A close request: the tray's close rule decides.
    Q_INVOKABLE void close();
    Q_INVOKABLE void startMove();
    // The title bar reports its caption area and the controls inside it
    // (rects in window coordinates) whenever they move.
    Q_INVOKABLE void setCaptionArea(QRectF caption, const QVariantList& excluded);

signals:
    void maximizedChanged();

private:
    void _setMaximized(bool on);

    QPointer<WindowHost> _host;
    bool _maximized = false;
};

extern const Provider<DeskWindow> deskWindowProvider;

// QML's DeskWindow, the one of the engine's scope. DeskWindow can be made
// without arguments, so QML would make one of its own from macros in the class;
// a foreign declaration's create() is used before that.
struct DeskWindowForeign {
    Q_GADGET
    QML_FOREIGN(quelbor::DeskWindow)
    QML_NAMED_ELEMENT(DeskWindow)
    QML_SINGLETON
public:
    static DeskWindow* create(QQmlEngine* engine, QJSEngine*);
};

} // namespace quelbor
