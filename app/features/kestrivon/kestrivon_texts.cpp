#include "app/features/kestrivon/kestrivon_texts.h"

namespace quelbor {

QVariantMap kestrivonTexts() {
    // clang-format off
    static const QVariantMap t{
        {"route", QStringLiteral("مسیر ویژه")},
        {"dnsTitle", QStringLiteral("DNS کلبور")},
        {"dnsFoot", QStringLiteral("تحریم‌شکن سایت‌ها و سرویس‌ها")},
        {"exitCaption", QStringLiteral("سرور مسیر ویژه")},
        {"notInPlan", QStringLiteral("مسیر ویژه همراه پلن حرفه‌ای و خانواده است.")},
        {"seePlans", QStringLiteral("دیدن پلن‌ها")},
        {"monthVolume", QStringLiteral("حجم این ماه")},
        {"buy", QStringLiteral("خرید")},
    };
    // clang-format on
    return t;
}

} // namespace quelbor
