#include "app/features/services/services_texts.h"

namespace quelbor {

ServicesTexts::ServicesTexts(QObject* parent)
    : QObject(parent) {
    // clang-format off
    filtersTitle = QStringLiteral("فیلتر محتوا");
    filtersNeedPlan = QStringLiteral("فیلتر محتوا بخشی از اشتراک است");
    filtersNeedPlanNote = QStringLiteral("می‌توانید ببینید چه چیزهایی در دسترس است، ولی روشن‌کردنشان به اشتراک نیاز دارد.");
    categories = QStringLiteral("دسته‌ها");
    categoriesNote = QStringLiteral("هر دسته‌ای که روشن کنید، در سطح DNS برای همهٔ دستگاه‌های شما بسته می‌شود.");
    safeSearch = QStringLiteral("جست‌وجوی ایمن");
    title = QStringLiteral("سرویس‌ها");
    premium = QStringLiteral("سرویس ویژه");
    seePlans = QStringLiteral("دیدن اشتراک‌ها");
    close = QStringLiteral("بستن");
    nodeNote = QStringLiteral("ترافیک این سرویس از این نقطه بیرون می‌رود. اگر مطمئن نیستید، حالت پیش‌فرض را بگذارید بماند.");
    exitOf = QStringLiteral("مسیر خروج %1");
    // clang-format on
}

} // namespace quelbor
