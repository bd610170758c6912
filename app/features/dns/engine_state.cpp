#include "app/features/dns/engine_state.h"

#include <array>

namespace quelbor {

bool isBusy(ConnectionPhase phase) {
    switch (phase) {
    case ConnectionPhase::enrolling:
    case ConnectionPhase::awaitingPermission:
    case ConnectionPhase::starting:
    case ConnectionPhase::connected:
        return true;
    case ConnectionPhase::off:
    case ConnectionPhase::stopping:
    case ConnectionPhase::failed:
        return false;
    }
    return false;
}

QString phaseName(ConnectionPhase phase) {
    static const std::array<const char*, 7> names{
        "off", "enrolling", "awaitingPermission", "starting", "connected", "stopping", "failed"};
    return QString::fromLatin1(names.at(static_cast<std::size_t>(phase)));
}

QString faultName(EngineFault fault) {
    static const std::array<const char*, 8> names{"permissionRefused",   "notEnrolled", "tokenRejected",
                                                  "resolverUnreachable", "portInUse",   "needsAdministrator",
                                                  "noNetworkInterface",  "unknown"};
    return QString::fromLatin1(names.at(static_cast<std::size_t>(fault)));
}

QString toString(ConnectionPhase phase) {
    return QStringLiteral("ConnectionPhase.") + phaseName(phase);
}
QString toString(EngineFault fault) {
    return QStringLiteral("EngineFault.") + faultName(fault);
}

QString defaultAdvice(EngineFault fault) {
    static const std::array<const char*, 8> texts{
        "برای تغییر DNS دستگاه، باید اجازهٔ ساخت VPN را بدهید. این اجازه فقط برای هدایت درخواست‌های DNS "
        "استفاده می‌شود و بقیهٔ ترافیک شما از مسیر همیشگی خودش می‌رود.",
        "این دستگاه هنوز نشانی اختصاصی ندارد.",
        "نشانی اختصاصی این دستگاه دیگر معتبر نیست. در حال گرفتن نشانی تازه…",
        "سرور DNS پاسخ نداد. تنظیمات دستگاه شما تغییری نکرد؛ اتصال اینترنت را بررسی کنید و دوباره تلاش کنید.",
        "برنامهٔ دیگری روی این کامپیوتر پورت DNS را گرفته است. اگر Mobile hotspot ویندوز روشن است آن را خاموش "
        "کنید، نسخهٔ دیگر همین برنامه را ببندید، یا سرویس‌های DNS دیگر مثل Acrylic و dnscrypt را متوقف کنید.",
        "برای تغییر DNS ویندوز، برنامه باید با دسترسی مدیر (Administrator) اجرا شود. برنامه را ببندید، روی "
        "آیکن "
        "آن راست‌کلیک کنید و «Run as administrator» را بزنید.",
        "هیچ کارت شبکهٔ فعالی روی این کامپیوتر پیدا نشد. تنظیمات دستگاه شما تغییری نکرد؛ به یک شبکهٔ Wi-Fi یا "
        "کابل شبکه متصل شوید و دوباره تلاش کنید.",
        "اتصال قطع شد.",
    };
    return QString::fromUtf8(texts.at(static_cast<std::size_t>(fault)));
}

namespace engine_texts {
QString resolverHostNotFound() {
    return QStringLiteral("نشانی سرور کلبور پیدا نشد. اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید.");
}
QString startFailedWithoutFault() {
    return QStringLiteral("اتصال برقرار نشد. کمی بعد دوباره تلاش کنید.");
}
QString signedOutByAnotherDevice() {
    return QStringLiteral(
        "این دستگاه از حساب خارج شد، چون دستگاه دیگری با همین حساب وصل شده است. پلن فعلی شما هم‌زمان یک "
        "دستگاه را پشتیبانی می‌کند — برای وصل شدن دوباره روی همین دستگاه، دکمهٔ اتصال را بزنید.");
}
QString resolverSilentNotice() {
    return QStringLiteral(
        "سرور DNS کلبور در دسترس نیست و پرسش‌های DNS این کامپیوتر بی‌پاسخ می‌ماند، پس صفحه‌ها باز "
        "نمی‌شوند. اگر اینترنت شما وصل است و این وضع ادامه دارد، قطع کنید تا تنظیمات DNS ویندوز به حالت "
        "قبل برگردد.");
}
QString resolverSilentHeldNotice() {
    return QStringLiteral(
        "پرسش‌های DNS این کامپیوتر بی‌پاسخ می‌ماند، چون سرور DNS کلبور پاسخ نمی‌دهد یا این دستگاه را "
        "دیگر نمی‌پذیرد؛ تا تنظیمات DNS ویندوز به حالت قبل برنگردد، صفحه‌ها باز نمی‌شوند.");
}
} // namespace engine_texts

EngineState EngineState::failure(EngineFault fault, QString advice, std::optional<QString> dohHost) {
    EngineState s;
    s.phase = ConnectionPhase::failed;
    s.fault = fault;
    s.advice = std::move(advice);
    s.dohHost = std::move(dohHost);
    return s;
}

EngineState EngineState::copyWith(const EngineStatePatch& p) const {
    EngineState s = *this;
    if (p.phase)
        s.phase = *p.phase;
    if (p.dohHost)
        s.dohHost = p.dohHost;
    if (p.connectedAt)
        s.connectedAt = p.connectedAt;
    if (p.queriesAnswered)
        s.queriesAnswered = *p.queriesAnswered;
    if (p.queriesBlocked)
        s.queriesBlocked = *p.queriesBlocked;
    if (p.notice)
        s.notice = p.notice;
    if (p.kestrivon)
        s.kestrivon = *p.kestrivon;
    if (p.kestrivonUp)
        s.kestrivonUp = *p.kestrivonUp;
    if (p.resolverSilent)
        s.resolverSilent = *p.resolverSilent;
    if (p.clearFault) {
        s.fault.reset();
        s.advice.reset();
    }
    if (p.clearLatency)
        s.latency.reset();
    else if (p.latency)
        s.latency = p.latency;
    return s;
}

std::optional<std::chrono::milliseconds> EngineState::uptime() const {
    if (!connectedAt)
        return std::nullopt;
    return std::chrono::milliseconds(connectedAt->msecsTo(QDateTime::currentDateTime()));
}

} // namespace quelbor
