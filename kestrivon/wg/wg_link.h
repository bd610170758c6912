#pragma once
// The tunnel link the engine dials: our device over the engine's ChanTUN.
#include <memory>

#include "kestrivon/link.h"
#include "kestrivon/wg/clock.h"
#include "kestrivon/wg/device.h"

namespace kestrivon::wg {

class WgLink final : public Link {
public:
    WgLink(std::unique_ptr<Device> dev, std::unique_ptr<Clock> ownClock);
    ~WgLink() override;
    std::int64_t LastHandshake() override;
    void Close() override;
    Device& device() { return *_dev; }

private:
    std::unique_ptr<Clock> _ownClock; // declared first: the device uses it
    std::unique_ptr<Device> _dev;
};

// Dial with a given clock (tests jump it to drive the protocol's timers).
Result<std::unique_ptr<WgLink>> dialWith(const LinkOptions& options, const Clock& clock);

// Unix seconds from the first "last_handshake_time_sec=" line; 0 without one.
std::int64_t lastHandshakeFrom(std::string_view configText);

} // namespace kestrivon::wg
