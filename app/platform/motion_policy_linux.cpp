#include "app/platform/motion_policy.h"

namespace quelbor {

std::unique_ptr<MotionPolicy> createSystemMotionPolicy(QObject* parent) {
    return std::make_unique<SettableMotionPolicy>(qEnvironmentVariable("QUELBOR_REDUCE_MOTION") == "1",
                                                  parent);
}

} // namespace quelbor
