#pragma once
// Haptic feedback. Desktops have none, so the default plays nothing; tests
// record what would have been played.

#include <vector>

namespace quelbor {

enum class HapticKind { selectionClick, lightImpact, heavyImpact, mediumImpact };

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void play(HapticKind) {}
};

// Remembers every request, in order.
class RecordingHaptics : public Haptics {
public:
    void play(HapticKind kind) override { played.push_back(kind); }
    std::vector<HapticKind> played;
};

} // namespace quelbor
