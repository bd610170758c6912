#pragma once
// The machine-wide connection guard's handshake (single_instance.h). Any
// account may create the guard's name first, so the name alone does not say
// that a copy runs: a copy that holds the guard answers every connection to
// its channel with this line, and a holder that does not answer so within the
// limit is no running copy. Whose it is comes from the system (the peer's
// credentials here, the pipe's owner on Windows), never from the line.

#include "app/platform/single_instance.h"

#include <QByteArray>

#include <chrono>

namespace quelbor::connectionGuard {

inline constexpr std::chrono::milliseconds answerLimit{2000};
inline constexpr qsizetype maxLine = 256;

// The line a running copy writes, with its end.
QByteArray handshake();

// The holder by what its channel said (`line`, as read, possibly cut) and
// whether the system says it is this account.
InstanceLock::Holder holderFrom(const QByteArray& line, bool sameAccount);

} // namespace quelbor::connectionGuard
