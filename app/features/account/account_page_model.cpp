#include "app/features/account/account_page_model.h"

#include "app/core/qml_scope.h"
#include "app/features/account/account_hub.h"
#include "app/features/account/sign_out.h"
#include "app/features/account/unread_controller.h"
#include "app/features/auth/account.h"
#include "app/features/billing/subscription_controller.h"
#include "app/net/digits.h"

#include <QColor>
#include <QPointer>

#include <algorithm>

namespace quelbor {

namespace account_page {

std::vector<Tile> tiles(int unread) {
    const QString news = unread < 1 ? QStringLiteral("پیام‌ها و خبرهای کلبور")
                                    : toPersianDigits(QString::number(unread)) +
                                          QStringLiteral(" اعلان خوانده‌نشده");
    return {
        {"devices", QStringLiteral("دستگاه‌ها"),
         QStringLiteral("دستگاه‌هایی که با این حساب وصل‌اند"),
         "/account/devices", 0xFF60A5FA, 0},
        {"network", QStringLiteral("شبکه‌های ثبت‌شده"),
         rightToLeft(QStringLiteral("IPهای خانه و محل کار برای DNS بدون برنامه")), "/account/addresses",
         0xFF53FC18, 0},
        {"gamepad", QStringLiteral("کنسول و تلویزیون"),
         QStringLiteral("راه‌اندازی روی PS5، ایکس‌باکس و تلویزیون"),
         "/account/consoles", 0xFFA78BFA, 0},
        {"history", QStringLiteral("تاریخچهٔ درخواست‌ها"),
         QStringLiteral("نام‌هایی که این حساب پرسیده است"), "/account/logs",
         0xFF94A3B8, 0},
        {"bell", QStringLiteral("اعلان‌ها"), news, "/account/notifications", 0xFFFBBF24,
         std::max(0, unread)},
        {"sparkles", QStringLiteral("دستیار کلبور"),
         QStringLiteral("پاسخ فوری به سؤال‌ها، هر ساعت از شبانه‌روز"),
         "/account/assistant", 0xFF22D3EE, 0},
        {"help", QStringLiteral("پشتیبانی"),
         QStringLiteral("تیکت‌ها و گفتگو با پشتیبانی"), "/account/tickets",
         0xFF34D399, 0},
        {"gift", QStringLiteral("دعوت دوستان"), QStringLiteral("هدیه برای شما و دوستانتان"),
         "/account/referral", 0xFFF472B6, 0},
        {"settings", QStringLiteral("تنظیمات برنامه"),
         QStringLiteral("ظاهر، شروع با ویندوز، دیسکورد و بیشتر"), "/account/settings", 0xFF9CA3AF, 0},
    };
}

int columnsFor(double width) {
    return width >= 1100 ? 3 : width >= 640 ? 2 : 1;
}

double tileWidth(double width, int columns) {
    const int n = std::max(1, columns);
    return std::max(0.0, (width - (n - 1) * tileGap) / n);
}

namespace {
QString initialOf(const QString& name) {
    Account a;
    a.displayName = name;
    return a.initial();
}
} // namespace

QVariantMap profile(const std::optional<Account>& account,
                    const std::optional<billing::SubscriptionView>& view) {
    const QString name = account ? account->displayName : QString();
    QString plan;
    if (view)
        if (const auto s = view->current(); s && !s->isFree)
            plan = s->planName;
    return {{"name", name.isEmpty() ? QStringLiteral("حساب شما") : name},
            {"initial", initialOf(name)},
            {"phone",
             account && !account->phone.isEmpty() ? isolateLtr(toPersianDigits(account->phone)) : QString()},
            {"plan", plan}};
}

} // namespace account_page

const Provider<AccountPageModel> accountPageProvider{
    "accountPageProvider", [](ProviderScope& scope) { return std::make_shared<AccountPageModel>(scope); }};

AccountPageModel::AccountPageModel(ProviderScope& scope)
    : _scope(scope) {
    const auto relay = [this] { emit changed(); };
    connect(scope.get(accountProvider).get(), &AccountController::changed, this, relay);
    connect(scope.get(unreadCountProvider).get(), &UnreadCount::changed, this, relay);
    connect(scope.get(billing::subscriptionControllerProvider).get(),
            &billing::SubscriptionController::changed, this, relay);
    connect(scope.get(signOutProvider).get(), &SignOutController::changed, this, relay);
}

QVariantList AccountPageModel::tilesView() const {
    QVariantList out;
    for (const auto& t : account_page::tiles(_scope.read(unreadCountProvider).count()))
        out.push_back(QVariantMap{{"icon", t.icon},
                                  {"title", t.title},
                                  {"subtitle", t.subtitle},
                                  {"route", t.route},
                                  {"color", QColor::fromRgba(t.color)},
                                  {"badge", t.badge},
                                  {"badgeText", toPersianDigits(QString::number(t.badge))}});
    return out;
}

QVariantMap AccountPageModel::profileView() const {
    return account_page::profile(_scope.read(accountProvider).current(),
                                 _scope.read(billing::subscriptionControllerProvider).value());
}

bool AccountPageModel::signingOut() const {
    return _scope.read(signOutProvider).signingOut();
}

QString AccountPageModel::signOutError() const {
    return _scope.read(signOutProvider).error();
}

const AccountPageTexts& AccountPageModel::texts() {
    static const AccountPageTexts all{
        .title = QStringLiteral("حساب کاربری"),
        .profile = QStringLiteral("اطلاعات شخصی"),
        .signOut = QStringLiteral("خروج"),
        .confirmTitle = QStringLiteral("خروج از حساب"),
        .confirmText = QStringLiteral(
            "اتصال قطع می‌شود و DNS دستگاه به حالت قبل برمی‌گردد. برای ورود دوباره به "
            "یک پیامک تأیید نیاز دارید."),
        .stay = QStringLiteral("بماند"),
        .social = QStringLiteral("کلبور در شبکه‌های اجتماعی"),
    };
    return all;
}

QCoro::Task<> AccountPageModel::reload() {
    return account_hub::reread(_scope);
}

QCoro::QmlTask AccountPageModel::refresh() {
    return reload();
}

void AccountPageModel::signOut() {
    _scope.read(signOutProvider).confirmed();
}

AccountPageModel* AccountPageModel::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, accountPageProvider);
}

} // namespace quelbor
