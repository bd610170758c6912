#include "app/platform/quit_requests.h"

#include "app/platform/session_end.h"

#include <QDebug>

#include <windows.h>

namespace quelbor {

namespace {

const wchar_t* const windowClass = L"QuelborDnsSessionEnd";

// A hidden top-level window for the whole run: WM_QUERYENDSESSION and
// WM_ENDSESSION go to every top-level window (a message-only window gets
// neither), and the application may have no other window at all.
class SessionEndWindow : public QObject {
public:
    explicit SessionEndWindow(QuitRequestHooks hooks)
        : _hooks(std::move(hooks)) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &SessionEndWindow::procedure;
        wc.hInstance = instance;
        wc.lpszClassName = windowClass;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            qDebug().noquote() << "quit: no session-end window class, error" << GetLastError();
            return;
        }
        // Never shown, so it has no taskbar button.
        _window = CreateWindowExW(0, windowClass, L"Quelbor DNS", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, nullptr);
        if (!_window) {
            qDebug().noquote() << "quit: no session-end window, error" << GetLastError();
            return;
        }
        SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~SessionEndWindow() override {
        if (!_window)
            return;
        if (_policy.blocking())
            ShutdownBlockReasonDestroy(_window);
        SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
        DestroyWindow(_window);
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<SessionEndWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_QUERYENDSESSION) {
            self->run(self->_policy.queryEnd(self->_hooks.busy && self->_hooks.busy()));
            return TRUE; // at once: another program may still cancel the end
        }
        if (self && message == WM_ENDSESSION) {
            self->run(self->_policy.end(wParam != FALSE));
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void run(const SessionEndPolicy::Steps& steps) {
        if (steps.createBlockReason) {
            const std::wstring reason = SessionEndPolicy::blockReason.toStdWString();
            if (!ShutdownBlockReasonCreate(_window, reason.c_str()))
                qDebug().noquote() << "quit: no shutdown block reason, error" << GetLastError();
        }
        if (steps.cleanUp) {
            qDebug().noquote() << "quit: the Windows session ends";
            if (_hooks.onQuit)
                _hooks.onQuit(); // runs to its end: Windows may end the process on return
        }
        if (steps.destroyBlockReason)
            ShutdownBlockReasonDestroy(_window);
    }

    QuitRequestHooks _hooks;
    SessionEndPolicy _policy;
    HWND _window = nullptr;
};

} // namespace

std::unique_ptr<QObject> watchQuitRequests(QuitRequestHooks hooks) {
    return std::make_unique<SessionEndWindow>(std::move(hooks));
}

} // namespace quelbor
