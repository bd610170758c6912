#pragma once
// The system's wish for less motion. Qt 6.4 has no API for it: Windows reads the
// client-area-animation setting and follows its changes; elsewhere it is a plain
// setting (tests and the render tool flip it).

#include <QObject>

#include <memory>

namespace quelbor {

class MotionPolicy : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // True when animations should be left out.
    virtual bool reduceMotion() const = 0;

signals:
    void changed();
};

// A policy whose value is set by hand.
class SettableMotionPolicy : public MotionPolicy {
    Q_OBJECT
public:
    explicit SettableMotionPolicy(bool reduce = false, QObject* parent = nullptr)
        : MotionPolicy(parent)
        , _reduce(reduce) {}
    bool reduceMotion() const override { return _reduce; }
    void setReduceMotion(bool reduce) {
        if (reduce == _reduce)
            return;
        _reduce = reduce;
        emit changed();
    }

private:
    bool _reduce;
};

// The policy of this platform. Elsewhere than Windows it starts from the
// environment variable QUELBOR_REDUCE_MOTION ("1" asks for stillness).
std::unique_ptr<MotionPolicy> createSystemMotionPolicy(QObject* parent = nullptr);

} // namespace quelbor
