#pragma once
// The referral screen's fixed texts, by name (QML: ReferralTexts.<name>).

#include <QVariantMap>

namespace quelbor {

QVariantMap referralTexts();

} // namespace quelbor
