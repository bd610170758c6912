#pragma once
// Fakes shared by the DNS feature's tests.

#include "app/features/dns/device_repository.h"
#include "app/features/dns/windows_dns_switcher.h"
#include "app/net/api_exception.h"

#include <functional>
#include <variant>

#include <QMap>

namespace quelbor::test {

class MemoryDnsSettings : public DnsSettingsStore {
public:
    QMap<QString, QString> values;
    std::optional<QString> getString(const QString& key) override {
        if (!values.contains(key)) return std::nullopt;
        return values.value(key);
    }
    QCoro::Task<> setString(const QString& key, const QString& value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString& key) override {
        values.remove(key);
        co_return;
    }
};

// Answers of the device endpoints, set per test: a device or the exception.
class FakeDevices : public DeviceRepository {
public:
    using Answer = std::variant<Device, ApiException>;
    FakeDevices() : DeviceRepository(nullptr) {}

    Answer registerAnswer = usable(41, "https://dns.example.test/dns-query/abc");
    Answer rotateAnswer = usable(41, "https://dns.example.test/dns-query/new");
    std::variant<DeviceRoster, ApiException> listAnswer = DeviceRoster{};
    int registrations = 0, rotations = 0, lists = 0;
    DeviceRegistration lastIdentity;
    QString lastVersion;

    static Device usable(std::int64_t id, QString url, QStringList signedOut = {}) {
        Device d;
        d.id = id;
        d.dohUrl = url;
        d.hasToken = true;
        d.signedOut = signedOut;
        return d;
    }

    QCoro::Task<DeviceRoster> list() override {
        ++lists;
        if (auto* e = std::get_if<ApiException>(&listAnswer)) throw *e;
        co_return std::get<DeviceRoster>(listAnswer);
    }
    QCoro::Task<Device> registerDevice(QString appVersion, DeviceRegistration identity) override {
        ++registrations;
        lastVersion = appVersion;
        lastIdentity = identity;
        if (auto* e = std::get_if<ApiException>(&registerAnswer)) throw *e;
        co_return std::get<Device>(registerAnswer);
    }
    QCoro::Task<Device> rotate(std::int64_t) override {
        ++rotations;
        if (auto* e = std::get_if<ApiException>(&rotateAnswer)) throw *e;
        co_return std::get<Device>(rotateAnswer);
    }
};

}  // namespace quelbor::test
