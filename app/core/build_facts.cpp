/*
 * Supplies the channel, version and build number from macros of the build, with a fallback for
 * each one that is not defined.
 */
#include "app/core/build_facts.h"

#ifndef QUELBOR_CORE_CHANNEL
#define QUELBOR_CORE_CHANNEL "direct"
#endif
#ifndef QUELBOR_CORE_VERSION
#define QUELBOR_CORE_VERSION "0.0.0"
#endif
#ifndef QUELBOR_CORE_BUILD_NUMBER
#define QUELBOR_CORE_BUILD_NUMBER "0"
#endif

namespace quelbor::build {

// QStringLiteral needs a string literal, so each macro must be defined with its quotes.
QString channelText() { return QStringLiteral(QUELBOR_CORE_CHANNEL); }
QString version() { return QStringLiteral(QUELBOR_CORE_VERSION); }
QString buildNumber() { return QStringLiteral(QUELBOR_CORE_BUILD_NUMBER); }

}  // namespace quelbor::build
