#pragma once
// The glow behind the compact home screen: three soft blobs whose colour and
// strength tell the connection's phase. A phase change blends the old look into
// the new one over 520 ms; while connected (and motion is allowed) the blobs
// drift on a 28 s cycle. Repaints only when the blend, the drift, the phase or
// a palette colour changes.

#include "app/ui_kit/phase_painter.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantAnimation>

namespace quelbor::kit {

// The base in full: the QML type registrar finds it only by its qualified name.
class BackdropPainter : public quelbor::kit::PhasePainter {
    Q_OBJECT
    QML_ELEMENT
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

    QColor danger() const { return _danger; }
    void setDanger(const QColor& c) { setInput(_danger, c); }
    QColor muted() const { return _muted; }
    void setMuted(const QColor& c) { setInput(_muted, c); }
    QColor info() const { return _info; }
    void setInfo(const QColor& c) { setInput(_info, c); }

    qreal settle() const { return _settle.value; }
    qreal drift() const { return _drift.value; }
    bool drifting() const { return _drift.anim.state() == QAbstractAnimation::Running; }
    // The blended look now.
    QColor colour() const;
    qreal strength() const;
    int repaints() const { return _repaints; }

    // A phase's own look.
    QColor colourOf(LinkPhase phase) const;
    static qreal strengthOf(LinkPhase phase);

    void paint(QPainter* painter) override;

private:
    struct Inputs {
        qreal settle = 1, drift = 0;
        LinkPhase phase = LinkPhase::off;
        QColor danger, muted, info;
        qreal width = 0, height = 0;
        bool operator==(const Inputs&) const = default;
    };
    void refresh() override;
    void syncMotion() override;

    QColor _danger = QColor::fromRgba(0xFFEF4444), _muted = QColor::fromRgba(0xFF6B6E73),
           _info = QColor::fromRgba(0xFF3B82F6);
    AnimChannel _drift;
    Inputs _requested;
    int _repaints = 0;
};

} // namespace quelbor::kit
