#include "app/features/logs/query_logs_texts.h"

namespace quelbor {

QVariantMap queryLogsTexts() {
    // clang-format off
    static const QVariantMap t{
        {"title", QStringLiteral("تاریخچهٔ درخواست‌ها")},
        {"clearTitle", QStringLiteral("پاک‌کردن تاریخچه")},
        {"clearConfirm", QStringLiteral("پاک کن")},
        {"intro", QStringLiteral("تا وقتی این را روشن نکنید هیچ تاریخچه‌ای از درخواست‌های شما نگه نمی‌داریم. اگر روشنش کنید، فهرست دامنه‌هایی که همهٔ دستگاه‌های این حساب می‌پرسند ذخیره می‌شود — و هر وقت بخواهید می‌توانید پاکش کنید.")},
        {"keep", QStringLiteral("نگه‌داشتن تاریخچه")},
        {"latest", QStringLiteral("آخرین درخواست‌ها")},
        {"clear", QStringLiteral("پاک‌کردن")},
        {"emptyTitle", QStringLiteral("هنوز چیزی ثبت نشده")},
        {"emptyMessage", QStringLiteral("از اینجا به بعد هر درخواستی که از این حساب برود اینجا می‌آید.")},
    };
    // clang-format on
    return t;
}

} // namespace quelbor
