#pragma once
// The route feature's fixed texts on the compact home (its card, the exit pill
// and card, the month card), by name (QML: KestrivonTexts.<name>).

#include <QVariantMap>

namespace quelbor {

QVariantMap kestrivonTexts();

} // namespace quelbor
