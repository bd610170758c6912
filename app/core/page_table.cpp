#include "app/core/router.h"

#include <QRegularExpression>

namespace quelbor {
namespace {

std::optional<qint64> strictId(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

PageArgs idArg(const QString& name) {
    return [name](const QVariantMap& params, const QUrlQuery&, QString* error) -> std::optional<QVariantMap> {
        const auto id = strictId(params.value("id").toString());
        if (!id) {
            *error = "the id is not a number";
            return std::nullopt;
        }
        return QVariantMap{{name, *id}};
    };
}

std::optional<QVariantMap> checkoutArgs(const QVariantMap&, const QUrlQuery& query, QString* error) {
    const auto plan = strictId(query.queryItemValue("plan", QUrl::FullyDecoded));
    if (!plan) {
        *error = "the plan is missing or not a number";
        return std::nullopt;
    }
    const bool yearly = query.queryItemValue("period", QUrl::FullyDecoded) == QLatin1String("yearly");
    return QVariantMap{{"planId", *plan}, {"period", yearly ? "yearly" : "monthly"}};
}

PageEntry r(const QString& pattern, const QString& title, const QString& page, int branch = -1,
            PageArgs args = {}, const QString& redirect = {}) {
    PageEntry e;
    e.pattern = pattern;
    e.title = title;
    e.page = page;
    e.branch = branch;
    e.args = std::move(args);
    e.redirect = redirect;
    return e;
}

PageEntry authFramed(const QString& pattern, const QString& title, const QString& child) {
    PageEntry e = r(pattern, title, "desktop/pages/DeskAuthFrame.qml");
    e.fixedArgs = {{"childPage", child}, {"childTitle", title}};
    return e;
}

} // namespace

std::vector<PageEntry> defaultPageTable(ReleaseChannel channel) {
    std::vector<PageEntry> t{
        r("/", "SplashScreen", "core/SplashScreen.qml"),
        r("/maintenance", "MaintenanceScreen", "features/gate/MaintenanceScreen.qml"),
        r("/blocked", "BlockedScreen", "features/gate/BlockedScreen.qml"),
        r("/update", "ForceUpdateScreen", "features/gate/ForceUpdateScreen.qml"),
        authFramed("/welcome", "UpgradeWelcomeScreen", "features/onboarding/UpgradeWelcomeScreen.qml"),
        authFramed("/intro", "IntroScreen", "features/onboarding/IntroScreen.qml"),
        authFramed("/sign-in", "SignInScreen", "features/auth/SignInScreen.qml"),

        r("/home", "DeskHomePage", "desktop/pages/DeskHomePage.qml", 0),

        r("/route", "DeskRoutePage", "desktop/pages/DeskRoutePage.qml", 1),

        r("/services", "DeskServicesPage", "desktop/pages/DeskServicesPage.qml", 2),
        r("/services/filters", "FiltersScreen", "features/services/FiltersScreen.qml", 2),

        r("/subscription", "DeskPlansPage", "desktop/pages/DeskPlansPage.qml", 3),
        r("/subscription/checkout", "CheckoutScreen", "features/billing/CheckoutScreen.qml", 3, checkoutArgs),
        r("/subscription/invoices", "InvoicesScreen", "features/billing/InvoicesScreen.qml", 3),
        r("/subscription/invoices/:id", "InvoiceDetailScreen", "features/billing/InvoiceDetailScreen.qml", 3,
          idArg("invoiceId")),
    };
    if (AppEnv::canTakeMoneyOutsideTheStore(channel))
        t.push_back(r("/subscription/wallet", "WalletScreen", "features/billing/WalletScreen.qml", 3));
    const std::vector<PageEntry> account{
        r("/account", "DeskAccountPage", "desktop/pages/DeskAccountPage.qml", 4),
        r("/account/devices", "DevicesScreen", "features/devices/DevicesScreen.qml", 4),
        r("/account/addresses", "AddressesScreen", "features/devices/AddressesScreen.qml", 4),
        r("/account/consoles", "ConsolesScreen", "features/consoles/ConsolesScreen.qml", 4),
        r("/account/logs", "QueryLogsScreen", "features/logs/QueryLogsScreen.qml", 4),
        r("/account/profile", "ProfileScreen", "features/account/ProfileScreen.qml", 4),
        r("/account/notifications", "NotificationsScreen", "features/account/NotificationsScreen.qml", 4),
        r("/account/tickets", "TicketsScreen", "features/tickets/TicketsScreen.qml", 4),
        r("/account/tickets/:id", "TicketThreadScreen", "features/tickets/TicketThreadScreen.qml", 4,
          idArg("ticketId")),
        r("/account/assistant", "AssistantScreen", "features/assistant/AssistantScreen.qml", 4),
        r("/account/kestrivon", "KestrivonScreen", "features/kestrivon/screens/KestrivonScreen.qml", 4, {},
          "/route"),
        r("/account/kestrivon/apps", "KestrivonAppsScreen",
          "features/kestrivon/screens/KestrivonAppsScreen.qml", 4),
        r("/account/referral", "ReferralScreen", "features/referral/ReferralScreen.qml", 4),
        r("/account/settings", "SettingsScreen", "features/settings/SettingsScreen.qml", 4),
    };
    t.insert(t.end(), account.begin(), account.end());
    return t;
}

} // namespace quelbor
