#include "app/features/onboarding/intro_model.h"
#include "app/net/digits.h"

#include <algorithm>
#include <cmath>

namespace quelbor {

QVariantList IntroModel::slides() {
    // clang-format off
    static const QVariantList s{
        QVariantMap{
            {"scene", "reach"},
            {"title", QStringLiteral("اینترنت، همان‌طور که باید باشد")},
            {"body",
             QStringLiteral(
                 "کلبور یک سرویس DNS است، نه VPN. مسیر ترافیک شما عوض نمی‌شود، سرعتتان کم نمی‌شود و باتری دستگاه اضافه مصرف نمی‌کند.")}},
        QVariantMap{{"scene", "free"},
                    {"title", QStringLiteral("سرویس رایگان، بدون تاریخ انقضا")},
                    {"body", QStringLiteral("سرویس پایه رایگان است و رایگان می‌ماند؛ نه دورهٔ آزمایشی، نه محدودیت حجم. اشتراک برای کسی است که کنترل دقیق‌تر و سرورهای اختصاصی می‌خواهد.")}},
        QVariantMap{{"scene", "control"},
                    {"title", QStringLiteral("همه‌چیز از داخل برنامه")},
                    {"body", QStringLiteral("سرویس‌ها را یکی‌یکی روشن و خاموش کنید، نود را خودتان انتخاب کنید و ببینید هر درخواست به کجا رفته است.")}},
        QVariantMap{
            {"scene", "oneTap"},
            {"title", QStringLiteral("یک ضربه، تمام")},
            {"body", QStringLiteral("برای شروع فقط شمارهٔ موبایلتان را وارد کنید. بعد از آن، اتصال با یک دکمه برقرار می‌شود.")}},
    };
    // clang-format on
    return s;
}

const IntroTexts& IntroModel::texts() {
    // clang-format off
    static const IntroTexts all{
        .skip = QStringLiteral("رد کردن"),
        .next = QStringLiteral("بعدی"),
        .start = QStringLiteral("شروع"),
        .basicTier = QStringLiteral("سرویس پایه"),
        .basicValue = QStringLiteral("رایگان"),
        .paidTier = QStringLiteral("اشتراک"),
        .paidValue = QStringLiteral("اختیاری"),
        .rows = QStringList{QStringLiteral("ویدیو"), QStringLiteral("هوش مصنوعی"), QStringLiteral("بازی"),
                             QStringLiteral("خرید")},
        .welcomeTitle = QStringLiteral("کلبور نسخهٔ ۲"),
        .welcomeSubtitle = QStringLiteral("برنامه از پایه بازنویسی شده. برای همین یک‌بار باید وارد شوید."),
        .welcomeNote = QStringLiteral("تنظیمات نسخهٔ قبل پاک شد، چون با ساختار تازه سازگار نبود. سرویس رایگان مثل قبل رایگان است."),
        .welcomeContinue = QStringLiteral("ادامه و ورود"),
        .brandTitle = QStringLiteral("کلبور برای ویندوز"),
        .brandTagline = QStringLiteral("دسترسی به سرویس‌های تحریم‌شده و پینگ پایدار برای بازی و ویس، با یک کلیک."),
    };
    // clang-format on
    return all;
}

QVariantList IntroModel::welcomePoints() {
    // clang-format off
    static const QVariantList p{
        QVariantMap{{"icon", "key"},
                    {"title", QStringLiteral("نشانی اختصاصی برای هر دستگاه")},
                    {"body", QStringLiteral("در نسخهٔ قبل همه از یک نشانی عمومی استفاده می‌کردند. حالا هر دستگاه نشانی خودش را دارد.")}},
        QVariantMap{{"icon", "tune"},
                    {"title", QStringLiteral("کنترل سرویس‌ها از داخل برنامه")},
                    {"body", QStringLiteral("روشن و خاموش‌کردن سرویس‌ها، انتخاب نود، و فیلترها؛ همه بدون رفتن به سایت.")}},
        QVariantMap{{"icon", "wifi"},
                    {"title", QStringLiteral("ثبت خودکار آی‌پی")},
                    {"body", QStringLiteral("دیگر لازم نیست بعد از هر تغییر شبکه، آی‌پی را دستی ثبت کنید.")}},
    };
    // clang-format on
    return p;
}

QVariantList IntroModel::brandPoints() {
    // clang-format off
    static const QVariantList p{
        QVariantMap{{"icon", "shield"},
                    {"tone", "accent"},
                    {"title", rightToLeft(QStringLiteral("DNS هوشمند"))},
                    {"body", QStringLiteral("هوش مصنوعی، ابزار برنامه‌نویسی، بازی و فروشگاه‌ها، هر کدام از مسیر درست")}},
        QVariantMap{{"icon", "bolt"},
                    {"tone", "route"},
                    {"title", QStringLiteral("مسیر ویژه")},
                    {"body", QStringLiteral("مسیر اختصاصی کم‌پینگ برای بازی، ویس دیسکورد و برنامه‌هایی که انتخاب می‌کنید")}},
        QVariantMap{{"icon", "devices"},
                    {"tone", "info"},
                    {"title", QStringLiteral("یک حساب، همهٔ دستگاه‌ها")},
                    {"body", QStringLiteral("ویندوز، اندروید، آیفون، کنسول و تلویزیون")}},
    };
    // clang-format on
    return p;
}

double IntroModel::easeOut(double t) {
    if (t <= 0 || t >= 1)
        return std::clamp(t, 0.0, 1.0);
    // x(s) = 3(1-s)^2 s·0 + 3(1-s) s^2·0.58 + s^3; solve x(s) = t by bisection, then y(s).
    const auto bez = [](double s, double p1, double p2) {
        return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        (bez(s, 0.0, 0.58) < t ? lo : hi) = s;
    }
    return bez(s, 0.0, 1.0);
}

double IntroModel::sceneTime(double t, bool active, bool still) {
    return active && !still ? t : stillT;
}

QVariantMap IntroModel::ring(int k, double t, double halfSide) {
    const double raw = std::fmod(k / 3.0 + t, 1.0);
    const double p = (raw == 0 || raw == 1) ? raw : easeOut(raw);
    return {{"radius", 42 + p * (halfSide - 42)}, {"stroke", 1.6 - 0.7 * p}, {"opacity", (1 - p) * 0.42}};
}

double IntroModel::glow(double t) {
    return (1 - std::cos(2 * M_PI * t)) / 2;
}

bool IntroModel::controlRowOn(int row, double t) {
    return 0.12 * row < t && t < 0.12 * row + 0.72;
}

double IntroModel::dotWeight(double page, int index) {
    return std::clamp(1 - std::abs(page - index), 0.0, 1.0);
}

QString IntroModel::pagerLabel(int current) {
    return QStringLiteral("صفحهٔ %1 از %2").arg(current + 1).arg(slideCount);
}

int IntroModel::currentPage(double page) {
    return std::clamp(int(std::lround(page)), 0, slideCount - 1);
}

} // namespace quelbor
