#include "app/platform/system_folder.h"

namespace quelbor {

QString systemFolder() {
    return QStringLiteral("C:\\Windows\\System32");
}

} // namespace quelbor
