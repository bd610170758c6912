#include "app/core/app_env.h"

#include "app/net/build_settings.h"

namespace quelbor {

QString releaseChannelName(ReleaseChannel channel) {
    return channel == ReleaseChannel::dorva ? QStringLiteral("dorva") : QStringLiteral("direct");
}

ReleaseChannel releaseChannelFromName(const QString& name) {
    return name == QLatin1String("dorva") ? ReleaseChannel::dorva : ReleaseChannel::direct;
}

ReleaseChannel AppEnv::channel() {
    return releaseChannelFromName(QString::fromUtf8(build::channel));
}

QString AppEnv::inviteUrl() {
    return inviteUrl(channel());
}

QString AppEnv::inviteUrl(ReleaseChannel c) {
    return c == ReleaseChannel::dorva ? QStringLiteral("https://dorva.ir/app/ir.quelbor.dns")
                                      : QStringLiteral("https://quelbor.ir");
}

} // namespace quelbor
