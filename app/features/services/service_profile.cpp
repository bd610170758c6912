#include "app/features/services/service_profile.h"

#include "app/features/services/json_shape_fields.h"
#include "app/net/api_client.h"

#include <QJsonArray>

#include <algorithm>

namespace quelbor {

namespace {
const QString servicesPath = QStringLiteral("/api/user/dns/services");
const QString filtersPath = QStringLiteral("/api/user/dns/filters");
} // namespace

ServiceState ServiceState::fromJson(const QJsonObject& o) {
    ServiceState s;
    s.id = json::requiredInt(o, "id");
    s.name = json::textOr(o, "name");
    s.key = json::trimmed(o, "key");
    s.icon = json::trimmed(o, "icon");
    s.isPremium = json::flag(o, "is_premium");
    s.enabled = json::flag(o, "enabled");
    s.proxyNodeId = json::optionalInt(o, "proxy_node_id");
    s.effectiveNodeId = json::optionalInt(o, "effective_node_id");
    json::expectNumber(o, "domain_count");
    return s;
}

ServiceCategory ServiceCategory::fromJson(const QJsonObject& o) {
    ServiceCategory c;
    c.name = json::textOr(o, "name");
    c.services = json::records<ServiceState>(json::objectsOf(o, "services"));
    json::expectText(o, "slug");
    return c;
}

int ServiceCategory::enabledCount() const {
    return static_cast<int>(
        std::count_if(services.begin(), services.end(), [](const ServiceState& s) { return s.enabled; }));
}

NodeChoice NodeChoice::fromJson(const QJsonObject& o) {
    NodeChoice n;
    n.id = json::requiredInt(o, "id");
    n.name = json::textOr(o, "name");
    n.countryCode = json::trimmed(o, "country_code");
    n.routeDescription = json::trimmed(o, "route_description");
    n.isPremium = json::flag(o, "is_premium");
    return n;
}

ProfileState ProfileState::fromJson(const QJsonObject& o) {
    ProfileState p;
    p.categories = json::records<ServiceCategory>(json::objectsOf(o, "categories"));
    p.nodes = json::records<NodeChoice>(json::objectsOf(o, "nodes"));
    p.maxControllableServices = json::optionalInt(o, "max_controllable_services");
    p.mayChooseNode = json::flag(o, "may_choose_node");
    p.controlledCount = json::intOr(o, "controlled_count");
    p.planName = json::textOr(o, "plan_name");
    json::expectNumber(o, "profile_id");
    json::expectText(o, "profile_name");
    json::expectNumber(o, "filter_flags");
    return p;
}

bool ProfileState::mayControlAnything() const {
    return !maxControllableServices || *maxControllableServices > 0;
}

std::optional<std::int64_t> ProfileState::remaining() const {
    if (!maxControllableServices)
        return std::nullopt;
    return std::clamp<std::int64_t>(*maxControllableServices - controlledCount, 0, std::int64_t{1} << 30);
}

QList<ServiceState> ProfileState::allServices() const {
    QList<ServiceState> all;
    for (const auto& c : categories)
        all += c.services;
    return all;
}

std::optional<NodeChoice> ProfileState::nodeById(std::optional<std::int64_t> id) const {
    if (!id)
        return std::nullopt;
    for (const auto& n : nodes)
        if (n.id == *id)
            return n;
    return std::nullopt;
}

std::optional<ServiceState> ProfileState::serviceById(std::int64_t id) const {
    for (const auto& c : categories)
        for (const auto& s : c.services)
            if (s.id == id)
                return s;
    return std::nullopt;
}

QJsonObject ServiceChange::toJson() const {
    QJsonObject o{{"service_id", static_cast<qint64>(serviceId)}};
    if (enabled)
        o.insert("enabled", *enabled);
    if (proxyNodeId)
        o.insert("proxy_node_id", static_cast<qint64>(*proxyNodeId));
    if (clearNode)
        o.insert("clear_node", true);
    return o;
}

std::optional<ServiceLock> lockFor(const ProfileState& p, const ServiceState& s) {
    if (s.isPremium && !p.mayControlAnything())
        return PremiumLock{};
    if (s.enabled && !s.proxyNodeId && p.maxControllableServices) {
        const auto cap = *p.maxControllableServices;
        if (cap == 0)
            return FreeTierLock{};
        if (p.controlledCount >= cap)
            return AllowanceSpentLock{cap};
    }
    return std::nullopt;
}

ContentFilter ContentFilter::fromJson(const QJsonObject& o) {
    ContentFilter f;
    f.category = json::textOr(o, "category");
    f.label = json::textOr(o, "label");
    f.description = json::textOr(o, "description");
    f.icon = json::textOr(o, "icon");
    f.enabled = json::flag(o, "enabled");
    f.available = json::flag(o, "available");
    f.domainCount = json::intOr(o, "domain_count");
    return f;
}

FiltersState FiltersState::fromJson(const QJsonObject& o) {
    FiltersState f;
    f.allowed = json::flag(o, "allowed");
    f.planName = json::textOr(o, "plan_name");
    f.filters = json::records<ContentFilter>(json::strictObjectsOf(o, "filters"));
    f.safeSearch = json::flag(o, "safe_search");
    f.safeSearchLabel = json::textOr(o, "safe_search_label", QStringLiteral("جست‌وجوی ایمن"));
    f.safeSearchDescription = json::textOr(o, "safe_search_description");
    f.safeSearchCaveat = json::textOr(o, "safe_search_caveat");
    f.safeSearchProviders = json::strictTextsOf(o, "safe_search_providers");
    return f;
}

QStringList FiltersState::enabledCategories() const {
    QStringList out;
    for (const auto& f : filters)
        if (f.enabled && !out.contains(f.category))
            out.push_back(f.category);
    return out;
}

QCoro::Task<ProfileState> ServicesRepository::profile() {
    co_return ProfileState::fromJson(co_await _api->get(servicesPath));
}

QCoro::Task<ProfileState> ServicesRepository::applyServices(QList<ServiceChange> changes) {
    QJsonArray list;
    for (const auto& c : changes)
        list.push_back(c.toJson());
    const QJsonObject body{{"changes", list}};
    co_return ProfileState::fromJson(co_await _api->put(servicesPath, body));
}

QCoro::Task<FiltersState> ServicesRepository::filters() {
    co_return FiltersState::fromJson(co_await _api->get(filtersPath));
}

QCoro::Task<FiltersState> ServicesRepository::applyFilters(std::optional<QStringList> categories,
                                                           std::optional<bool> safeSearch) {
    QJsonObject body;
    if (categories)
        body.insert("categories", QJsonArray::fromStringList(*categories));
    if (safeSearch)
        body.insert("safe_search", *safeSearch);
    co_return FiltersState::fromJson(co_await _api->put(filtersPath, body));
}

const Provider<ServicesRepository> servicesRepositoryProvider{
    "servicesRepositoryProvider",
    [](ProviderScope& scope) { return std::make_shared<ServicesRepository>(scope.get(apiClientProvider)); }};

} // namespace quelbor
