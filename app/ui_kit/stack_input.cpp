#include "app/ui_kit/stack_input.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <limits>

namespace quelbor::kit {
namespace {

// The stack's hold is QQuickItem's child-event filter, protected: reached
// through a member pointer named in a class of our own.
struct FilterSwitch : QQuickItem {
    static void set(QQuickItem* item, bool on) { (item->*(&FilterSwitch::setFiltersChildMouseEvents))(on); }
};

// Lies over a page going out and takes every press, touch and wheel on it.
class Catcher : public QQuickItem {
public:
    explicit Catcher(QQuickItem* page)
        : QQuickItem(page) {
        setObjectName(QStringLiteral("stackInputCatcher"));
        setAcceptedMouseButtons(Qt::AllButtons);
        setAcceptTouchEvents(true);
        setZ(std::numeric_limits<qreal>::max());
        fit();
        connect(page, &QQuickItem::widthChanged, this, &Catcher::fit);
        connect(page, &QQuickItem::heightChanged, this, &Catcher::fit);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void touchEvent(QTouchEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

private:
    void fit() {
        if (QQuickItem* page = parentItem())
            setSize(page->size());
    }
};

void dropCatchers(QQuickItem* stack) {
    for (QQuickItem* page : stack->childItems())
        for (QQuickItem* child : page->childItems())
            if (child->objectName() == QLatin1String("stackInputCatcher"))
                delete child;
}

} // namespace

void StackInput::moving(QQuickItem* stack, QQuickItem* entering, bool busy) {
    if (!stack)
        return;
    dropCatchers(stack);
    if (!busy || !entering || entering->parentItem() != stack)
        return;
    // Drawn last of the shown pages (the higher z, else the later child): on top.
    const QList<QQuickItem*> pages = stack->childItems();
    const qsizetype at = pages.indexOf(entering);
    QList<QQuickItem*> going;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QQuickItem* page = pages[i];
        if (page == entering || !page->isVisible())
            continue;
        if (page->z() > entering->z() || (page->z() == entering->z() && i > at))
            return;
        going << page;
    }
    FilterSwitch::set(stack, false);
    for (QQuickItem* page : going)
        new Catcher(page);
}

} // namespace quelbor::kit
