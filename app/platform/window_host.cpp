/*
 * Drives one QWindow and turns its events into the WindowHost signals. The end of a resize or move
 * comes from the platform's watcher or, without one, from two timers that geometry changes start
 * again. Close events pass through eventFilter(), which holds them back while _preventClose is
 * set. The window is held by a QPointer, so once it is deleted the calls do nothing or return
 * empty values.
 */
#include "app/platform/window_host.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace quelbor {

std::optional<QSizeF> primaryWorkArea() {
    auto* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const auto size = screen->availableSize();
    if (size.isEmpty())
        return std::nullopt;
    return QSizeF(size);
}

QtWindowHost::QtWindowHost(QWindow* window, QObject* parent)
    : WindowHost(parent)
    , _window(window) {
    // Starting a running timer sets it back to 350 ms, so changes at 0, 100 and 200 ms give one
    // signal, at about 550 ms.
    for (auto* t : {&_resizeQuiet, &_moveQuiet}) {
        t->setSingleShot(true);
        t->setInterval(350);
    }
    connect(&_resizeQuiet, &QTimer::timeout, this, &WindowHost::resizeEnded);
    connect(&_moveQuiet, &QTimer::timeout, this, &WindowHost::moveEnded);
    if (!_window)
        return;
    _window->installEventFilter(this);
    _nativeWatcher = detail::makeNativeMoveSizeWatcher(this, _window);
    if (!_nativeWatcher) {
        connect(_window, &QWindow::widthChanged, this, [this] { geometryTouched(true); });
        connect(_window, &QWindow::heightChanged, this, [this] { geometryTouched(true); });
        connect(_window, &QWindow::xChanged, this, [this] { geometryTouched(false); });
        connect(_window, &QWindow::yChanged, this, [this] { geometryTouched(false); });
    }
    connect(_window, &QWindow::windowStateChanged, this, [this](Qt::WindowState) {
        const bool m = isMaximized();
        // Other state changes, such as normal to minimised, arrive here too; only a flip of the
        // maximised state is passed on.
        if (m != _wasMaximized) {
            _wasMaximized = m;
            emit maximizedChanged(m);
        }
    });
}

QtWindowHost::~QtWindowHost() {
    if (_window)
        _window->removeEventFilter(this);
}

void QtWindowHost::geometryTouched(bool resized) {
    // Geometry changes of a hidden window start no timer.
    if (!_window || !_window->isVisible())
        return;
    (resized ? _resizeQuiet : _moveQuiet).start();
}

QSizeF QtWindowHost::size() const {
    return _window ? QSizeF(_window->size()) : QSizeF();
}
QPointF QtWindowHost::position() const {
    return _window ? QPointF(_window->position()) : QPointF();
}
bool QtWindowHost::isMaximized() const {
    return _window && (_window->windowStates() & Qt::WindowMaximized);
}
bool QtWindowHost::isMinimized() const {
    return _window && (_window->windowStates() & Qt::WindowMinimized);
}
bool QtWindowHost::isVisible() const {
    return _window && _window->isVisible();
}

void QtWindowHost::setSize(QSizeF s) {
    if (_window)
        _window->resize(s.toSize());
}
void QtWindowHost::setMinimumSize(QSizeF s) {
    if (_window)
        _window->setMinimumSize(s.toSize());
}
void QtWindowHost::move(QPointF p) {
    if (_window)
        _window->setPosition(p.toPoint());
}
void QtWindowHost::center() {
    if (!_window)
        return;
    auto* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The area's own origin counts: a 1000 × 700 window in a 1920 × 1040 area at (1920, 0) goes to
    // (2380, 170).
    const auto area = screen->availableGeometry();
    const auto s = _window->size();
    _window->setPosition(area.x() + (area.width() - s.width()) / 2,
                         area.y() + (area.height() - s.height()) / 2);
}
void QtWindowHost::setTitle(const QString& title) {
    if (_window)
        _window->setTitle(title);
}
void QtWindowHost::show() {
    if (_window)
        _window->show();
}
void QtWindowHost::hide() {
    if (_window)
        _window->hide();
}
void QtWindowHost::focus() {
    if (!_window)
        return;
    _window->raise();
    _window->requestActivate();
}
void QtWindowHost::minimize() {
    if (_window)
        _window->showMinimized();
}
void QtWindowHost::maximize() {
    if (_window)
        _window->showMaximized();
}
void QtWindowHost::unmaximize() {
    if (_window)
        _window->showNormal();
}
void QtWindowHost::restore() {
    if (!_window)
        return;
    // Only for a minimised window, since showNormal() would also take a maximised one out of that
    // state.
    if (isMinimized())
        _window->showNormal();
    _window->show();
}
void QtWindowHost::startDragging() {
    if (_window)
        _window->startSystemMove();
}
void QtWindowHost::setPreventClose(bool prevent) {
    _preventClose = prevent;
}
// The close event this leads to meets eventFilter() as well, so setPreventClose() holds for it
// too.
void QtWindowHost::requestClose() {
    if (_window)
        _window->close();
}
void QtWindowHost::destroy() {
    if (_window)
        _window->destroy();
}

bool QtWindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Close && _preventClose) {
        // Ignoring the event marks the close as refused, and returning true keeps it from reaching
        // the window itself.
        event->ignore();
        emit closeRequested();
        return true;
    }
    return WindowHost::eventFilter(watched, event);
}

} // namespace quelbor
