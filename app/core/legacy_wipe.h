#pragma once
// The one-time wipe of what the first major version left in the stores.

#include "app/core/shared_preferences.h"
#include "app/net/secure_store.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace quelbor {

namespace wipekey {
inline const QString initialised = QStringLiteral("v2_storage_initialised");
inline const QString oldDeviceId = QStringLiteral("device_id");
inline const QString upgradeNoticePending = QStringLiteral("v1_upgrade_notice_pending");
inline const QString introPending = QStringLiteral("intro_pending");
} // namespace wipekey

class LegacyWipe {
public:
    LegacyWipe(std::shared_ptr<SharedPreferences> prefs, std::shared_ptr<SecureKeyValueStore> secure)
        : _prefs(std::move(prefs))
        , _secure(std::move(secure)) {}

    bool isPending() const;
    // True when data of the old version existed.
    QCoro::Task<bool> run();

private:
    std::shared_ptr<SharedPreferences> _prefs;
    std::shared_ptr<SecureKeyValueStore> _secure;
};

} // namespace quelbor
