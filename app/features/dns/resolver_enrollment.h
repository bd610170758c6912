#pragma once
// This computer's personal resolver: registered with the service at every
// connect, kept in the secure store so an unreachable service does not stop a
// connection, renewed on request and forgotten at sign-out. An answer that
// comes after a forget() (the sign-out) stores nothing.

#include "app/features/dns/device_repository.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace quelbor {

class ApiException;
class SecureKeyValueStore;

struct Enrollment {
    std::int64_t deviceId = 0;
    QString dohUrl;
    QStringList signedOut; // devices the service signed out for this one
    bool operator==(const Enrollment&) const = default;
};

enum class EnrollmentBlock { unreachable, issuingUnavailable, deviceAlreadyEnrolled, atDeviceCap };

class EnrollmentFailure : public std::exception {
public:
    // `againAt`: when the service allows the request again, for a refusal
    // that asked for a wait (Retry-After).
    EnrollmentFailure(EnrollmentBlock block, QString message,
                      std::optional<std::chrono::steady_clock::time_point> againAt = std::nullopt)
        : _block(block)
        , _message(std::move(message))
        , _againAt(againAt)
        , _what(_message.toStdString()) {}
    EnrollmentBlock block() const { return _block; }
    const QString& message() const { return _message; }
    const std::optional<std::chrono::steady_clock::time_point>& againAt() const { return _againAt; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    EnrollmentBlock _block;
    QString _message;
    std::optional<std::chrono::steady_clock::time_point> _againAt;
    std::string _what;
};

class ResolverEnrollment {
public:
    static inline const QString urlKey = QStringLiteral("resolver_doh_url");
    static inline const QString idKey = QStringLiteral("resolver_device_id");

    ResolverEnrollment(std::shared_ptr<SecureKeyValueStore> store, std::shared_ptr<DeviceRepository> devices,
                       QString appVersion)
        : _store(std::move(store))
        , _devices(std::move(devices))
        , _appVersion(std::move(appVersion)) {}
    virtual ~ResolverEnrollment() = default;

    virtual QCoro::Task<Enrollment> obtain(DeviceRegistration identity);
    virtual QCoro::Task<Enrollment> rotate();
    virtual QCoro::Task<std::optional<Enrollment>> readCached();
    virtual QCoro::Task<> forget();

    static EnrollmentBlock blockFor(const ApiException& error);

private:
    QCoro::Task<Enrollment> _storeEnrollment(Enrollment enrollment, quint64 epoch);

    std::shared_ptr<SecureKeyValueStore> _store;
    std::shared_ptr<DeviceRepository> _devices;
    QString _appVersion;
    std::optional<Enrollment> _cached;
    quint64 _epoch = 0; // bumped by forget(): the answers of calls begun before it are dropped
};

} // namespace quelbor
