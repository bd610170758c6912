#include "app/platform/system_folder.h"

namespace quelbor {

QString systemFolderFile(const QString& file) {
    return systemFolder() + QLatin1Char('\\') + file;
}

} // namespace quelbor
