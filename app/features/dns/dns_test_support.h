#pragma once
// Fakes shared by the DNS feature's tests.

#include "app/features/dns/windows_dns_switcher.h"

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

}  // namespace quelbor::test
