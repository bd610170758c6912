#pragma once
// Desktop notifications. The tray icon's balloon messages serve on Windows and
// here alike; tests use the recording fake.

#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace quelbor {

class ToastBackend {
public:
    virtual ~ToastBackend() = default;
    // True when notifications can be posted from now on.
    virtual bool initialise(const QString& appName, const QString& appUserModelId,
                            const QString& activatorGuid) = 0;
    // Throws std::runtime_error when the notification could not be handed over.
    // A notification of the same id as one shown replaces it.
    virtual void post(int id, const QString& title, const QString& body) = 0;
    // Takes the notification of this id away if it is still shown.
    virtual void withdraw(int id) = 0;
};

// Posts through the tray's icon, never one of its own: a second icon would
// show as a blank one. Until the tray has made its icon, nothing can be posted.
// The icon has one balloon at a time: a new one takes its place on screen,
// but Windows also keeps each in its notification list. So the balloon of
// the same id is taken away before its successor is shown, and a withdrawn
// id takes the balloon away only while it is that id's.
class TrayToastBackend : public ToastBackend {
public:
    // What is done to the icon's balloon (the icon's own by default; tests record).
    struct Balloon {
        std::function<void(const QString& title, const QString& body)> show;
        std::function<void()> clear;
    };

    explicit TrayToastBackend(std::function<QSystemTrayIcon*()> trayIcon, Balloon balloon = {});
    ~TrayToastBackend() override;

    bool initialise(const QString& appName, const QString& appUserModelId,
                    const QString& activatorGuid) override;
    void post(int id, const QString& title, const QString& body) override;
    void withdraw(int id) override;

    QSystemTrayIcon* icon() const { return _icon; }

private:
    std::function<QSystemTrayIcon*()> _trayIcon;
    QPointer<QSystemTrayIcon> _icon;
    Balloon _balloon;
    std::optional<int> _shown; // the id whose balloon was shown last
};

} // namespace quelbor
