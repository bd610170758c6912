#include "app/features/referral/referral_texts.h"

namespace quelbor {

ReferralTexts::ReferralTexts(QObject* parent)
    : QObject(parent) {
    // clang-format off
    title = QStringLiteral("دعوت دوستان");
    offTitle = QStringLiteral("برنامهٔ معرفی فعلاً فعال نیست");
    offMessage = QStringLiteral("به‌زودی برمی‌گردد.");
    yourCode = QStringLiteral("کد معرف شما");
    copyCode = QStringLiteral("کپی کد");
    copied = QStringLiteral("کپی شد.");
    copyInvite = QStringLiteral("کپی متن دعوت");
    howItWorks = QStringLiteral("چطور کار می‌کند");
    fairUse = QStringLiteral("ساختن چند حساب برای گرفتن پاداش، پاداش هر دو طرف را باطل می‌کند.");
    earned = QStringLiteral("تا امروز گرفته‌اید");
    invited = QStringLiteral("دعوت‌شده‌ها");
    emptyTitle = QStringLiteral("هنوز کسی با کد شما نیامده");
    emptyMessage = QStringLiteral("کد بالا را برای دوستانتان بفرستید.");
    // clang-format on
}

} // namespace quelbor
