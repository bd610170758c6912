#pragma once
// The account pages' fixed texts, by name (QML: AccountTexts.<name>).

#include <QVariantMap>

namespace quelbor {

QVariantMap accountTexts();

} // namespace quelbor
