#include "app/features/auth/sign_in_form.h"

#include "app/net/digits.h"
#include "app/ui_kit/mobile_input_formatter.h"

namespace quelbor {

namespace {

bool isLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= 0x0622 && u <= 0x06CC);
}

} // namespace

const SignInTexts& signInTexts() {
    static const SignInTexts texts{
        .phoneTitle = QStringLiteral("ورود به کلبور"),
        .phoneSubtitle = QStringLiteral("برای ورود یا ساختن حساب، شمارهٔ موبایل خود را وارد کنید."),
        .continueText = QStringLiteral("ادامه"),
        .terms = QStringLiteral(
            "اگر حساب نداشته باشید، همین‌جا ساخته می‌شود.\nبا ادامه، قوانین و شرایط استفاده از سرویس را می‌پذیرید."),
        .passwordTitle = QStringLiteral("خوش آمدید"),
        .password = QStringLiteral("رمز عبور"),
        .signIn = QStringLiteral("ورود"),
        .useCode = QStringLiteral("ورود با کد یک‌بارمصرف"),
        .forgot = QStringLiteral("رمز عبور را فراموش کرده‌اید؟"),
        .changePhone = QStringLiteral("تغییر شمارهٔ موبایل"),
        .resend = QStringLiteral("ارسال دوبارهٔ کد"),
        .usePassword = QStringLiteral("ورود با رمز عبور"),
        .profileTitle = QStringLiteral("تکمیل ثبت‌نام"),
        .profileSubtitle = QStringLiteral("شمارهٔ شما تأیید شد. برای ساختن حساب، این چند مورد را پر کنید."),
        .firstName = QStringLiteral("نام"),
        .lastName = QStringLiteral("نام خانوادگی"),
        .passwordHelp = QStringLiteral("دست‌کم ۸ نویسه، شامل حرف و عدد"),
        .referral = QStringLiteral("کد معرف (اختیاری)"),
        .createAccount = QStringLiteral("ساختن حساب"),
        .newPasswordTitle = QStringLiteral("رمز عبور تازه"),
        .newPasswordSubtitle = QStringLiteral(
            "شمارهٔ شما تأیید شد. رمز عبور تازه‌ای انتخاب کنید.\nبا این کار از همهٔ دستگاه‌های دیگر خارج می‌شوید."),
        .newPassword = QStringLiteral("رمز عبور تازه"),
        .savePassword = QStringLiteral("ثبت رمز و ورود"),
        .cancel = QStringLiteral("انصراف"),
        .showPassword = QStringLiteral("نمایش رمز"),
        .hidePassword = QStringLiteral("پنهان‌کردن رمز"),
        // said by C++
        .passwordTooShort = QStringLiteral("رمز عبور باید دست‌کم ۸ نویسه باشد."),
        .passwordNeedsLetterAndDigit = QStringLiteral("رمز عبور باید هم حرف و هم عدد داشته باشد."),
        .firstNameMissing = QStringLiteral("نام را وارد کنید."),
        .lastNameMissing = QStringLiteral("نام خانوادگی را وارد کنید."),
        .codeTitle = QStringLiteral("کد تأیید"),
        .registrationCodeTitle = QStringLiteral("تأیید شماره"),
        .resetCodeTitle = QStringLiteral("بازیابی رمز عبور"),
        .codeSubtitlePrefix = QStringLiteral("کد ۶ رقمی ارسال‌شده به "),
        .codeSubtitleSuffix = QStringLiteral(" را وارد کنید."),
        .passwordSubtitlePrefix = QStringLiteral("رمز عبور حساب "),
        .passwordSubtitleSuffix = QStringLiteral(" را وارد کنید."),
        .resendPrefix = QStringLiteral("ارسال دوباره تا "),
        .resendSuffix = QStringLiteral(" ثانیهٔ دیگر"),
        .invalidPhone = QStringLiteral("شمارهٔ موبایل معتبر نیست. مثل ۰۹۱۲۳۴۵۶۷۸۹ وارد کنید."),
        .emptyPassword = QStringLiteral("رمز عبور را وارد کنید."),
        .resetExpired = QStringLiteral("مهلت بازیابی رمز عبور تمام شد. لطفاً دوباره از ابتدا شروع کنید."),
        .registrationExpired = QStringLiteral(
            "مهلت ثبت‌نام تمام شد. لطفاً دوباره از ابتدا شروع کنید."),
        .sessionEndedByService = QStringLiteral(
            "سرور دیگر ورود شما را نپذیرفت، پس از حساب خارج شدید. برای ادامه دوباره وارد شوید."),
    };
    return texts;
}

QString SignInForm::passwordProblem(const QString& value) {
    if (value.size() < 8)
        return signInTexts().passwordTooShort;
    const QString western = toWesternDigits(value);
    const bool letter = std::any_of(western.begin(), western.end(), isLetter);
    const bool digit =
        std::any_of(western.begin(), western.end(), [](QChar c) { return c >= '0' && c <= '9'; });
    if (!letter || !digit)
        return signInTexts().passwordNeedsLetterAndDigit;
    return {};
}

QString SignInForm::firstNameProblem(const QString& value) {
    return value.trimmed().size() < 2 ? signInTexts().firstNameMissing : QString();
}

QString SignInForm::lastNameProblem(const QString& value) {
    return value.trimmed().size() < 2 ? signInTexts().lastNameMissing : QString();
}

QString SignInForm::codeTitle(const QString& purpose) {
    if (purpose == QLatin1String("registration"))
        return signInTexts().registrationCodeTitle;
    if (purpose == QLatin1String("reset"))
        return signInTexts().resetCodeTitle;
    return signInTexts().codeTitle;
}

QString SignInForm::codeSubtitle(const QString& phone) {
    return signInTexts().codeSubtitlePrefix + formatMobileForDisplay(phone) +
           signInTexts().codeSubtitleSuffix;
}

QString SignInForm::passwordSubtitle(const QString& phone) {
    return signInTexts().passwordSubtitlePrefix + formatMobileForDisplay(phone) +
           signInTexts().passwordSubtitleSuffix;
}

QString SignInForm::resendText(int seconds) {
    return signInTexts().resendPrefix + toPersianDigits(QString::number(std::max(seconds, 0))) +
           signInTexts().resendSuffix;
}

QString SignInForm::groupedPhone(const QString& phone) {
    return kit::MobileInputFormatter::group(digitsOnly(phone));
}

ResendCountdown::ResendCountdown(QObject* parent)
    : QObject(parent) {
    _timer.setInterval(1000);
    connect(&_timer, &QTimer::timeout, this, &ResendCountdown::tick);
}

void ResendCountdown::start(int seconds) {
    _timer.stop();
    _left = std::max(seconds, 0);
    if (_left > 0)
        _timer.start();
    emit changed();
}

void ResendCountdown::stop() {
    _timer.stop();
}

void ResendCountdown::tick() {
    if (--_left <= 0) {
        _left = 0;
        _timer.stop();
    }
    emit changed();
}

} // namespace quelbor
