#include "app/platform/tray_icon.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quelbor {
namespace {

class SystemTrayIcon : public TrayIcon {
public:
    // The menu is never set on the icon: Windows would show it on its own as
    // well as on the right press the tray answers with popUpContextMenu().
    SystemTrayIcon() {
        // Persian labels: the menu reads from the right, whatever the application's direction.
        _menu.setLayoutDirection(Qt::RightToLeft);
        connect(&_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                emit leftPressed();
            else if (reason == QSystemTrayIcon::Context)
                emit rightPressed();
        });
    }

    bool setIcon(const QString& assetPath) override {
        // The tray files live beside the other assets in the resources.
        QIcon icon(QStringLiteral(":/") + assetPath);
        if (icon.isNull())
            icon = QIcon(QStringLiteral(":/quelbor/kit/images/logo.png"));
        _icon.setIcon(icon);
        if (!_destroyed && QSystemTrayIcon::isSystemTrayAvailable())
            _icon.show();
        return true;
    }
    bool setTooltip(const QString& text) override {
        _icon.setToolTip(text);
        return true;
    }
    bool setContextMenu(const QVector<TrayMenuItem>& items) override {
        _menu.clear();
        for (const auto& item : items) {
            if (item.separator) {
                _menu.addSeparator();
                continue;
            }
            auto* action = _menu.addAction(item.label);
            action->setEnabled(!item.disabled);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { emit menuItemClicked(id); });
        }
        return true;
    }
    void popUpContextMenu() override { _menu.popup(QCursor::pos()); }
    void destroy() override {
        _destroyed = true;
        _icon.hide();
    }
    bool shown() const override { return _icon.isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }
    QSystemTrayIcon* systemIcon() override { return &_icon; }

private:
    QMenu _menu;
    QSystemTrayIcon _icon;
    bool _destroyed = false;
};

} // namespace

std::unique_ptr<TrayIcon> makeSystemTrayIcon() {
    return std::make_unique<SystemTrayIcon>();
}

} // namespace quelbor
