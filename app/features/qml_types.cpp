#include "app/features/qml_types.h"

#include "app/core/qml_scope.h"
#include "app/features/auth/dev_sign_in.h"
#include "app/features/dns/engine_view.h"
#include "app/features/gate/gate_controller.h"
#include "app/features/gate/gate_screen_model.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/features/settings/settings_model.h"
#include "app/features/shell/desk_shell.h"
#include "app/features/shell/desk_window.h"
#include "app/features/shell/telemetry.h"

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
    // gate
    qmlRegisterType<GateScreenModel>(uri, 1, 0, "GateScreenModel");
    registerProviderSingleton(uri, "Gate", gateProvider);
    // onboarding
    registerProviderSingleton(uri, "Intro", introProvider);
    registerProviderSingleton(uri, "UpgradeNotice", upgradeNoticeProvider);
    // settings
    registerProviderSingleton(uri, "Settings", settingsModelProvider);
    // shell
    registerProviderSingleton(uri, "DeskShell", deskShellProvider);
    registerProviderSingleton(uri, "DeskWindow", deskWindowProvider);
    registerProviderSingleton(uri, "Telemetry", deskTelemetryProvider);
}

} // namespace quelbor
