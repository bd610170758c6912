#pragma once
// The notification-area icon: picture, tooltip, context menu and its clicks.

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class QSystemTrayIcon;

namespace quelbor {

struct TrayMenuItem {
    int id = 0;
    QString key; // empty for a separator
    QString label;
    bool separator = false;
    bool disabled = false;
    bool operator==(const TrayMenuItem&) const = default;
};

class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Each returns false when the platform refused.
    virtual bool setIcon(const QString& assetPath) = 0;
    virtual bool setTooltip(const QString& text) = 0;
    virtual bool setContextMenu(const QVector<TrayMenuItem>& items) = 0;
    virtual void popUpContextMenu() = 0;
    virtual void destroy() = 0;
    // Whether the icon is on screen now (a desktop may have no tray at all).
    virtual bool shown() const = 0;
    // The system's icon behind this one, for posting notices through it; null
    // for icons that are not the system's (tests).
    virtual QSystemTrayIcon* systemIcon() { return nullptr; }

signals:
    void leftPressed();
    void rightPressed();
    void menuItemClicked(int id);
};

// QSystemTrayIcon with a QMenu; icons are read from the application's files.
std::unique_ptr<TrayIcon> makeSystemTrayIcon();

} // namespace quelbor
