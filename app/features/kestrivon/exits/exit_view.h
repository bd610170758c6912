#pragma once
// The exit in use as the route card and the route screen show it (the exit
// card and the exit pill): hidden without a status, for an account that is not
// eligible and without exits. KestrivonExitView is made by its view (QML).

#include "app/core/provider.h"
#include "app/features/kestrivon/kestrivon.h"

#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace quelbor {

class KestrivonStatusSource;

// What the exit's small views show for a status and the chosen exit.
struct ExitSummary {
    bool shown = false;
    bool automaticMark = true; // the automatic icon, else the flag of `code`
    QString code;              // upper-cased country code
    QString title;
    QString subtitle;
    QString name; // kestrivonExitName
    int pingLevel = 0;
    QString pingTone;
    QString ping; // "" without a ping
    bool operator==(const ExitSummary&) const = default;
    static ExitSummary of(const std::optional<KestrivonStatus>& status, const std::optional<QString>& chosen);
};

class KestrivonExitView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool automaticMark READ automaticMark NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(int pingLevel READ pingLevel NOTIFY changed)
    Q_PROPERTY(QString pingTone READ pingTone NOTIFY changed)
    Q_PROPERTY(QString ping READ ping NOTIFY changed)
public:
    explicit KestrivonExitView(QObject* parent = nullptr);
    void attach(std::shared_ptr<KestrivonSettingsNotifier> settings,
                std::shared_ptr<KestrivonStatusSource> status);

    bool shown() const { return _view.shown; }
    bool automaticMark() const { return _view.automaticMark; }
    QString code() const { return _view.code; }
    QString title() const { return _view.title; }
    QString subtitle() const { return _view.subtitle; }
    QString name() const { return _view.name; }
    int pingLevel() const { return _view.pingLevel; }
    QString pingTone() const { return _view.pingTone; }
    QString ping() const { return _view.ping; }

    Q_INVOKABLE void start();
    // The picker chose an exit: the status changed with it.
    Q_INVOKABLE void reload();

signals:
    void changed();

private:
    void _rebuild();

    std::shared_ptr<KestrivonSettingsNotifier> _settings;
    std::shared_ptr<KestrivonStatusSource> _status;
    ProviderSubscription _statusWatch;
    ExitSummary _view;
};

} // namespace quelbor
