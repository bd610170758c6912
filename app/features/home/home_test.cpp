// The compact home's texts and decisions: the status per phase, the latency
// pill's colour, the session clock, the bell's label and the network strip.
#include "app/features/home/home_controller.h"
#include "app/net/digits.h"

#include <gtest/gtest.h>

#include <tuple>

namespace quelbor {
namespace home_test {

using namespace std::chrono_literals;
using home::StripLook;

TEST(HomeStatus, EachPhaseHasItsTitleDetailAndTone) {
    const struct {
        ConnectionPhase phase;
        const char* title;
        const char* detail;
        const char* tone;
    } cases[] = {
        {ConnectionPhase::off, "خاموش",
         "درخواست‌های DNS این دستگاه از مسیر شبکه‌ای که به آن وصل‌اید می‌رود.",
         "default"},
        {ConnectionPhase::enrolling, "در حال آماده‌سازی", "گرفتن نشانی اختصاصی این دستگاه…",
         "default"},
        {ConnectionPhase::awaitingPermission, "در انتظار اجازه", "برای هدایت DNS، اجازهٔ ساخت VPN لازم است.",
         "default"},
        {ConnectionPhase::starting, "در حال اتصال", "برقراری مسیر رمزنگاری‌شده…",
         "default"},
        {ConnectionPhase::connected, "محافظت فعال است", "DNS رمزنگاری‌شده", "accent"},
        {ConnectionPhase::stopping, "در حال قطع", "بازگرداندن تنظیمات شبکه…", "default"},
        {ConnectionPhase::failed, "اتصال برقرار نشد", "", "danger"},
    };
    for (const auto& c : cases) {
        const auto s = home::statusFor(c.phase, std::nullopt);
        EXPECT_EQ(s.title, QString::fromUtf8(c.title)) << phaseName(c.phase).toStdString();
        EXPECT_EQ(s.detail, rightToLeft(QString::fromUtf8(c.detail))) << phaseName(c.phase).toStdString();
        EXPECT_EQ(home::statusTone(c.phase), c.tone);
    }
    // Connected through a host: the host, kept left to right inside the Persian line.
    const auto via = home::statusFor(ConnectionPhase::connected, QStringLiteral("dns.quelbor.test"));
    EXPECT_TRUE(via.detail.startsWith(QStringLiteral("از طریق ")));
    EXPECT_TRUE(via.detail.contains(QStringLiteral("dns.quelbor.test")));
    EXPECT_EQ(home::statusFor(ConnectionPhase::connected, QString()).detail,
              rightToLeft(QStringLiteral("DNS رمزنگاری‌شده")));
    // Connected while the resolver answers nothing: not protected.
    EngineState silent;
    silent.phase = ConnectionPhase::connected;
    silent.resolverSilent = true;
    EXPECT_EQ(home::statusOf(silent).title, QStringLiteral("سرور DNS پاسخ نمی‌دهد"));
    EXPECT_EQ(home::statusToneOf(silent), "warning");
    silent.resolverSilent = false;
    EXPECT_EQ(home::statusOf(silent).title, "محافظت فعال است");
}

TEST(HomePing, ColourChangesAfterOneHundredAndTwoHundredFifty) {
    const std::pair<qint64, const char*> cases[] = {{0, "accent"},    {100, "accent"}, {101, "warning"},
                                                    {250, "warning"}, {251, "danger"}, {4000, "danger"}};
    for (const auto& [ms, tone] : cases)
        EXPECT_EQ(home::pingTone(ms), tone) << ms;
    EXPECT_EQ(home::pingText(42), QStringLiteral("۴۲ ms"));
}

TEST(HomePing, FadesOnlyIntoAnotherTenMillisecondStep) {
    const std::tuple<qint64, qint64, bool> cases[] = {
        {41, 49, false}, {49, 50, true}, {50, 49, true},  {40, 40, false},
        {0, 9, false},   {9, 10, true},  {120, 31, true}, {-1, 0, true},
    };
    for (const auto& [from, to, crossed] : cases)
        EXPECT_EQ(home::pingStepCrossed(from, to), crossed) << from << " -> " << to;
}

TEST(HomeClock, TwoGroupsBelowAnHourThreeWithTheHourUnpadded) {
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {0ms, "۰۰:۰۰"}, {59min + 59s + 999ms, "۵۹:۵۹"}, {1h + 5s, "۱:۰۰:۰۵"}, {12h + 3min + 4s, "۱۲:۰۳:۰۴"},
        {-5s, "۰۰:۰۰"},
    };
    for (const auto& [elapsed, text] : cases)
        EXPECT_EQ(home::clock(elapsed), QString::fromUtf8(text)) << elapsed.count();
}

TEST(HomeBell, NamesTheUnreadCount) {
    EXPECT_EQ(home::bellLabel(0), QStringLiteral("اعلان‌ها"));
    EXPECT_EQ(home::bellLabel(3), QStringLiteral("اعلان‌ها، ۳ مورد خوانده‌نشده"));
}

IdentityStatus status(std::optional<QString> current, std::optional<QString> currentOrg,
                      std::optional<QString> dns = std::nullopt,
                      std::optional<QString> dnsOrg = std::nullopt) {
    IdentityStatus s;
    s.currentIp = std::move(current);
    s.currentIpOrg = std::move(currentOrg);
    s.dnsIp = std::move(dns);
    s.dnsIpOrg = std::move(dnsOrg);
    s.activeCount = 1;
    s.maxIps = 3;
    return s;
}

TEST(HomeStrip, LookPerRegistrarPhase) {
    EXPECT_EQ(home::stripLook(RegistrarPhase::idle), (StripLook{"شبکهٔ فعلی", "wifi", "primary", false}));
    EXPECT_EQ(home::stripLook(RegistrarPhase::proving),
              (StripLook{"در حال ثبت این شبکه", "refresh", "primary", true}));
    EXPECT_EQ(home::stripLook(RegistrarPhase::registered),
              (StripLook{"این شبکه ثبت شده است", "verified", "success", false}));
    EXPECT_EQ(home::stripLook(RegistrarPhase::refused),
              (StripLook{"این شبکه ثبت نشد", "info", "info", false}));
}

TEST(HomeStrip, SubtitleRetryAndVisibility) {
    IpRegistrarState s;
    EXPECT_EQ(home::stripSubtitle(s), QStringLiteral("در حال خواندن وضعیت شبکه…"));
    EXPECT_FALSE(home::stripShown(ConnectionPhase::off, s)) << "not connected and nothing known: no strip";
    EXPECT_TRUE(home::stripShown(ConnectionPhase::connected, s));
    EXPECT_FALSE(home::stripCanRetry(s));

    s.status = status(QStringLiteral("5.6.7.8"), QStringLiteral("Shatel"));
    EXPECT_TRUE(home::stripShown(ConnectionPhase::off, s));
    EXPECT_EQ(home::stripSubtitle(s), QStringLiteral("۵.۶.۷.۸ — Shatel"));
    EXPECT_TRUE(home::stripCanRetry(s)) << "known, not registered, below the cap";
    s.status =
        status(QStringLiteral("5.6.7.8"), QStringLiteral("Shatel"), QStringLiteral("9.9.9.1"), QString());
    EXPECT_EQ(home::stripSubtitle(s), QStringLiteral("۹.۹.۹.۱"))
        << "the DNS address wins, without its empty organisation";
    s.status = status(std::nullopt, std::nullopt);
    EXPECT_EQ(home::stripSubtitle(s), QStringLiteral("نشانی این شبکه هنوز مشخص نیست."));
    EXPECT_FALSE(home::stripCanRetry(s));

    // Refused without a message: the subtitle from the status, and the retry.
    s.phase = RegistrarPhase::refused;
    s.status = status(QStringLiteral("5.6.7.8"), std::nullopt);
    s.status->currentIpRegistered = true;
    EXPECT_EQ(home::stripSubtitle(s), QStringLiteral("۵.۶.۷.۸"));
    EXPECT_TRUE(home::stripCanRetry(s));
    s.message = QStringLiteral("سقف نشانی‌ها پر است.");
    EXPECT_EQ(home::stripSubtitle(s), *s.message);

    // At the cap nothing is to be tried again.
    s.phase = RegistrarPhase::idle;
    s.status = status(QStringLiteral("5.6.7.8"), std::nullopt);
    s.status->activeCount = 3;
    EXPECT_FALSE(home::stripCanRetry(s));
}

} // namespace home_test
} // namespace quelbor
