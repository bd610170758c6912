#pragma once
// The support screen's fixed texts, by name (QML: TicketsTexts.<name>).

#include <QVariantMap>

namespace quelbor {

QVariantMap ticketsTexts();

} // namespace quelbor
