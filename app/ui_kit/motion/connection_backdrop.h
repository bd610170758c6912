#pragma once
// The glow behind the compact home screen: three soft blobs whose colour and
// strength tell the connection's phase. A phase change blends the old look into
// the new one over 520 ms; while connected (and motion is allowed) the blobs
// drift on a 28 s cycle. Repaints only when the blend, the drift, the phase or
// a palette colour changes.

#include "app/ui_kit/connect_button.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantAnimation>

namespace quelbor::kit {

class BackdropPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY inputChanged)
    Q_PROPERTY(QColor danger READ danger WRITE setDanger NOTIFY inputChanged)
    Q_PROPERTY(QColor muted READ muted WRITE setMuted NOTIFY inputChanged)
    Q_PROPERTY(QColor info READ info WRITE setInfo NOTIFY inputChanged)
    // For the tests.
    Q_PROPERTY(qreal settle READ settle NOTIFY frame)
    Q_PROPERTY(qreal drift READ drift NOTIFY frame)
    Q_PROPERTY(bool drifting READ drifting NOTIFY frame)
    Q_PROPERTY(qreal strength READ strength NOTIFY frame)
    Q_PROPERTY(QColor colour READ colour NOTIFY frame)
    Q_PROPERTY(int repaints READ repaints NOTIFY frame)

public:
    explicit BackdropPainter(QQuickItem* parent = nullptr);

    QString phase() const { return _phaseName; }
    void setPhase(const QString& name);
    bool still() const { return _still; }
    void setStill(bool on);
    QColor danger() const { return _danger; }
    void setDanger(const QColor& c);
    QColor muted() const { return _muted; }
    void setMuted(const QColor& c);
    QColor info() const { return _info; }
    void setInfo(const QColor& c);

    qreal settle() const { return _settleValue; }
    qreal drift() const { return _driftValue; }
    bool drifting() const { return _drift.state() == QAbstractAnimation::Running; }
    // The blended look now.
    QColor colour() const;
    qreal strength() const;
    int repaints() const { return _repaints; }

    // A phase's own look.
    QColor colourOf(LinkPhase phase) const;
    static qreal strengthOf(LinkPhase phase);

    void paint(QPainter* painter) override;

signals:
    void phaseChanged();
    void inputChanged();
    void frame();

protected:
    void componentComplete() override;

private:
    struct Inputs {
        qreal settle = 1, drift = 0;
        LinkPhase phase = LinkPhase::off;
        QColor danger, muted, info;
        qreal width = 0, height = 0;
        bool operator==(const Inputs&) const = default;
    };
    void refresh();
    void syncDrift();

    LinkPhase _phase = LinkPhase::off, _previous = LinkPhase::off;
    QString _phaseName = QStringLiteral("off");
    bool _still = false, _complete = false;
    bool _seen = false;
    QColor _danger = QColor::fromRgba(0xFFEF4444), _muted = QColor::fromRgba(0xFF6B6E73),
           _info = QColor::fromRgba(0xFF3B82F6);
    QVariantAnimation _settle, _drift;
    qreal _settleValue = 1, _driftValue = 0;
    Inputs _requested;
    int _repaints = 0;
};

} // namespace quelbor::kit
