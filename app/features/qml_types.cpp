#include "app/features/qml_types.h"

#include "app/core/qml_scope.h"
#include "app/features/account/account_hub.h"
#include "app/features/account/account_page_model.h"
#include "app/features/account/account_texts.h"
#include "app/features/account/notifications_controller.h"
#include "app/features/account/profile_form.h"
#include "app/features/account/sign_out.h"
#include "app/features/account/unread_controller.h"
#include "app/features/activation/activation_card.h"
#include "app/features/assistant/assistant_page.h"
#include "app/features/auth/account.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/auth/sign_in_form.h"
#include "app/features/billing/billing_hub.h"
#include "app/features/billing/plans_page_model.h"
#include "app/features/consoles/consoles_screen_model.h"
#include "app/features/devices/devices_controller.h"
#include "app/features/discord/presence_controller.h"
#include "app/features/dns/engine_view.h"
#include "app/features/gate/gate_controller.h"
#include "app/features/gate/gate_screen_model.h"
#include "app/features/home/desk_home.h"
#include "app/features/home/home_controller.h"
#include "app/features/identity/ip_registrar.h"
#include "app/features/kestrivon/exits/exit_picker_controller.h"
#include "app/features/kestrivon/exits/exit_view.h"
#include "app/features/kestrivon/kestrivon_texts.h"
#include "app/features/kestrivon/screens/app_picker_screen.h"
#include "app/features/kestrivon/screens/kestrivon_card.h"
#include "app/features/kestrivon/screens/kestrivon_screen.h"
#include "app/features/kestrivon/screens/route_page_model.h"
#include "app/features/logs/query_logs.h"
#include "app/features/onboarding/intro_model.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/features/referral/referral_controller.h"
#include "app/features/referral/referral_texts.h"
#include "app/features/services/filters_controller.h"
#include "app/features/services/service_mark.h"
#include "app/features/services/services_controller.h"
#include "app/features/services/services_page_model.h"
#include "app/features/services/services_texts.h"
#include "app/features/settings/settings_model.h"
#include "app/features/shell/desk_shell.h"
#include "app/features/shell/desk_window.h"
#include "app/features/shell/telemetry.h"
#include "app/features/social/community_invite.h"
#include "app/features/social/social_accounts.h"
#include "app/features/tickets/ticket_composer.h"
#include "app/features/tickets/ticket_thread_model.h"
#include "app/features/tickets/tickets_controller.h"
#include "app/features/tickets/tickets_texts.h"
#include "app/ui_kit/kit_icon.h"

#include <QCoro/QCoroQml>
#include <QJSEngine>
#include <QQmlEngine>

