#pragma once
// The router's redirect inputs in this application: the gate, the session and
// the two onboarding flags, with a change signal whenever any of them changes.

#include "app/core/provider.h"
#include "app/core/router.h"

namespace quelbor {

class GateController;
class SessionController;
class IntroController;
class UpgradeNoticeController;

class AppRouteInputs : public RouteInputsSource {
    Q_OBJECT
public:
    AppRouteInputs(std::shared_ptr<GateController> gate, std::shared_ptr<SessionController> session,
                   std::shared_ptr<IntroController> intro, std::shared_ptr<UpgradeNoticeController> upgrade);
    RouteInputs current() const override;

private:
    std::shared_ptr<GateController> _gate;
    std::shared_ptr<SessionController> _session;
    std::shared_ptr<IntroController> _intro;
    std::shared_ptr<UpgradeNoticeController> _upgrade;
};

// Overrides routeInputsProvider in `scope` with AppRouteInputs.
void installAppRouteInputs(ProviderScope& scope);

} // namespace quelbor
