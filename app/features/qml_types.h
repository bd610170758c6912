#pragma once
// The features' C++ types for QML, under "Quelbor.Features". Each feature adds
// its registrations to registerFeatureQmlTypes().

namespace quelbor {
void registerFeatureQmlTypes();
}
