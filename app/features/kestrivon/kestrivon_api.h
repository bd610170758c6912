#pragma once
// The route feature's client of the service: its paths, bodies and the decoding
// of its answers. Failures of the call are the client's ApiException; an answer
// of the wrong shape is a KestrivonDecodeError (not an ApiException).

#include "app/core/provider.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quelbor {

class ApiClient;

class KestrivonDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KestrivonDevice {
    std::int64_t id = 0;
    std::optional<QString> exit; // none: the service's automatic choice
    bool operator==(const KestrivonDevice&) const = default;
    static KestrivonDevice fromJson(const QJsonObject& o);
};

struct ExtraPack {
    QString id;
    std::int64_t gb = 0;
    std::int64_t toman = 0;
    bool operator==(const ExtraPack&) const = default;
    static ExtraPack fromJson(const QJsonObject& o);
};

struct KestrivonExit {
    QString id;
    QString country;
    QString countryCode;
    QString datacenter;
    std::optional<bool> up;             // none: unknown
    std::optional<std::int64_t> pingMs; // none: not measured
    bool operator==(const KestrivonExit&) const = default;
    static KestrivonExit fromJson(const QJsonObject& o);
    QString label() const { return country + QStringLiteral(" · ") + datacenter; }
};

struct KestrivonStatus {
    bool eligible = false;
    bool ready = false;
    std::int64_t quotaBytes = 0;
    std::int64_t usedBytes = 0;
    std::int64_t leftBytes = 0;
    std::int64_t extraBytes = 0;
    bool warn = false;
    std::int64_t maxDevices = 0;
    QList<KestrivonDevice> devices;
    QList<ExtraPack> packs;
    std::int64_t rateKbps = 0;
    QList<KestrivonExit> exits;
    std::optional<QString> autoExit;

    bool operator==(const KestrivonStatus&) const = default;
    static KestrivonStatus fromJson(const QJsonObject& o);
    double fraction() const;
    std::optional<KestrivonExit> exitById(const std::optional<QString>& id) const;
};

struct KestrivonProfile {
    QStringList android;
    QString name;
    QStringList windows;
    bool operator==(const KestrivonProfile&) const = default;
};

class KestrivonApi {
public:
    explicit KestrivonApi(std::shared_ptr<ApiClient> api)
        : _api(std::move(api)) {}
    virtual ~KestrivonApi() = default;

    virtual QCoro::Task<KestrivonStatus> status();
    // The new device's route configuration, with its "device_id".
    virtual QCoro::Task<QJsonObject> registerDevice(QString name, QString publicKey);
    virtual QCoro::Task<QJsonObject> config(std::int64_t deviceId);
    virtual QCoro::Task<> setExit(std::int64_t deviceId, std::optional<QString> exit);
    virtual QCoro::Task<> observe(std::int64_t deviceId, QJsonObject report);
    virtual QCoro::Task<KestrivonStatus> buyExtra(QString pack, QString requestId);
    virtual QCoro::Task<QList<KestrivonProfile>> listed();
    virtual QCoro::Task<QStringList> supported();

    // The profiles of an answer of "/api/kestrivon/profiles".
    static QList<KestrivonProfile> profilesFromJson(const QJsonObject& answer);

private:
    std::shared_ptr<ApiClient> _api;
};

} // namespace quelbor
