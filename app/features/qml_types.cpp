#include "app/features/qml_types.h"

#include "app/core/qml_scope.h"
#include "app/features/auth/dev_sign_in.h"
#include "app/features/consoles/console_setup.h"
#include "app/features/devices/devices_controller.h"
#include "app/features/dns/engine_view.h"
#include "app/features/gate/gate_controller.h"
#include "app/features/gate/gate_screen_model.h"
#include "app/features/identity/ip_registrar.h"
#include "app/features/logs/query_logs.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/features/services/account_glyph.h"
#include "app/features/services/filters_controller.h"
#include "app/features/services/service_mark.h"
#include "app/features/services/services_controller.h"

#include <QQmlEngine>

namespace quelbor {

void registerFeatureQmlTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    constexpr auto uri = "Quelbor.Features";
    // auth
    registerProviderSingleton(uri, "DevSignIn", devSignInProvider);
    // dns
    registerProviderSingleton(uri, "Engine", engineViewProvider);
    // account's DNS
    registerProviderSingleton(uri, "Services", servicesControllerProvider);
    registerProviderSingleton(uri, "Filters", filtersControllerProvider);
    registerProviderSingleton(uri, "QueryLogs", queryLogsProvider);
    registerProviderSingleton(uri, "Devices", devicesControllerProvider);
    registerProviderSingleton(uri, "Registrar", ipRegistrarProvider);
    qmlRegisterType<ConsolesScreenModel>(uri, 1, 0, "ConsolesScreenModel");
    qmlRegisterType<AccountGlyph>(uri, 1, 0, "AccountGlyph");
    qmlRegisterSingletonType<ServiceMarks>(
        uri, 1, 0, "ServiceMarks", [](QQmlEngine*, QJSEngine*) -> QObject* { return new ServiceMarks; });
    // gate
    qmlRegisterType<GateScreenModel>(uri, 1, 0, "GateScreenModel");
    registerProviderSingleton(uri, "Gate", gateProvider);
    // onboarding
    registerProviderSingleton(uri, "Intro", introProvider);
    registerProviderSingleton(uri, "UpgradeNotice", upgradeNoticeProvider);
}

} // namespace quelbor
