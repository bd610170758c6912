#include "app/core/window_geometry.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace quelbor {

std::optional<QSizeF> WindowGeometry::readRemembered(const SharedPreferences& prefs) {
    if (prefs.getInt(windowkey::layout) != layoutVersion)
        return std::nullopt;
    const auto w = prefs.getDouble(windowkey::width);
    const auto h = prefs.getDouble(windowkey::height);
    if (!w || !h || !std::isfinite(*w) || !std::isfinite(*h) || *w <= 0 || *h <= 0)
        return std::nullopt;
    return QSizeF(*w, *h);
}

QSizeF WindowGeometry::fit(std::optional<QSizeF> size, std::optional<QSizeF> workArea) {
    const QSizeF s = size.value_or(defaultSize);
    if (!workArea)
        return s;
    const double maxW = std::max(1.0, workArea->width() - screenMargin);
    const double maxH = std::max(1.0, workArea->height() - screenMargin);
    // The cut wins over the minimum on a small screen.
    return {std::min(std::max(s.width(), minimumSize.width()), maxW),
            std::min(std::max(s.height(), minimumSize.height()), maxH)};
}

std::optional<QPointF> WindowGeometry::readPosition(const SharedPreferences& prefs, QSizeF size,
                                                    std::optional<QSizeF> workArea) {
    const auto x = prefs.getDouble(windowkey::x);
    const auto y = prefs.getDouble(windowkey::y);
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y) || !workArea)
        return std::nullopt;
    if (*x < 0 || *y < 0 || *x + size.width() > workArea->width() || *y + size.height() > workArea->height())
        return std::nullopt;
    return QPointF(*x, *y);
}

QSizeF WindowGeometry::minimumFor(QSizeF size) {
    return {std::min(minimumSize.width(), size.width()), std::min(minimumSize.height(), size.height())};
}

void WindowGeometry::remember(SharedPreferences& prefs, QSizeF size) {
    prefs.setDouble(windowkey::width, size.width());
    prefs.setDouble(windowkey::height, size.height());
    prefs.setInt(windowkey::layout, layoutVersion);
}

void WindowGeometry::rememberPosition(SharedPreferences& prefs, QPointF position) {
    prefs.setDouble(windowkey::x, position.x());
    prefs.setDouble(windowkey::y, position.y());
}

WindowSizeRecorder::WindowSizeRecorder(std::shared_ptr<SharedPreferences> prefs, WindowHost* host,
                                       QObject* parent)
    : QObject(parent)
    , _prefs(std::move(prefs))
    , _host(host) {}

void WindowSizeRecorder::start() {
    if (_started)
        return;
    _started = true;
    connect(_host, &WindowHost::resizeEnded, this, &WindowSizeRecorder::onResizeEnded);
    connect(_host, &WindowHost::moveEnded, this, &WindowSizeRecorder::onMoveEnded);
}

bool WindowSizeRecorder::normalState() const {
    return !_host->isMaximized() && !_host->isMinimized();
}

namespace {
// A failed write only costs the next start the window's place: it is logged.
template <class Write> void tryRemember(const char* what, Write write) {
    try {
        write();
    } catch (const std::exception& e) {
        qDebug().noquote() << "window:" << what << "not remembered -" << e.what();
    }
}
} // namespace

void WindowSizeRecorder::onResizeEnded() {
    if (normalState())
        tryRemember("size", [this] { WindowGeometry::remember(*_prefs, _host->size()); });
}

void WindowSizeRecorder::onMoveEnded() {
    if (normalState())
        tryRemember("position", [this] { WindowGeometry::rememberPosition(*_prefs, _host->position()); });
}

} // namespace quelbor
