#include "app/features/shell/desk_window.h"
#include "app/core/qml_scope.h"

namespace quelbor {

void DeskWindow::attach(WindowHost* host) {
    if (_host)
        disconnect(_host, nullptr, this, nullptr);
    _host = host;
    if (!host)
        return;
    connect(host, &WindowHost::maximizedChanged, this, &DeskWindow::_setMaximized);
    _setMaximized(host->isMaximized());
}

void DeskWindow::_setMaximized(bool on) {
    if (_maximized == on)
        return;
    _maximized = on;
    emit maximizedChanged();
}

void DeskWindow::minimize() {
    if (_host)
        _host->minimize();
}

void DeskWindow::toggleMaximized() {
    if (!_host)
        return;
    // Asked afresh: the window may have changed by the keyboard or a snap.
    if (_host->isMaximized())
        _host->unmaximize();
    else
        _host->maximize();
}

void DeskWindow::close() {
    if (_host)
        _host->requestClose();
}

void DeskWindow::startMove() {
    if (_host)
        _host->startDragging();
}

void DeskWindow::setCaptionArea(QRectF caption, const QVariantList& excluded) {
    if (!_host)
        return;
    QList<QRectF> rects;
    for (const QVariant& v : excluded) {
        const QRectF r = v.toRectF();
        if (!r.isEmpty())
            rects << r;
    }
    _host->setCaptionArea(caption, std::move(rects));
}

const Provider<DeskWindow> deskWindowProvider{"deskWindowProvider",
                                              [](ProviderScope&) { return std::make_shared<DeskWindow>(); }};

DeskWindow* DeskWindowForeign::create(QQmlEngine* engine, QJSEngine*) {
    return providedForQml(engine, deskWindowProvider);
}

} // namespace quelbor
