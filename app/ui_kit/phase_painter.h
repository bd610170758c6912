#pragma once
// What the kit's painters of the connection's phase (the connect button, the
// backdrop behind it) share: the phase by its name, stillness, whether the
// item is seen, and the settle that blends the old phase's look into the new
// one's. Each painter repaints in refresh() (only when what it draws with
// changes) and starts or stops its own motions in syncMotion().

#include "app/ui_kit/motion/anim_channel.h"

#include <QColor>
#include <QQuickPaintedItem>

namespace quelbor::kit {

// The connection phases by their names ("off", "enrolling", ...); an unknown
// name reads as off.
enum class LinkPhase { off, enrolling, awaitingPermission, starting, connected, stopping, failed };
LinkPhase linkPhaseOf(const QString& name);
bool isBusyPhase(LinkPhase phase);

// A change of phase as the kit's painters draw it: `value` runs from 0 (the
// look of `from`) to 1 (the new phase's) over the given time on the emphasized
// curve; under stillness the new look stands at once.
struct PhaseSettle : AnimChannel {
    explicit PhaseSettle(int ms);
    LinkPhase from = LinkPhase::off;
    // The phase changed from `old`.
    void change(LinkPhase old, bool still);
    // Stillness came on: a blend under way ends at the new look.
    void finish();
};

class PhasePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY inputChanged)
public:
    QString phase() const { return _phaseName; }
    void setPhase(const QString& name);
    bool still() const { return _still; }
    void setStill(bool on);

signals:
    void phaseChanged();
    void inputChanged();
    void frame();

protected:
    // A change of phase settles over `settleMs`.
    PhasePainter(int settleMs, QQuickItem* parent);
    ~PhasePainter() override;
    void componentComplete() override;
    virtual void syncMotion() = 0;
    virtual void refresh() = 0;
    // Sets an input of the painting.
    template <class T> void setInput(T& member, const T& value) {
        if (value == member)
            return;
        member = value;
        emit inputChanged();
        refresh();
    }

    LinkPhase _phase = LinkPhase::off;
    QString _phaseName = QStringLiteral("off");
    bool _still = false, _complete = false;
    bool _seen = false;
    PhaseSettle _settle;

private:
    // Cut before the item's own teardown, which may still change what is seen.
    QMetaObject::Connection _seenWatch;
};

} // namespace quelbor::kit
