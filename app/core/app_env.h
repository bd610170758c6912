#pragma once
// Facts of this build, fixed when it is built.

#include <QString>

namespace quelbor {

enum class ReleaseChannel { direct, dorva };

QString releaseChannelName(ReleaseChannel channel);
// The channel of that name; `direct` for any other text.
ReleaseChannel releaseChannelFromName(const QString& name);

struct AppEnv {
    static ReleaseChannel channel();
    static bool isDorvaBuild() { return channel() == ReleaseChannel::dorva; }
    static bool canTakeMoneyOutsideTheStore() { return !isDorvaBuild(); }
    static bool canFetchItsOwnUpdate() { return !isDorvaBuild(); }
    static QString inviteUrl();
    // The desktop layout (frame, desktop pages); off only in development runs
    // with QUELBOR_COMPACT=1, read once at the first call.
    static bool desktopLayout();

    // The switches of a given channel (the router and the tests ask for both).
    static bool canTakeMoneyOutsideTheStore(ReleaseChannel c) { return c != ReleaseChannel::dorva; }
    static bool canFetchItsOwnUpdate(ReleaseChannel c) { return c != ReleaseChannel::dorva; }
    static QString inviteUrl(ReleaseChannel c);
};

} // namespace quelbor
