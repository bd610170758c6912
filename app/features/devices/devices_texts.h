#pragma once
// The devices and registered networks screens' fixed texts, by name
// (QML: DevicesTexts.<name>).

#include <QVariantMap>

namespace quelbor {

QVariantMap devicesTexts();

} // namespace quelbor
