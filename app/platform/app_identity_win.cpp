#include "app/platform/app_identity.h"

#include <QDebug>

#include <windows.h>

#include <objbase.h>

namespace quelbor {

namespace {

// Taken from shell32 at run time: one import fewer for the loader at start.
template <class F> F shell32(const char* name) {
    static const HMODULE module = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

bool setProcessAppUserModelId(const QString& id) {
    using Set = HRESULT(WINAPI*)(PCWSTR);
    const auto set = shell32<Set>("SetCurrentProcessExplicitAppUserModelID");
    if (!set)
        return false;
    const std::wstring text = id.toStdWString();
    const HRESULT hr = set(text.c_str());
    if (FAILED(hr))
        qDebug().noquote() << "startup: no application user model id, error" << Qt::hex
                           << static_cast<quint32>(hr);
    return SUCCEEDED(hr);
}

QString processAppUserModelId() {
    using Get = HRESULT(WINAPI*)(PWSTR*);
    const auto get = shell32<Get>("GetCurrentProcessExplicitAppUserModelID");
    PWSTR text = nullptr;
    if (!get || FAILED(get(&text)) || !text)
        return {};
    const QString id = QString::fromWCharArray(text);
    CoTaskMemFree(text);
    return id;
}

} // namespace quelbor