namespace quelbor {

void registerFeatureQmlTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    constexpr auto uri = "Quelbor.Features";
    QCoro::Qml::registerTypes();
    // desktop pages
    registerProviderSingleton(uri, "AccountPage", accountPageProvider);
    qmlRegisterType<ServicesPageModel>(uri, 1, 0, "ServicesPageModel");
    qmlRegisterType<billing::PlansPageModel>(uri, 1, 0, "PlansPageModel");
    // account
    registerProviderSingleton(uri, "AccountHub", accountHubProvider);
    registerProviderSingleton(uri, "AccountSignOut", signOutProvider);
    registerProviderSingleton(uri, "Unread", unreadCountProvider);
    registerProviderSingleton(uri, "Notifications", notificationsProvider);
    qmlRegisterType<ProfileForm>(uri, 1, 0, "ProfileForm");
    qmlRegisterSingletonType(uri, 1, 0, "AccountTexts",
                             [](QQmlEngine*, QJSEngine* js) { return js->toScriptValue(accountTexts()); });
    // auth
    registerProviderSingleton(uri, "SignIn", signInProvider);
    registerProviderSingleton(uri, "CurrentAccount", accountProvider);
    qmlRegisterSingletonType<SignInForm>(uri, 1, 0, "SignInForm",
                                         [](QQmlEngine*, QJSEngine*) -> QObject* { return new SignInForm; });
    qmlRegisterType<ResendCountdown>(uri, 1, 0, "ResendCountdown");
    // billing
    registerProviderSingleton(uri, "Billing", billing::billingHubProvider);
    qmlRegisterUncreatableType<billing::PaymentFlow>(uri, 1, 0, "PaymentFlow", "from Billing");
    qmlRegisterUncreatableType<billing::TopupSheetModel>(uri, 1, 0, "TopupSheetModel", "from Billing");
    qmlRegisterUncreatableType<billing::PaymentTrackerModel>(uri, 1, 0, "PaymentTrackerModel",
                                                             "from Billing");
    // dns
    registerProviderSingleton(uri, "Engine", engineViewProvider);
    // account's DNS
    registerProviderSingleton(uri, "Services", servicesControllerProvider);
    registerProviderSingleton(uri, "Filters", filtersControllerProvider);
    registerProviderSingleton(uri, "QueryLogs", queryLogsProvider);
    registerProviderSingleton(uri, "Devices", devicesControllerProvider);
    registerProviderSingleton(uri, "Registrar", ipRegistrarProvider);
    qmlRegisterSingletonType(uri, 1, 0, "DevicesTexts",
                             [](QQmlEngine*, QJSEngine* js) { return js->toScriptValue(devicesTexts()); });
    qmlRegisterSingletonType(uri, 1, 0, "QueryLogsTexts",
                             [](QQmlEngine*, QJSEngine* js) { return js->toScriptValue(queryLogsTexts()); });
    qmlRegisterSingletonType(uri, 1, 0, "ServicesTexts",
                             [](QQmlEngine*, QJSEngine* js) { return js->toScriptValue(servicesTexts()); });
    qmlRegisterType<ConsolesScreenModel>(uri, 1, 0, "ConsolesScreenModel");
    // Older names of the kit's QGlyph, for views not yet moved to it.
    for (const char* older : {"AccountGlyph", "BillingGlyph", "DeskGlyph"})
        qmlRegisterType<kit::KitIcon>(uri, 1, 0, older);
    qmlRegisterSingletonType<ServiceMarks>(
        uri, 1, 0, "ServiceMarks", [](QQmlEngine*, QJSEngine*) -> QObject* { return new ServiceMarks; });
    // gate
    qmlRegisterType<GateScreenModel>(uri, 1, 0, "GateScreenModel");
    registerProviderSingleton(uri, "Gate", gateProvider);
    // home
    registerProviderSingleton(uri, "Home", homeProvider);
    registerProviderSingleton(uri, "DeskHome", deskHomeProvider);
    // kestrivon
    registerProviderSingleton(uri, "KestrivonPicker", kestrivonPickerProvider);
    qmlRegisterSingletonType(uri, 1, 0, "KestrivonTexts",
                             [](QQmlEngine*, QJSEngine* js) { return js->toScriptValue(kestrivonTexts()); });
    qmlRegisterSingletonType<ServerFlags>(
        uri, 1, 0, "ServerFlags", [](QQmlEngine*, QJSEngine*) -> QObject* { return new ServerFlags; });
    qmlRegisterType<KestrivonScreenModel>(uri, 1, 0, "KestrivonScreenModel");
    qmlRegisterType<KestrivonCardModel>(uri, 1, 0, "KestrivonCardModel");
    qmlRegisterType<KestrivonAppsModel>(uri, 1, 0, "KestrivonAppsModel");
    qmlRegisterType<KestrivonExitView>(uri, 1, 0, "KestrivonExitView");
    qmlRegisterType<RoutePageModel>(uri, 1, 0, "RoutePageModel");
    registerProviderSingleton(uri, "RouteSwitch", deskRouteSwitchProvider);
    // onboarding
    registerProviderSingleton(uri, "Intro", introProvider);
    registerProviderSingleton(uri, "UpgradeNotice", upgradeNoticeProvider);
    qmlRegisterSingletonType<IntroModel>(uri, 1, 0, "IntroModel",
                                         [](QQmlEngine*, QJSEngine*) -> QObject* { return new IntroModel; });
    // settings
    registerProviderSingleton(uri, "Settings", settingsModelProvider);
    registerProviderSingleton(uri, "PresenceSettings", presenceSettingsProvider);
    // shell
    registerProviderSingleton(uri, "DeskShell", deskShellProvider);
    registerProviderSingleton(uri, "DeskWindow", deskWindowProvider);
    registerProviderSingleton(uri, "Telemetry", deskTelemetryProvider);
    // referral
    registerProviderSingleton(uri, "Referral", referralProvider);
    qmlRegisterSingletonType(uri, 1, 0, "ReferralTexts",
                             [](QQmlEngine*, QJSEngine* js) { return js->toScriptValue(referralTexts()); });
    // tickets
    registerProviderSingleton(uri, "Tickets", ticketsProvider);
    registerProviderSingleton(uri, "TicketDraft", ticketDraftProvider);
    qmlRegisterSingletonType(uri, 1, 0, "TicketsTexts",
                             [](QQmlEngine*, QJSEngine* js) { return js->toScriptValue(ticketsTexts()); });
    qmlRegisterType<TicketThreadModel>(uri, 1, 0, "TicketThreadModel");
    // assistant, activation, social
    qmlRegisterType<AssistantPage>(uri, 1, 0, "AssistantPage");
    registerProviderSingleton(uri, "ActivationChecklist", activationProvider);
    registerProviderSingleton(uri, "SocialAccounts", socialAccountsProvider);
    registerProviderSingleton(uri, "CommunityInvite", communityInviteProvider);
}

} // namespace quelbor
