#include "app/features/account/account_texts.h"

namespace quelbor {

AccountTexts::AccountTexts(QObject* parent)
    : QObject(parent) {
    // clang-format off
    signOut = QStringLiteral("خروج از حساب");
    signOutQuestion = QStringLiteral("اتصال قطع می‌شود و DNS دستگاه به حالت قبل برمی‌گردد. برای ورود دوباره به یک پیامک تأیید نیاز دارید.");
    signOutConfirm = QStringLiteral("خروج");
    signOutStay = QStringLiteral("بماند");
    profileTitle = QStringLiteral("اطلاعات شخصی");
    firstName = QStringLiteral("نام");
    lastName = QStringLiteral("نام خانوادگی");
    phoneSection = QStringLiteral("شمارهٔ موبایل");
    verified = QStringLiteral("تأییدشده");
    smsSection = QStringLiteral("پیامک");
    smsTitle = QStringLiteral("پیامک‌های اطلاع‌رسانی");
    smsSubtitle = QStringLiteral("یادآوری پایان اشتراک و رسید پرداخت");
    save = QStringLiteral("ذخیره");
    notificationsTitle = QStringLiteral("اعلان‌ها");
    markAllRead = QStringLiteral("همه خوانده شد");
    emptyTitle = QStringLiteral("اعلانی ندارید");
    emptyMessage = QStringLiteral(
             "خبرهای اشتراک، پرداخت و پشتیبانی اینجا می‌آید.");
    // clang-format on
}

} // namespace quelbor
