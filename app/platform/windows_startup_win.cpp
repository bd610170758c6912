#include "app/platform/windows_startup.h"

#include <QDebug>
#include <QDir>

#include <windows.h>

namespace quelbor {

namespace {
namespace run_key {
const wchar_t* const runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const valueName = L"QuelborDNS";

QString errorText(LSTATUS status) {
    return QStringLiteral("error %1").arg(status);
}
} // namespace run_key
} // namespace

QString WindowsStartup::location() {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

bool WindowsStartup::isEnabled(const QString& program) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, run_key::runKey, 0, KEY_READ, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS) {
        qDebug().noquote() << "startup: could not read the Run key: " + run_key::errorText(status);
        return false;
    }
    DWORD type = 0, size = 0;
    status = RegQueryValueExW(key, run_key::valueName, nullptr, &type, nullptr, &size);
    bool result = false;
    if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_LINK)) {
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        status = RegQueryValueExW(key, run_key::valueName, nullptr, &type,
                                  reinterpret_cast<LPBYTE>(data.data()), &size);
        if (status == ERROR_SUCCESS) {
            const QString value = QString::fromWCharArray(data.c_str());
            result = value.toLower().contains(QDir::toNativeSeparators(program).toLower());
        } else {
            qDebug().noquote() << "startup: could not read the Run key: " + run_key::errorText(status);
        }
    } else if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        qDebug().noquote() << "startup: could not read the Run key: " + run_key::errorText(status);
    }
    RegCloseKey(key);
    return result;
}

bool WindowsStartup::setEnabled(bool on, const QString& program) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, run_key::runKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        qDebug().noquote() << "startup: could not write the Run key: " + run_key::errorText(status);
        return false;
    }
    if (on) {
        const std::wstring data =
            (QStringLiteral("\"") + QDir::toNativeSeparators(program) + QStringLiteral("\" --minimised"))
                .toStdWString();
        status =
            RegSetValueExW(key, run_key::valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteValueW(key, run_key::valueName);
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        qDebug().noquote() << "startup: could not write the Run key: " + run_key::errorText(status);
        return false;
    }
    return true;
}

} // namespace quelbor
