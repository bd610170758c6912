#include "app/features/qml_types.h"

#include "app/core/qml_scope.h"
#include "app/features/auth/dev_sign_in.h"
#include "app/features/dns/engine_view.h"
#include "app/features/gate/gate_controller.h"
#include "app/features/gate/gate_screen_model.h"
#include "app/features/kestrivon/exit_picker_controller.h"
#include "app/features/onboarding/onboarding_flags.h"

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
    // kestrivon
    registerProviderSingleton(uri, "KestrivonPicker", kestrivonPickerProvider);
    // onboarding
    registerProviderSingleton(uri, "Intro", introProvider);
    registerProviderSingleton(uri, "UpgradeNotice", upgradeNoticeProvider);
}

} // namespace quelbor
