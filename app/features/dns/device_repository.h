#pragma once
// The account's devices on the service: the list, registration of this
// computer, a new DoH URL, revocation and renaming.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace quelbor {

class ApiClient;

struct Device {
    std::int64_t id = 0;
    std::optional<QString> label;
    std::optional<QString> platform;
    std::optional<QString> model;
    std::optional<QString> dohUrl;
    std::optional<QString> tokenPrefix;
    bool hasToken = false;
    std::optional<QDateTime> lastSeenAt;
    QStringList signedOut;

    bool isUsable() const { return hasToken && dohUrl.has_value(); }
    bool operator==(const Device&) const = default;

    // Throws std::invalid_argument when "id" is not a number.
    static Device fromJson(const QJsonObject& json);
};

struct DeviceRoster {
    QList<Device> items;
    int maxDevices = 1;
    int used = 0;
    bool issuingAvailable = true;

    static DeviceRoster fromJson(const QJsonObject& json);
};

// What the service is told about this computer when it registers.
struct DeviceRegistration {
    QString label;
    QString platform;
    QString model;
    QString deviceIdHash;
};

class DeviceRepository {
public:
    explicit DeviceRepository(std::shared_ptr<ApiClient> api)
        : _api(std::move(api)) {}
    virtual ~DeviceRepository() = default;

    static inline const QString path = QStringLiteral("/api/user/devices");

    virtual QCoro::Task<DeviceRoster> list();
    // `register` is a keyword.
    virtual QCoro::Task<Device> registerDevice(QString appVersion, DeviceRegistration identity);
    virtual QCoro::Task<Device> rotate(std::int64_t id);
    virtual QCoro::Task<> revoke(std::int64_t id);
    virtual QCoro::Task<Device> rename(std::int64_t id, QString label);

private:
    std::shared_ptr<ApiClient> _api;
};

extern const Provider<DeviceRepository> deviceRepositoryProvider;

} // namespace quelbor
