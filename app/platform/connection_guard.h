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
#include <optional>

namespace quelbor::connectionGuard {

inline constexpr std::chrono::milliseconds answerLimit{2000};
inline constexpr qsizetype maxLine = 256;

// The line a running copy writes, with its end.
QByteArray handshake();

// What the system says of the process behind a channel (the pipe's server
// process on Windows, the socket's peer here).
struct ServerFacts {
    // Its executable's path as the system names it (named the same way as
    // this process's own); nullopt when the system did not say.
    std::optional<QString> image;
    bool sameAccount = false;
};

// Whether two executables' paths name the same program: Windows' paths, so
// without regard to case or the kind of separator.
bool sameProgram(const QString& a, const QString& b);

// The holder by what its channel said (`line`, as read, possibly cut) and who
// serves it. Only our own program counts: a server whose executable is
// another is no running copy, whatever it answers. Another account's process
// whose executable the system did not name (here, one this account may not
// look into) counts by its answer.
InstanceLock::Holder holderFrom(const QByteArray& line, const ServerFacts& server, const QString& ownImage);

// Whether a later start may hand its command line to the server of this
// account's channel: only to this account's copy of our program.
bool mayHandOverTo(const ServerFacts& server, const QString& ownImage);

} // namespace quelbor::connectionGuard
