#include "app/features/onboarding/onboarding_flags.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"

namespace quelbor {

PendingFlag::PendingFlag(std::shared_ptr<SharedPreferences> prefs, QString key)
    : _prefs(std::move(prefs))
    , _key(std::move(key))
    , _pending(_prefs->getBool(_key) == true) {}

QCoro::Task<> PendingFlag::clearFlag() {
    if (_pending) {
        _pending = false;
        emit changed();
    }
    auto prefs = _prefs;
    prefs->remove(_key);
    co_return;
}

void IntroController::finishDetached() {
    runDetached(finish(), "intro finish");
}
void UpgradeNoticeController::acknowledgeDetached() {
    runDetached(acknowledge(), "upgrade notice");
}

IntroController* IntroController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, introProvider);
}

UpgradeNoticeController* UpgradeNoticeController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, upgradeNoticeProvider);
}

} // namespace quelbor
