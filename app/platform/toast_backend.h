#pragma once
// Desktop notifications. The tray icon's balloon messages serve on Windows and
// here alike; tests use the recording fake.

#include <QString>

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

// Posts through a tray icon: the given one (the tray's), or one of its own.
class TrayToastBackend : public ToastBackend {
public:
    explicit TrayToastBackend(QSystemTrayIcon* icon = nullptr);
    ~TrayToastBackend() override;
    bool initialise(const QString& appName, const QString& appUserModelId,
                    const QString& activatorGuid) override;
    void post(int id, const QString& title, const QString& body) override;

private:
    QSystemTrayIcon* _icon;
    std::unique_ptr<QSystemTrayIcon> _own;
};

} // namespace quelbor
