#pragma once
// The end of a helper run as its link reports it: the process's exit comes
// only after the last of its output, so its last status lines are read. The
// exit is held until the output has ended (the pipe's other end closed) or,
// when a copy of that end lives on elsewhere, until a bound has passed; then
// the link gives up its read. Everything happens on the event loop: nothing
// waits on the UI thread for the pipe to drain.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace quelbor {

class HelperDrain : public QObject {
    Q_OBJECT
public:
    explicit HelperDrain(std::chrono::milliseconds limit = std::chrono::seconds(2),
                         QObject* parent = nullptr);

    // Called when the bound passed with the output still open, before drained.
    std::function<void()> onGiveUp;

    void processEnded(int code);
    void outputEnded();
    bool isDrained() const { return _drained; }

signals:
    // Once per run, after processEnded and the output's end (or the bound).
    void drained(int code);

private:
    void _finish();

    QTimer _bound;
    std::optional<int> _code;
    bool _outputEnded = false;
    bool _drained = false;
};

} // namespace quelbor
