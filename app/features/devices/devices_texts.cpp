#include "app/features/devices/devices_texts.h"

namespace quelbor {

QVariantMap devicesTexts() {
    // clang-format off
    static const QVariantMap t{
        {"title", QStringLiteral("دستگاه‌ها")},
        {"emptyTitle", QStringLiteral("هنوز دستگاهی ثبت نشده")},
        {"emptyMessage", QStringLiteral("اولین بار که اتصال را روشن کنید، همین دستگاه اینجا ظاهر می‌شود.")},
        {"options", QStringLiteral("گزینه‌ها")},
        {"hide", QStringLiteral("پنهان‌کردن")},
        {"show", QStringLiteral("نمایش")},
        {"copy", QStringLiteral("کپی")},
        {"rename", QStringLiteral("تغییر نام")},
        {"newAddress", QStringLiteral("نشانی تازه")},
        {"revoke", QStringLiteral("ابطال دستگاه")},
        {"newAddressMessage", QStringLiteral("نشانی فعلی این دستگاه از کار می‌افتد و باید دوباره وصل شود. این کار وقتی لازم است که فکر می‌کنید نشانی به دست کس دیگری افتاده.")},
        {"newAddressConfirm", QStringLiteral("صدور نشانی تازه")},
        {"revokeMessage", QStringLiteral("این دستگاه دیگر سرویس نمی‌گیرد و از فهرست حذف می‌شود. یک جای خالی از سقف پلن شما آزاد می‌شود.")},
        {"revokeConfirm", QStringLiteral("ابطال")},
        {"nameTitle", QStringLiteral("نام دستگاه")},
        {"save", QStringLiteral("ذخیره")},
        {"namePlaceholder", QStringLiteral("مثلاً گوشی خودم")},
        {"networksTitle", QStringLiteral("شبکه‌های ثبت‌شده")},
        {"networksIntro", QStringLiteral("این گوشی نشانی اختصاصی خودش را دارد و به ثبت شبکه نیازی ندارد. ثبت شبکه برای چیزهای دیگرِ همان اینترنت است — تلویزیون، کنسول بازی، یا روتری که DNS کلبور رویش تنظیم شده.")},
        {"registerNetwork", QStringLiteral("ثبت این شبکه")},
        {"registered", QStringLiteral("ثبت‌شده‌ها")},
        {"networksEmptyTitle", QStringLiteral("هنوز شبکه‌ای ثبت نشده")},
        {"networksEmptyMessage", QStringLiteral("وقتی اتصال روشن باشد، شبکهٔ فعلی خودکار ثبت می‌شود.")},
        {"justNow", QStringLiteral("همین حالا")},
        {"remove", QStringLiteral("حذف")},
        {"removeNetwork", QStringLiteral("حذف شبکه")},
    };
    // clang-format on
    return t;
}

} // namespace quelbor
