#pragma once
// This installation's stable identity and readable name, sent at device registration.

#include "app/core/app_bootstrap.h"
#include "app/core/provider.h"
#include "app/core/shared_preferences.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quelbor {

struct DeviceIdentity {
    QString deviceIdHash; // 32 lower-case hex digits
    QString label;
    QString model;
    QString platform;

    bool operator==(const DeviceIdentity&) const = default;

    static inline const QString storageKey = QStringLiteral("device_identity");

    using NameSource = std::function<std::optional<QString>()>; // none: the query failed
    // Throws PreferencesWriteError when a new id cannot be stored.
    static QCoro::Task<DeviceIdentity> load(std::shared_ptr<SharedPreferences> prefs, NameSource name = {});

    struct Description {
        QString label, model, platform;
    };
    static Description describe(const NameSource& name);
    static QString clean(const QString& name);
};

// Computed once per scope; readers await identity().
class DeviceIdentityHolder {
public:
    explicit DeviceIdentityHolder(std::shared_ptr<SharedPreferences> prefs,
                                  DeviceIdentity::NameSource name = {})
        : _prefs(std::move(prefs))
        , _name(std::move(name)) {}
    QCoro::Task<DeviceIdentity> identity();

private:
    std::shared_ptr<SharedPreferences> _prefs;
    DeviceIdentity::NameSource _name;
    std::optional<DeviceIdentity> _value;
};

inline const Provider<DeviceIdentityHolder> deviceIdentityProvider{
    "deviceIdentityProvider", [](ProviderScope& scope) {
        return std::make_shared<DeviceIdentityHolder>(scope.get(sharedPreferencesProvider));
    }};

} // namespace quelbor
