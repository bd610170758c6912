#pragma once
// One animated number of a painter: its animation and the value it gave last.

#include <QVariantAnimation>

namespace quelbor::kit {

struct AnimChannel {
    QVariantAnimation anim;
    qreal value = 0;

    // From 0 to 1 over `ms`, round and round once started.
    void repeatOver(int ms) {
        anim.setStartValue(0.0);
        anim.setEndValue(1.0);
        anim.setDuration(ms);
        anim.setLoopCount(-1);
    }
};

} // namespace quelbor::kit
