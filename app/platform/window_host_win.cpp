#include "app/platform/window_host.h"

#include "app/platform/window_frame.h"
#include "app/platform/window_hit.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>
#include <shellapi.h>

namespace quelbor {

namespace {

// Windows 10's per-monitor metrics when present, the system's otherwise.
int frameMetric(HWND window, int index) {
    using ForDpi = int(WINAPI*)(int, UINT);
    using DpiOf = UINT(WINAPI*)(HWND);
    static const auto user32 = GetModuleHandleW(L"user32.dll");
    static const auto forDpi = user32 ? reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
                                            GetProcAddress(user32, "GetSystemMetricsForDpi")))
                                      : nullptr;
    static const auto dpiOf =
        user32 ? reinterpret_cast<DpiOf>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
               : nullptr;
    if (forDpi && dpiOf)
        return forDpi(index, dpiOf(window));
    return GetSystemMetrics(index);
}

// The invisible resize frame around a window with WS_THICKFRAME, in pixels
// (the width of the borders WM_NCHITTEST answers).
int frameX(HWND window) {
    return frameMetric(window, SM_CXSIZEFRAME) + frameMetric(window, SM_CXPADDEDBORDER);
}

FrameMetrics frameMetrics(HWND window) {
    return {frameMetric(window, SM_CXSIZEFRAME), frameMetric(window, SM_CYSIZEFRAME),
            frameMetric(window, SM_CXPADDEDBORDER)};
}

PixelRect pixelRect(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// The maximised client area for Windows' proposal: the work area of the
// monitor the proposal lies on, less a pixel at each edge where a bar hides.
PixelRect maximisedClient(HWND window, const RECT& proposed) {
    MaximisedInput in;
    in.proposed = pixelRect(proposed);
    in.frame = frameMetrics(window);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (const HMONITOR monitor = MonitorFromRect(&proposed, MONITOR_DEFAULTTONEAREST);
        monitor && GetMonitorInfoW(monitor, &info)) {
        in.work = pixelRect(info.rcWork);
        in.monitor = pixelRect(info.rcMonitor);
        const std::pair<UINT, ScreenEdge> edges[] = {{ABE_LEFT, ScreenEdge::left},
                                                     {ABE_TOP, ScreenEdge::top},
                                                     {ABE_RIGHT, ScreenEdge::right},
                                                     {ABE_BOTTOM, ScreenEdge::bottom}};
        for (const auto& [abe, edge] : edges) {
            APPBARDATA bar{};
            bar.cbSize = sizeof bar;
            bar.uEdge = abe;
            bar.rc = info.rcMonitor; // this monitor's bar (Windows 8 and later)
            in.autoHide[int(edge)] = SHAppBarMessage(ABM_GETAUTOHIDEBAREX, &bar) != 0;
        }
    }
    return maximisedClientArea(in);
}

LRESULT hitCode(WindowHit hit) {
    switch (hit) {
    case WindowHit::caption:
        return HTCAPTION;
    case WindowHit::left:
        return HTLEFT;
    case WindowHit::right:
        return HTRIGHT;
    case WindowHit::top:
        return HTTOP;
    case WindowHit::bottom:
        return HTBOTTOM;
    case WindowHit::topLeft:
        return HTTOPLEFT;
    case WindowHit::topRight:
        return HTTOPRIGHT;
    case WindowHit::bottomLeft:
        return HTBOTTOMLEFT;
    case WindowHit::bottomRight:
        return HTBOTTOMRIGHT;
    case WindowHit::client:
        break;
    }
    return HTCLIENT;
}

} // namespace

// The frameless window keeps the native frame's styles (resize frame, caption,
// minimise and maximise boxes), so Windows resizes it, snaps it and minimises
// it from the taskbar; WM_NCCALCSIZE gives the whole window to the client
// area, and WM_NCHITTEST puts the resize borders and the caption back.
// It also reports the end of a modal size/move loop (WM_EXITSIZEMOVE); which of
// the two it was follows from whether the size changed since WM_ENTERSIZEMOVE.
class MoveSizeWatcher : public QObject, public QAbstractNativeEventFilter {
public:
    MoveSizeWatcher(QtWindowHost* host, QWindow* window)
        : _host(host)
        , _window(window) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        keepFrameStyles();
    }
    ~MoveSizeWatcher() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        // Only once the window has its native window: asking for its id
        // earlier would create it again from inside its own CreateWindowEx
        // (whose first messages pass through here), which fails and leaves
        // the window without a native window.
        if (type != "windows_generic_MSG" || !_window || !_window->handle())
            return false;
        auto* msg = static_cast<MSG*>(message);
        HWND hwnd = reinterpret_cast<HWND>(_window->winId());
        if (msg->hwnd != hwnd)
            return false;
        switch (msg->message) {
        case WM_ENTERSIZEMOVE:
            _startSize = _window->size();
            _startPos = _window->position();
            return false;
        case WM_EXITSIZEMOVE:
            if (_window->size() != _startSize)
                emit _host->resizeEnded();
            if (_window->position() != _startPos)
                emit _host->moveEnded();
            return false;
        case WM_SHOWWINDOW:
            if (msg->wParam)
                keepFrameStyles(); // Qt may have set the frameless styles again
            return false;
        case WM_NCCALCSIZE:
            if (!msg->wParam)
                return false;
            // Maximised, Windows places the window's frame outside the
            // monitor: the client area is the work area (window_frame.h).
            if (IsZoomed(hwnd)) {
                auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(msg->lParam);
                const PixelRect r = maximisedClient(hwnd, params->rgrc[0]);
                params->rgrc[0] = RECT{r.left, r.top, r.right, r.bottom};
            }
            *result = 0; // no visible frame
            return true;
        case WM_NCHITTEST:
            *result = hitTest(hwnd, msg->lParam);
            return true;
        default:
            return false;
        }
    }

private:
    void keepFrameStyles() {
        if (!_window)
            return;
        HWND hwnd = reinterpret_cast<HWND>(_window->winId());
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        const LONG_PTR wanted = (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_THICKFRAME | WS_CAPTION |
                                WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        if (style == wanted)
            return;
        SetWindowLongPtrW(hwnd, GWL_STYLE, wanted);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                         SWP_NOOWNERZORDER);
    }

    LRESULT hitTest(HWND hwnd, LPARAM lParam) const {
        // The client area is the view (the whole window, or the work area
        // when maximised); the point comes in screen coordinates, signed (a
        // second monitor may lie to the left).
        RECT client{};
        GetClientRect(hwnd, &client);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        const qreal ratio = _window->devicePixelRatio() > 0 ? _window->devicePixelRatio() : 1.0;
        WindowHitInput in;
        in.size = QSizeF(client.right / ratio, client.bottom / ratio);
        in.point = QPointF((x - origin.x) / ratio, (y - origin.y) / ratio);
        in.border = frameX(hwnd) / ratio;
        in.maximized = IsZoomed(hwnd) != FALSE;
        in.caption = _host->captionArea();
        in.excluded = _host->captionExcluded();
        return hitCode(windowHit(in));
    }

    QtWindowHost* _host;
    QPointer<QWindow> _window;
    QSize _startSize;
    QPoint _startPos;
};

namespace detail {
std::unique_ptr<QObject> makeNativeMoveSizeWatcher(QtWindowHost* host, QWindow* window) {
    return std::make_unique<MoveSizeWatcher>(host, window);
}
} // namespace detail

} // namespace quelbor
