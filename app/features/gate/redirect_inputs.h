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

class AppRedirectInputs : public RedirectInputsSource {
    Q_OBJECT
public:
    AppRedirectInputs(std::shared_ptr<GateController> gate, std::shared_ptr<SessionController> session,
                      std::shared_ptr<IntroController> intro,
                      std::shared_ptr<UpgradeNoticeController> upgrade);
    RedirectInputs current() const override;

private:
    std::shared_ptr<GateController> _gate;
    std::shared_ptr<SessionController> _session;
    std::shared_ptr<IntroController> _intro;
    std::shared_ptr<UpgradeNoticeController> _upgrade;
};

// Overrides redirectInputsProvider in `scope` with AppRedirectInputs.
void installRedirectInputs(ProviderScope& scope);

} // namespace quelbor
