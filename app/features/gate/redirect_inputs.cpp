#include "app/features/gate/redirect_inputs.h"

#include "app/features/gate/gate_controller.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/net/session.h"

namespace quelbor {

AppRedirectInputs::AppRedirectInputs(std::shared_ptr<GateController> gate,
                                     std::shared_ptr<SessionController> session,
                                     std::shared_ptr<IntroController> intro,
                                     std::shared_ptr<UpgradeNoticeController> upgrade)
    : _gate(std::move(gate))
    , _session(std::move(session))
    , _intro(std::move(intro))
    , _upgrade(std::move(upgrade)) {
    connect(_gate.get(), &GateController::changed, this, &RedirectInputsSource::changed);
    connect(_session.get(), &SessionController::stateChanged, this, &RedirectInputsSource::changed);
    connect(_intro.get(), &PendingFlag::changed, this, &RedirectInputsSource::changed);
    connect(_upgrade.get(), &PendingFlag::changed, this, &RedirectInputsSource::changed);
}

RedirectInputs AppRedirectInputs::current() const {
    RedirectInputs in;
    in.introPending = _intro->pending();
    in.upgradeNoticePending = _upgrade->pending();
    in.signedIn = _session->signedIn();
    in.gate = _gate->state();
    return in;
}

void installRedirectInputs(ProviderScope& scope) {
    scope.overrideWith<RedirectInputsSource>(redirectInputsProvider, [](ProviderScope& s) {
        return std::make_shared<AppRedirectInputs>(s.get(gateProvider), s.get(sessionProvider),
                                                   s.get(introProvider), s.get(upgradeNoticeProvider));
    });
}

} // namespace quelbor
