#pragma once
// The route feature's fixed texts on the compact home (its card, the exit pill
// and card, the month card) and its compact screens, by name (QML:
// KestrivonTexts.<name>); a name ending in "Named" takes its value with .arg().

#include <QVariantMap>

namespace quelbor {

QVariantMap kestrivonTexts();

} // namespace quelbor
