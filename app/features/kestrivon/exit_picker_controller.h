#pragma once
// The exit picker for the views: the panel of the status it loaded and the
// chosen exit, the layout thresholds, and the choice with its snack text.

#include "app/core/provider.h"
#include "app/features/kestrivon/exit_picker.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace quelbor {

class KestrivonPicker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool autoSelected READ autoSelected NOTIFY changed)
    Q_PROPERTY(QString automaticLabel READ automaticLabel NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    using Source = std::function<QCoro::Task<KestrivonStatus>()>;
    using Chooser = std::function<QCoro::Task<ExitChoiceOutcome>(std::optional<QString>)>;
    using Chosen = std::function<std::optional<QString>()>;
    KestrivonPicker(Source status, Chosen chosen, Chooser choose, QObject* parent = nullptr);

    QString title() const { return _panel.title; }
    QString subtitle() const { return _panel.subtitle; }
    bool autoSelected() const { return _panel.autoSelected; }
    QString automaticLabel() const;
    QVariantList tiles() const;
    bool busy() const { return _busy; }

    // A fresh status each time the picker opens.
    Q_INVOKABLE void refresh();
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
    Source _status;
    Chosen _chosen;
    Chooser _choose;
    std::optional<KestrivonStatus> _loaded;
    ExitPanel _panel;
    bool _busy = false;
};

extern const Provider<KestrivonPicker> kestrivonPickerProvider;

} // namespace quelbor
