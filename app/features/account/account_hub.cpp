#include "app/features/account/account_hub.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/account/unread_controller.h"
#include "app/features/auth/account.h"
#include "app/features/social/social_accounts.h"
#include "app/net/digits.h"

#include <algorithm>

namespace quelbor {

namespace account_hub {

std::vector<Section> sections(int unread) {
    // clang-format off
    return {
        {QStringLiteral("اتصال"), {
            {"devices", QStringLiteral("دستگاه‌ها"), QStringLiteral("نشانی اختصاصی هر دستگاه و ابطال آن"), "/account/devices", 0},
            {"wifi", QStringLiteral("شبکه‌های ثبت‌شده"), QStringLiteral("آدرس‌هایی که بدون نصب برنامه هم سرویس می‌گیرند"), "/account/addresses", 0},
            {"gamepad", QStringLiteral("کنسول و تلویزیون"), QStringLiteral("آدرس‌هایی که باید روی PS، ایکس‌باکس یا تلویزیون وارد شود"), "/account/consoles", 0},
            {"receipt_long", QStringLiteral("تاریخچهٔ درخواست‌ها"), QStringLiteral("چه دامنه‌هایی پرسیده شده و چه پاسخی گرفته"), "/account/logs", 0},
        }},
        {QStringLiteral("حساب"), {
            {"bell", QStringLiteral("اعلان‌ها"), {}, "/account/notifications", std::max(0, unread)},
            {"chat", QStringLiteral("دستیار کلبور"), QStringLiteral("جواب فوری، پیش از تیکت"), "/account/assistant", 0},
            {"support_agent", QStringLiteral("پشتیبانی"), QStringLiteral("تیکت‌های شما و پاسخ‌هایشان"), "/account/tickets", 0},
            {"card_giftcard", QStringLiteral("دعوت دوستان"), QStringLiteral("کد معرف و پاداشی که گرفته‌اید"), "/account/referral", 0},
            {"person", QStringLiteral("اطلاعات شخصی"), {}, "/account/profile", 0},
            {"tune", QStringLiteral("تنظیمات برنامه"), QStringLiteral("ظاهر، اتصال خودکار، اعلان‌ها و عیب‌یابی"), "/account/settings", 0},
        }},
    };
    // clang-format on
}

QString badgeText(int count) {
    return count < 1 ? QString() : UnreadCount::badgeFor(count);
}

QVariantMap identity(const kit::AsyncValue& value, const std::optional<Account>& account) {
    if (account) {
        const QString phone = formatMobileForDisplay(account->phone);
        // What a screen reader says for the card: the name, else the number.
        return {{"state", "account"},
                {"name", account->displayName},
                {"initial", account->initial()},
                {"phone", phone},
                {"spoken", account->displayName.trimmed().isEmpty() ? phone : account->displayName}};
    }
    if (value.hasError()) {
        const QString title = QStringLiteral("اطلاعات حساب خوانده نشد");
        return {
            {"state", "error"}, {"title", title}, {"message", value.error().userText()}, {"spoken", title}};
    }
    return {{"state", "loading"}};
}

QVariantList socialRows(const std::vector<SocialAccount>& accounts) {
    QVariantList out;
    int index = 0;
    for (const auto& a : accounts)
        out.push_back(
            QVariantMap{{"index", index++}, {"icon", a.icon()}, {"title", a.label}, {"subtitle", a.handle}});
    return out;
}

QCoro::Task<> reread(ProviderScope& scope) {
    scope.read(unreadCountProvider).invalidate();
    runDetached(scope.get(socialAccountsProvider)->refresh(), "social read");
    co_await scope.get(accountProvider)->reload();
}

} // namespace account_hub

const Provider<AccountHubModel> accountHubProvider{
    "accountHubProvider", [](ProviderScope& scope) { return std::make_shared<AccountHubModel>(scope); }};

AccountHubModel::AccountHubModel(ProviderScope& scope)
    : _scope(scope) {
    const auto relay = [this] { emit changed(); };
    connect(scope.get(accountProvider).get(), &AccountController::changed, this, relay);
    connect(scope.get(unreadCountProvider).get(), &UnreadCount::changed, this, relay);
    connect(scope.get(socialAccountsProvider).get(), &SocialLinksController::changed, this, relay);
}

QVariantMap AccountHubModel::identityView() const {
    const auto& account = _scope.read(accountProvider);
    return account_hub::identity(account.value(), account.current());
}

QVariantList AccountHubModel::sectionsView() const {
    QVariantList out;
    for (const auto& s : account_hub::sections(_scope.read(unreadCountProvider).count())) {
        QVariantList rows;
        for (const auto& r : s.rows)
            rows.push_back(QVariantMap{{"icon", r.icon},
                                       {"title", r.title},
                                       {"subtitle", r.subtitle},
                                       {"route", r.route},
                                       {"badge", account_hub::badgeText(r.badge)}});
        out.push_back(QVariantMap{{"title", s.title}, {"rows", rows}});
    }
    return out;
}

QVariantList AccountHubModel::socialView() const {
    return account_hub::socialRows(_scope.read(socialAccountsProvider).accounts());
}

const AccountHubTexts& AccountHubModel::texts() {
    static const AccountHubTexts all{
        .title = QStringLiteral("حساب من"),
        .social = SocialLinksController::rowTitle(),
    };
    return all;
}

void AccountHubModel::load() {
    _scope.read(accountProvider).load();
    _scope.read(socialAccountsProvider).load();
}

QCoro::Task<> AccountHubModel::reload() {
    return account_hub::reread(_scope);
}

QCoro::QmlTask AccountHubModel::refresh() {
    return reload();
}

void AccountHubModel::retryAccount() {
    _scope.read(accountProvider).refresh();
}

QString AccountHubModel::openSocial(int index) {
    return _scope.read(socialAccountsProvider).open(index);
}

AccountHubModel* AccountHubModel::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, accountHubProvider);
}

} // namespace quelbor
