#pragma once
// The engine as QML reads it: the phase in Persian, the fault's text, the
// counters and the power button; and, for the pages without the connection's
// card (signed out), the notice while Windows still points at us with the one
// press that puts its DNS back.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"

#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class DnsEngine;

class EngineView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Engine)
    QML_SINGLETON
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString faultText READ faultText NOTIFY changed)
    Q_PROPERTY(qint64 answered READ answered NOTIFY changed)
    Q_PROPERTY(qint64 blocked READ blocked NOTIFY changed)
    Q_PROPERTY(QString heldNotice READ heldNotice NOTIFY changed)
    Q_PROPERTY(QString restoreLabel READ restoreLabel CONSTANT)
public:
    static EngineView* create(QQmlEngine* engine, QJSEngine*);
    explicit EngineView(std::shared_ptr<DnsEngine> engine, QObject* parent = nullptr);

    static QString phaseText(ConnectionPhase phase);

    QString phase() const; // "connected"
    QString phaseText() const;
    bool failed() const;
    QString faultText() const; // empty unless failed
    qint64 answered() const;
    qint64 blocked() const;
    // Why Windows still points at this computer's forwarder (a restore declined
    // or failed) and what that means for lookups; empty when it does not.
    QString heldNotice() const;
    static QString restoreLabel();

    // What the pictures of the held state show (the render tool): this notice
    // in place of the engine's; none gives the engine's back.
    void previewHeldNotice(std::optional<QString> notice);

    Q_INVOKABLE void toggle();
    // Puts Windows' DNS back (a disconnect: its consent prompt asks again).
    Q_INVOKABLE void restoreDns();

signals:
    void changed();

private:
    const EngineState& _state() const;

    std::shared_ptr<DnsEngine> _engine;
    std::optional<QString> _heldPreview;
};

extern const Provider<EngineView> engineViewProvider;

} // namespace quelbor
