// Painted items of a part not shown give their pictures back and paint afresh
// when it shows again; frames are made by grabbing the window (the software
// renderer draws it at once), so nothing here waits on time.
#include "app/ui_kit/painted_contents.h"

#include <QPainter>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace quelbor::kit {
namespace {

// Paints itself red and notes what the scene graph handed it.
class Probe : public QQuickPaintedItem {
public:
    using QQuickPaintedItem::QQuickPaintedItem;
    void paint(QPainter* p) override {
        ++paints;
        p->fillRect(boundingRect(), Qt::red);
    }
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override {
        ++nodeUpdates;
        keptNode = old != nullptr;
        return QQuickPaintedItem::updatePaintNode(old, data);
    }
    int paints = 0;
    int nodeUpdates = 0;
    bool keptNode = false;
};

TEST(PaintedContents, APartNotShownLetsGoOfItsPicturesAndPaintsAfreshWhenShown) {
    QQuickWindow window;
    window.resize(120, 120);
    window.setColor(Qt::white);
    auto* part = new QQuickItem(window.contentItem());
    part->setSize({120, 120});
    auto* probe = new Probe(part);
    probe->setSize({60, 60});
    window.show();
    window.grabWindow();
    ASSERT_EQ(probe->paints, 1);

    part->setVisible(false);
    EXPECT_EQ(PaintedContents::release(part), 1);
    EXPECT_TRUE(PaintedContents::released(probe));
    window.grabWindow(); // the frame that drops the node with its pixmap
    probe->update();     // a change while released paints nothing
    window.grabWindow();
    EXPECT_EQ(probe->paints, 1);
    EXPECT_EQ(probe->nodeUpdates, 1);

    part->setVisible(true);
    EXPECT_EQ(PaintedContents::restore(part), 1);
    const QImage shown = window.grabWindow();
    EXPECT_EQ(probe->paints, 2);
    EXPECT_FALSE(probe->keptNode) << "the old node (and its pixmap) was not freed";
    EXPECT_EQ(shown.pixelColor(30, 30), QColor(Qt::red));
    EXPECT_EQ(PaintedContents::restore(part), 0) << "only what was released comes back";
}

} // namespace
} // namespace quelbor::kit
