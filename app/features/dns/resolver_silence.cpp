#include "app/features/dns/resolver_silence.h"

namespace quelbor {

void ResolverSilence::counters(std::int64_t answered, std::int64_t failed, std::int64_t refused,
                               Clock::time_point now) {
    const bool anew = !_started || answered < _answered || failed < _failed;
    if (anew || answered > _answered || refused > _refused) {
        // An answer (or a refusal, which is the resolver speaking) starts the run again.
        _started = true;
        _answered = answered;
        _failed = failed;
        _refused = refused;
        _failedSince = 0;
        _probesFailed = 0;
        _since = now;
        _silent = false;
        return;
    }
    // Every refusal since the run's start would have started it again: what
    // failed since then failed unanswered (or refused, where refusals count).
    _failedSince = failed - _failed;
    _judge(now);
}

void ResolverSilence::probe(bool reached, Clock::time_point now) {
    if (!_started)
        return;
    _probesFailed = reached ? 0 : _probesFailed + 1;
    _judge(now);
}

void ResolverSilence::_judge(Clock::time_point now) {
    _silent = now - _since >= _limits.span &&
              (_failedSince >= _limits.exchanges || _probesFailed >= _limits.probes);
}

} // namespace quelbor
