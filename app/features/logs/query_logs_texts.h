#pragma once
// The query history screen's fixed texts, by name (QML: QueryLogsTexts.<name>).

#include <QVariantMap>

namespace quelbor {

QVariantMap queryLogsTexts();

} // namespace quelbor
