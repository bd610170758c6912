#pragma once
// The account's DNS profile on the service: routed services in categories, the
// exit nodes, the plan's limits (ServicesRepository reads and changes it), and
// the content filters, which share the repository.
//
//   ProfileState p = co_await repo.profile();
//   p = co_await repo.applyServices({ServiceChange{.serviceId = 7, .enabled = false}});

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace quelbor {

class ApiClient;

struct ServiceState {
    std::int64_t id = 0;
    QString name = {};
    std::optional<QString> key = std::nullopt;
    std::optional<QString> icon = std::nullopt;
    bool isPremium = false;
    bool enabled = false;
    std::optional<std::int64_t> proxyNodeId = std::nullopt;
    std::optional<std::int64_t> effectiveNodeId = std::nullopt;

    static ServiceState fromJson(const QJsonObject& json);
    bool operator==(const ServiceState&) const = default;
};

struct ServiceCategory {
    QString name;
    QList<ServiceState> services;

    static ServiceCategory fromJson(const QJsonObject& json);
    int enabledCount() const;
    bool operator==(const ServiceCategory&) const = default;
};

struct NodeChoice {
    std::int64_t id = 0;
    QString name;
    std::optional<QString> countryCode;
    std::optional<QString> routeDescription;
    bool isPremium = false;

    static NodeChoice fromJson(const QJsonObject& json);
    bool operator==(const NodeChoice&) const = default;
};

struct ProfileState {
    QList<ServiceCategory> categories;
    QList<NodeChoice> nodes;
    std::optional<std::int64_t> maxControllableServices;
    bool mayChooseNode = false;
    std::int64_t controlledCount = 0;
    QString planName;

    // Throws json::ShapeError when a value has the wrong JSON type.
    static ProfileState fromJson(const QJsonObject& json);

    bool mayControlAnything() const;
    std::optional<std::int64_t> remaining() const;
    QList<ServiceState> allServices() const;
    std::optional<NodeChoice> nodeById(std::optional<std::int64_t> id) const;
    std::optional<ServiceState> serviceById(std::int64_t id) const;
    bool operator==(const ProfileState&) const = default;
};

struct ServiceChange {
    std::int64_t serviceId = 0;
    std::optional<bool> enabled = std::nullopt;
    std::optional<std::int64_t> proxyNodeId = std::nullopt;
    bool clearNode = false;

    QJsonObject toJson() const;
    bool operator==(const ServiceChange&) const = default;
};

// Why a service cannot be switched.
struct PremiumLock {
    bool operator==(const PremiumLock&) const = default;
};
struct FreeTierLock {
    bool operator==(const FreeTierLock&) const = default;
};
struct AllowanceSpentLock {
    std::int64_t cap = 0;
    bool operator==(const AllowanceSpentLock&) const = default;
};
struct NodeChoiceLock {
    bool operator==(const NodeChoiceLock&) const = default;
};
using ServiceLock = std::variant<PremiumLock, FreeTierLock, AllowanceSpentLock, NodeChoiceLock>;

// The lock rules against a profile (none when the service may be switched).
std::optional<ServiceLock> lockFor(const ProfileState& profile, const ServiceState& service);

struct ContentFilter {
    QString category;
    QString label;
    QString description;
    QString icon;
    bool enabled = false;
    bool available = false;
    std::int64_t domainCount = 0;

    static ContentFilter fromJson(const QJsonObject& json);
    bool operator==(const ContentFilter&) const = default;
};

struct FiltersState {
    bool allowed = false;
    QString planName;
    QList<ContentFilter> filters;
    bool safeSearch = false;
    QString safeSearchLabel;
    QString safeSearchDescription;
    QString safeSearchCaveat;
    QStringList safeSearchProviders;

    static FiltersState fromJson(const QJsonObject& json);
    QStringList enabledCategories() const;
    bool operator==(const FiltersState&) const = default;
};

class ServicesRepository {
public:
    explicit ServicesRepository(std::shared_ptr<ApiClient> api)
        : _api(std::move(api)) {}
    virtual ~ServicesRepository() = default;

    virtual QCoro::Task<ProfileState> profile();
    virtual QCoro::Task<ProfileState> applyServices(QList<ServiceChange> changes);
    virtual QCoro::Task<FiltersState> filters();
    virtual QCoro::Task<FiltersState> applyFilters(std::optional<QStringList> categories,
                                                   std::optional<bool> safeSearch);

private:
    std::shared_ptr<ApiClient> _api;
};

extern const Provider<ServicesRepository> servicesRepositoryProvider;

} // namespace quelbor
