// The timers: retransmission, keepalives, rekeying and forgetting keys.
#include "kestrivon/wg/tunnel_core_parts.h"

namespace kestrivon::wg {

using namespace proto;
using namespace core;

// Draws from 0 to the maximum inclusive; the +1 makes the maximum reachable, so a count of 3 gives
// 0 to 3.
Nanos TunnelCore::jitter() {
    std::uint32_t r = 0;
    randomBytes({reinterpret_cast<std::uint8_t*>(&r), sizeof r});
    return Nanos(r % static_cast<std::uint32_t>(rekeyTimeoutJitterMax.count() + 1));
}

// onTransport calls this when the peer first uses the session we answered. Zeroing _attempts gives
// the next handshake its full run of retries.
void TunnelCore::handshakeComplete() {
    disarm(TimerId::retransmit);
    _attempts = 0;
    _stats.lastHandshakeWall = _clock.wallNow();
}

void TunnelCore::anyAuthenticatedReceived() {
    disarm(TimerId::newHandshake);
}

void TunnelCore::anyAuthenticatedSent() {
    disarm(TimerId::sendKeepalive);
}

// Runs for packets in both directions, so the persistent keepalive only fires after a silent
// interval. Zero seconds turns it off.
void TunnelCore::anyAuthenticatedTraversal() {
    if (_persistentKeepalive)
        arm(TimerId::persistentKeepalive, now() + std::chrono::seconds(_persistentKeepalive));
}

// An armed timer is left alone, so the deadline counts from the first unanswered packet and steady
// sending cannot postpone it.
void TunnelCore::dataSent() {
    if (!armed(TimerId::newHandshake))
        arm(TimerId::newHandshake, now() + keepaliveTimeout + rekeyTimeout + jitter());
}

// The first packet starts the wait; later ones only set the flag, which fire() turns into one
// further keepalive.
void TunnelCore::dataReceived() {
    if (!armed(TimerId::sendKeepalive))
        arm(TimerId::sendKeepalive, now() + keepaliveTimeout);
    else
        _needAnotherKeepalive = true;
}

std::optional<Nanos> TunnelCore::nextDeadline() const {
    std::optional<Nanos> best;
    for (auto& t : _timers)
        if (t && (!best || *t < *best))
            best = t;
    return best;
}

void TunnelCore::tick() {
    // Fire in deadline order; a handler may arm timers again.
    for (int guard = 0; guard < 64; ++guard) {
        // Search afresh each round, since the last handler may have armed or disarmed other
        // timers.
        int due = -1;
        for (int i = 0; i < static_cast<int>(TimerId::count); ++i)
            if (_timers[i] && *_timers[i] <= now() && (due < 0 || *_timers[i] < *_timers[due]))
                due = i;
        if (due < 0)
            return;
        // Reset before firing, or a handler that arms this same timer again would lose its new
        // deadline.
        _timers[due].reset();
        fire(static_cast<TimerId>(due));
    }
}

void TunnelCore::fire(TimerId id) {
    switch (id) {
    case TimerId::retransmit:
        // Tested before the increment, so a count equal to the maximum still sends one more
        // initiation.
        if (_attempts > maxHandshakeAttempts) {
            // Give up until new traffic asks again.
            _sink.debug("handshake did not complete after 90 seconds, giving up");
            // Empty entries are keepalives queued by sendKeepalive, so they don't count as lost
            // packets.
            drop(DropReason::handshakeGaveUp,
                 std::uint64_t(
                     std::count_if(_staged.begin(), _staged.end(), [](auto& p) { return !p.empty(); })));
            _staged.clear();
            _hs.reset();
            // A deadline already running stays, so giving up repeatedly cannot put off the key
            // wipe.
            if (!armed(TimerId::zeroKeys))
                arm(TimerId::zeroKeys, now() + 3 * rejectAfterTime);
            return;
        }
        ++_attempts;
        sendInitiation(true);
        break;
    case TimerId::sendKeepalive:
        sendKeepalive();
        // This must follow the send: sendTransport disarms sendKeepalive through
        // anyAuthenticatedSent and would cancel the new deadline.
        if (_needAnotherKeepalive) {
            _needAnotherKeepalive = false;
            arm(TimerId::sendKeepalive, now() + keepaliveTimeout);
        }
        break;
    case TimerId::newHandshake:
        // We sent data and heard nothing back: the session may be dead.
        sendInitiation(false);
        break;
    case TimerId::zeroKeys: {
        // Long without a handshake: forget every session key.
        _sink.debug("no handshake for 540 seconds, session keys wiped");
        _hs.reset();
        _current.reset();
        _previous.reset();
        _next.reset();
        break;
    }
    // Not armed again here: a keepalive that goes out does that through anyAuthenticatedTraversal.
    case TimerId::persistentKeepalive:
        if (_persistentKeepalive)
            sendKeepalive();
        break;
    case TimerId::count:
        break;
    }
}

} // namespace kestrivon::wg
