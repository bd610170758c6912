#pragma once
// The exit picker for the views: the panel of the shared route status
// (kestrivonStatusProvider, reloaded when the picker opens) and the chosen
// exit, the layout thresholds, and the choice with its snack text.

#include "app/core/provider.h"
#include "app/features/kestrivon/exits/exit_picker.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

// ServerFlag's image: exit_picker::flagSource for QML (ServerFlags.source(code)).
class ServerFlags : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString source(const QString& code) const { return exit_picker::flagSource(code); }
};

class KestrivonPicker : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KestrivonPicker)
    QML_SINGLETON
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool autoSelected READ autoSelected NOTIFY changed)
    Q_PROPERTY(QString automaticLabel READ automaticLabel NOTIFY changed)
    Q_PROPERTY(QString automaticCode READ automaticCode NOTIFY changed)
    Q_PROPERTY(int automaticLevel READ automaticLevel NOTIFY changed)
    Q_PROPERTY(QString automaticTone READ automaticTone NOTIFY changed)
    Q_PROPERTY(QString automaticPing READ automaticPing NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(quelbor::ExitPickerTexts texts READ texts CONSTANT)
public:
    static KestrivonPicker* create(QQmlEngine* engine, QJSEngine*);
    // The shared status, watched through `watch` while the picker is open.
    using Open = std::function<std::shared_ptr<KestrivonStatusSource>(ProviderSubscription& watch)>;
    using Chooser =
        std::function<QCoro::Task<ExitChoiceOutcome>(KestrivonStatusSource*, std::optional<QString>)>;
    using Chosen = std::function<std::optional<QString>()>;
    KestrivonPicker(Open open, Chosen chosen, Chooser choose, QObject* parent = nullptr);

    QString title() const { return _panel.title; }
    QString subtitle() const { return _panel.subtitle; }
    bool autoSelected() const { return _panel.autoSelected; }
    QString automaticLabel() const;
    QString automaticCode() const;
    int automaticLevel() const;
    QString automaticTone() const;
    QString automaticPing() const;
    QVariantList tiles() const;
    bool busy() const { return _busy; }
    const ExitPickerTexts& texts() const { return exitPickerTexts(); }
    const ExitPanel& panel() const { return _panel; }

    // Opening the picker on a window of this width: the shared status loads
    // again; true when it is a dialog, else a bottom sheet.
    Q_INVOKABLE bool showKestrivonExitPicker(double windowWidth);
    // The picker opens: the shared status loads again.
    Q_INVOKABLE void refresh();
    // The picker closed: the status is no longer watched for it.
    Q_INVOKABLE void release();
    // An empty id is the automatic choice.
    Q_INVOKABLE void choose(const QString& id);
    Q_INVOKABLE bool usesDialog(double windowWidth) const { return exit_picker::usesDialog(windowWidth); }
    Q_INVOKABLE int columns(double width) const { return exit_picker::columns(width); }
    // The chosen exit changed elsewhere.
    void rebuild();

signals:
    void changed();
    void done(const QString& snack, bool stored); // stored: kept locally only

private:
    Open _open;
    Chosen _chosen;
    Chooser _choose;
    std::shared_ptr<KestrivonStatusSource> _status;
    ProviderSubscription _statusWatch;
    QMetaObject::Connection _statusChanged;
    bool _releasePending = false;
    ExitPanel _panel;
    bool _busy = false;
};

extern const Provider<KestrivonPicker> kestrivonPickerProvider;

} // namespace quelbor
