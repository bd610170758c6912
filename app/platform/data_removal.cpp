#include "app/platform/data_removal.h"

#include <QDir>
#include <QFileInfo>

namespace quelbor {

OwnDataFolder ownDataFolderOf(const QString& settingsPath, const QString& organisation,
                              const QString& application) {
    const QString folder = QDir::cleanPath(QFileInfo(settingsPath).absolutePath());
    QStringList parts = folder.split(QLatin1Char('/'));
    const int levels =
        parts.size() > 3 && parts.last() == application && parts[parts.size() - 2] == organisation ? 2 : 1;
    OwnDataFolder out;
    out.below = parts.mid(parts.size() - levels);
    parts.resize(parts.size() - levels);
    out.base = parts.join(QLatin1Char('/'));
    if (out.base.isEmpty() || out.base.endsWith(QLatin1Char(':')))
        out.base += QLatin1Char('/');
    return out;
}

} // namespace quelbor
