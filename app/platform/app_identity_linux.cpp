#include "app/platform/app_identity.h"

namespace quelbor {

namespace {
QString gId;
} // namespace

bool setProcessAppUserModelId(const QString& id) {
    gId = id;
    return true;
}

QString processAppUserModelId() {
    return gId;
}

} // namespace quelbor
