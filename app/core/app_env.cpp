/*
 * Turns the channel text compiled into the build into a ReleaseChannel, from which the invite
 * address follows, and picks the layout from the environment.
 */
#include "app/core/app_env.h"

#include "app/net/build_settings.h"

#include <QtGlobal>

namespace quelbor {

QString releaseChannelName(ReleaseChannel channel) {
    return channel == ReleaseChannel::dorva ? QStringLiteral("dorva") : QStringLiteral("direct");
}

// The match is exact and case-sensitive: "dorva" round-trips through releaseChannelName(), while
// "Dorva" gives direct.
ReleaseChannel releaseChannelFromName(const QString& name) {
    return name == QLatin1String("dorva") ? ReleaseChannel::dorva : ReleaseChannel::direct;
}

ReleaseChannel AppEnv::channel() {
    return releaseChannelFromName(QString::fromUtf8(build::channel));
}

bool AppEnv::desktopLayout() {
    // An unset variable reads as empty text and so keeps the desktop layout, as does any value but
    // "1".
    static const bool desktop = qEnvironmentVariable("QUELBOR_COMPACT") != QLatin1String("1");
    return desktop;
}

QString AppEnv::inviteUrl() {
    return inviteUrl(channel());
}

QString AppEnv::inviteUrl(ReleaseChannel c) {
    return c == ReleaseChannel::dorva ? QStringLiteral("https://dorva.ir/app/ir.quelbor.dns")
                                      : QStringLiteral("https://quelbor.ir");
}

} // namespace quelbor
