#include "app/features/tickets/tickets_texts.h"

namespace quelbor {

TicketsTexts::TicketsTexts(QObject* parent)
    : QObject(parent) {
    // clang-format off
    title = QStringLiteral("پشتیبانی");
    askFirst = QStringLiteral("اول از دستیار کلبور بپرسید");
    askFirstNote = QStringLiteral("بیشتر سؤال‌ها همین‌جا جواب فوری دارند");
    needsPlan = QStringLiteral("ثبت تیکت با اشتراک فعال");
    needsPlanNote = QStringLiteral("ثبت تیکت پشتیبانی بخشی از اشتراک‌های کلبور است.");
    openStayOpen = QStringLiteral("گفت‌وگوهای بازِ فعلی شما همچنان باز است و پاسخ داده می‌شود.");
    seePlans = QStringLiteral("مشاهدهٔ پلن‌ها");
    emptyTitle = QStringLiteral("تیکتی ندارید");
    emptyMessage = QStringLiteral("اگر جایی گیر کردید یا چیزی درست کار نمی‌کند، بنویسید.");
    // clang-format on
}

} // namespace quelbor
