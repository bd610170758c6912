#pragma once
// The compact services screens' fixed texts (the list, content filters, the
// premium notice and the exit-node sheet), by name (QML: ServicesTexts.<name>);
// a name ending in "Of" or "Named" takes its value with .arg().

#include <QVariantMap>

namespace quelbor {

QVariantMap servicesTexts();

} // namespace quelbor
