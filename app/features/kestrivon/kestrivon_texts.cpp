#include "app/features/kestrivon/kestrivon_texts.h"
#include "app/net/digits.h"

namespace quelbor {

KestrivonTexts::KestrivonTexts(QObject* parent)
    : QObject(parent) {
    // clang-format off
    route = QStringLiteral("مسیر ویژه");
    dnsTitle = rightToLeft(QStringLiteral("DNS کلبور"));
    dnsFoot = QStringLiteral("تحریم‌شکن سایت‌ها و سرویس‌ها");
    exitCaption = QStringLiteral("سرور مسیر ویژه");
    notInPlan = QStringLiteral("مسیر ویژه همراه پلن حرفه‌ای و خانواده است.");
    seePlans = QStringLiteral("دیدن پلن‌ها");
    monthVolume = QStringLiteral("حجم این ماه");
    buy = QStringLiteral("خرید");
    // the route screen and its apps screen
    screenIntro = QStringLiteral("فقط ترافیک بازی و ویس (مثلاً ویس دیسکورد) از سرور کلبور در خارج می‌گذرد و پینگ و قطعی کمتر می‌شود. بقیهٔ اینترنت این دستگاه مثل قبل مستقیم است و DNS کلبور هم سر جایش می‌ماند. همراه پلن حرفه‌ای و خانواده.");
    supported = QStringLiteral("پشتیبانی‌شده‌ها");
    thisConnection = QStringLiteral("از این اتصال");
    thisConnectionNote = QStringLiteral("شمارش خود همین دستگاه؛ مبنای سهمیه شمارش سرور است.");
    settings = QStringLiteral("تنظیمات");
    killSwitch = QStringLiteral("کیل سوییچ");
    killSwitchNote = QStringLiteral("اگر مسیر ویژه قطع شود، ترافیک بازی تا برگشتن مسیر صبر می‌کند و مستقیم بیرون نمی‌رود.");
    smallPackets = QStringLiteral("بستهٔ کوچک (MTU ۱۲۸۰)");
    smallPacketsNote = QStringLiteral("اگر ویس قطع‌و‌وصل می‌شود یا روی اینترنت همراه وصل نمی‌شود، روشن کنید.");
    apps = QStringLiteral("اپ‌ها");
    appsTitle = QStringLiteral("اپ‌ها و بازی‌ها");
    all = QStringLiteral("همه");
    appliedNow = QStringLiteral("روی همین اتصال اعمال شد.");
    appliedNext = QStringLiteral("با اتصال بعدی اعمال می‌شود.");
    searchApps = QStringLiteral("جستجوی اپ یا بازی");
    clear = QStringLiteral("پاک کردن");
    games = QStringLiteral("بازی‌ها");
    supportedOne = QStringLiteral("پشتیبانی‌شده");
    game = QStringLiteral("بازی");
    appsNote = QStringLiteral("مسیر ویژه فقط ترافیک بازی و برنامه‌های پشتیبانی‌شده را از سرور مخصوص کلبور می‌برد؛ بقیهٔ ترافیک همین اپ‌ها مثل همیشه مستقیم می‌رود.");
    removeNamed = QStringLiteral("حذف %1");
    // clang-format on
}

} // namespace quelbor
