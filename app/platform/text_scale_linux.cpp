#include "app/platform/text_scale.h"

#include <QFile>
#include <QStandardPaths>

namespace quelbor {

double systemTextScale() {
    bool ok = false;
    const double env = qEnvironmentVariable("QUELBOR_TEXT_SCALE").toDouble(&ok);
    if (ok && env > 0)
        return env;
    QFile settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/gtk-3.0/settings.ini"));
    if (!settings.open(QIODevice::ReadOnly))
        return 1;
    const double scale = textScaleFromGtkSettings(settings.read(64 * 1024).constData());
    return scale > 0 ? scale : 1;
}

} // namespace quelbor
