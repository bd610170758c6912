#pragma once
// Desktop notifications. The tray icon's balloon messages serve on Windows and
// here alike; tests use the recording fake.

#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

#include <memory>

class QSystemTrayIcon;

namespace quelbor {

class ToastBackend {
public:
    virtual ~ToastBackend() = default;
    // True when notifications can be posted from now on.
    virtual bool initialise(const QString& appName, const QString& appUserModelId,
                            const QString& activatorGuid) = 0;
    // Throws std::runtime_error when the notification could not be handed over.
    virtual void post(int id, const QString& title, const QString& body) = 0;
};

// Posts through the tray's icon, never one of its own: a second icon would
// show as a blank one. Until the tray has made its icon, nothing can be posted.
class TrayToastBackend : public ToastBackend {
public:
    explicit TrayToastBackend(std::function<QSystemTrayIcon*()> trayIcon);
    ~TrayToastBackend() override;

    bool initialise(const QString& appName, const QString& appUserModelId,
                    const QString& activatorGuid) override;
    void post(int id, const QString& title, const QString& body) override;

    QSystemTrayIcon* icon() const { return _icon; }

private:
    std::function<QSystemTrayIcon*()> _trayIcon;
    QPointer<QSystemTrayIcon> _icon;
};

} // namespace quelbor
