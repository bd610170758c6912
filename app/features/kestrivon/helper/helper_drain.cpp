/*
 * Holds the exit code until the output ends or the timer fires. Both ways meet in _finish(), whose
 * flag turns later calls away.
 */
#include "app/features/kestrivon/helper/helper_drain.h"

namespace quelbor {

HelperDrain::HelperDrain(std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent) {
    _bound.setSingleShot(true);
    _bound.setInterval(limit);
    connect(&_bound, &QTimer::timeout, this, [this] {
        if (_drained)
            return;
        if (onGiveUp)
            onGiveUp();
        _finish();
    });
}

void HelperDrain::processEnded(int code) {
    if (_code || _drained)
        return;
    _code = code;
    if (_outputEnded)
        _finish();
    else
        _bound.start();
}

void HelperDrain::outputEnded() {
    _outputEnded = true;
    if (_code && !_drained)
        _finish();
}

void HelperDrain::_finish() {
    // Timer and flag are settled before the signal, so a slot that calls back in finds the run
    // over.
    _bound.stop();
    _drained = true;
    emit drained(*_code);
}

} // namespace quelbor
