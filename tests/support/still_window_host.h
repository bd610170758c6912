#pragma once
// A window host for tests that does nothing: it reports `s`, `p` and the
// flags below and changes none of them. Fakes override what they record.

#include "app/platform/window_host.h"

namespace quelbor::test {

class StillWindowHost : public WindowHost {
public:
    QSizeF s;
    QPointF p;
    bool maximized = false, minimized = false, visible = true;

    QSizeF size() const override { return s; }
    QPointF position() const override { return p; }
    bool isMaximized() const override { return maximized; }
    bool isMinimized() const override { return minimized; }
    bool isVisible() const override { return visible; }
    void setSize(QSizeF) override {}
    void setMinimumSize(QSizeF) override {}
    void move(QPointF) override {}
    void center() override {}
    void setTitle(const QString&) override {}
    void show() override {}
    void hide() override {}
    void focus() override {}
    void minimize() override {}
    void maximize() override {}
    void unmaximize() override {}
    void restore() override {}
    void startDragging() override {}
    void setPreventClose(bool) override {}
};

} // namespace quelbor::test
