#include "app/platform/elevated_start.h"

#include <QGuiApplication>
#include <QWindow>

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace quelbor {

ElevatedStart shellStartElevated(const std::wstring& exe, const std::wstring& parameters, void* owner) {
    // Runs on a pool thread: the shell wants COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct ComScope {
        bool on;
        ~ComScope() {
            if (on)
                CoUninitialize();
        }
    } scope{SUCCEEDED(com)};
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = static_cast<HWND>(owner);
    info.lpVerb = L"runas";
    info.lpFile = exe.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    ElevatedStart started;
    if (!ShellExecuteExW(&info) || info.hProcess == nullptr) {
        started.error = GetLastError(); // ERROR_CANCELLED: the user said no
        return started;
    }
    started.process = info.hProcess;
    return started;
}

namespace {

// The application's shown top-level window, the active one first.
HWND shownWindow() {
    QWindow* best = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible() || w->transientParent() || w->type() != Qt::Window)
            continue;
        if (w->isActive())
            return reinterpret_cast<HWND>(w->winId());
        if (!best)
            best = w;
    }
    return best ? reinterpret_cast<HWND>(best->winId()) : nullptr;
}

const wchar_t* ownerClass() {
    static const wchar_t* name = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"QuelborPromptOwner";
        RegisterClassW(&c);
        return c.lpszClassName;
    }();
    return name;
}

} // namespace

PromptOwner::PromptOwner() {
    if ((_handle = shownWindow()))
        return;
    // No window to own the prompt (hidden in the tray): one of our own,
    // invisible (fully transparent, no taskbar button) but shown and in the
    // foreground, which the prompt then takes over. The start came from the
    // user's own click on the tray, so Windows lets this process take it.
    POINT at{};
    GetCursorPos(&at);
    HWND own =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_TOPMOST, ownerClass(), L"Quelbor DNS",
                        WS_POPUP, at.x, at.y, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!own)
        return;
    SetLayeredWindowAttributes(own, 0, 0, LWA_ALPHA);
    ShowWindow(own, SW_SHOW);
    SetForegroundWindow(own);
    _own = own;
    _handle = own;
}

PromptOwner::~PromptOwner() {
    if (_own)
        DestroyWindow(static_cast<HWND>(_own));
}

} // namespace quelbor
