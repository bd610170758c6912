#include "app/features/identity/identity_status.h"

#include "app/core/async_completion.h"
#include "app/features/dns/dns_wiring.h"
#include "app/features/dns/system_lookup.h"
#include "app/features/services/json_shape_fields.h"
#include "app/net/api_client.h"
#include "app/net/bounded_text.h"

#include <QUrl>

namespace quelbor {

namespace {
// A text shown on one line of a card: cut to the card's room.
std::optional<QString> lineOf(const QJsonObject& o, const char* key) {
    auto t = json::optionalText(o, key);
    if (t)
        t = boundedText(*t, textRoom::line);
    return t;
}
} // namespace

AuthorizedIp AuthorizedIp::fromJson(const QJsonObject& o) {
    AuthorizedIp a;
    a.id = json::requiredInt(o, "id");
    a.ip = json::textOr(o, "ip");
    a.isActive = json::flag(o, "is_active");
    a.asnOrg = lineOf(o, "asn_org");
    a.isCurrent = json::flag(o, "is_current");
    a.inactiveReason = json::optionalText(o, "inactive_reason");
    return a;
}

IdentityStatus IdentityStatus::fromJson(const QJsonObject& o) {
    IdentityStatus s;
    s.ips = json::records<AuthorizedIp>(json::objectsOf(o, "ips"));
    s.activeCount = json::intOr(o, "active_count");
    s.maxIps = json::intOr(o, "max_ips");
    s.currentIp = json::optionalText(o, "current_ip");
    s.currentIpRegistered = json::flag(o, "current_ip_registered");
    s.currentIpWarning = json::optionalText(o, "current_ip_warning");
    if (s.currentIpWarning)
        s.currentIpWarning = boundedText(*s.currentIpWarning, textRoom::paragraph);
    s.currentIpBlocked = json::flag(o, "current_ip_blocked");
    if (const auto r = json::optionalText(o, "current_ip_block_reason"); r && !r->isEmpty()) {
        if (*r == QLatin1String("datacenter"))
            s.currentIpBlockReason = IpBlockReason::datacenter;
        else if (*r == QLatin1String("foreign"))
            s.currentIpBlockReason = IpBlockReason::foreign;
        else if (*r == QLatin1String("cgnat"))
            s.currentIpBlockReason = IpBlockReason::cgnat;
        else
            s.currentIpBlockReason = IpBlockReason::unknown;
    }
    s.currentIpOrg = lineOf(o, "current_ip_org");
    s.dnsIp = json::optionalText(o, "dns_ip");
    s.dnsIpOrg = lineOf(o, "dns_ip_org");
    s.currentIpCountry = lineOf(o, "current_ip_country");
    s.dualStack = json::flag(o, "dual_stack");
    return s;
}

bool IdentityStatus::currentIpIsRegisterable() const {
    return currentIp && !currentIpRegistered && !currentIpBlocked && activeCount < maxIps;
}

ProbeChallenge ProbeChallenge::fromJson(const QJsonObject& o) {
    return {json::textOr(o, "nonce"), json::textOr(o, "hostname")};
}

ProbeResult ProbeResult::fromJson(const QJsonObject& o) {
    ProbeResult r;
    const QString status = o.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("matched"))
        r.status = ProbeOutcome::matched;
    else if (status == QLatin1String("mismatch"))
        r.status = ProbeOutcome::mismatch;
    else if (status == QLatin1String("expired"))
        r.status = ProbeOutcome::expired;
    r.diagnosis = json::optionalText(o, "diagnosis");
    r.dnsIp = json::optionalText(o, "dns_ip");
    r.httpIp = json::optionalText(o, "http_ip");
    r.message = json::optionalText(o, "message");
    return r;
}

namespace {
// A path segment from outside input: percent-encoded, so it cannot add segments or a query.
QString segment(const QString& raw) {
    return QString::fromLatin1(QUrl::toPercentEncoding(raw));
}
} // namespace

IdentityRepository::IdentityRepository(std::shared_ptr<ApiClient> api, Lookup lookup)
    : _api(std::move(api))
    , _lookup(std::move(lookup)) {
    if (!_lookup)
        _lookup = [](QString host) { return systemLookup(std::move(host), std::chrono::seconds(5)); };
}

QCoro::Task<IdentityStatus> IdentityRepository::status() {
    co_return IdentityStatus::fromJson(co_await _api->get(QStringLiteral("/api/identity/status")));
}

QCoro::Task<ProbeChallenge> IdentityRepository::startProbe(QString ip) {
    const QJsonObject body{{"requested_ip", ip}};
    co_return ProbeChallenge::fromJson(
        co_await _api->post(QStringLiteral("/api/identity/probe/start"), body));
}

QCoro::Task<> IdentityRepository::triggerLookup(QString hostname) {
    if (hostname.isEmpty())
        co_return;
    co_await _lookup(hostname);
}

QCoro::Task<ProbeResult> IdentityRepository::pollProbe(QString nonce) {
    const QString path = QStringLiteral("/api/identity/probe/") + segment(nonce);
    co_return ProbeResult::fromJson(co_await _api->get(path));
}

QCoro::Task<AuthorizedIp> IdentityRepository::confirm(QString nonce) {
    const QJsonObject body{{"nonce", nonce}};
    co_return AuthorizedIp::fromJson(co_await _api->post(QStringLiteral("/api/identity/ips/confirm"), body));
}

QCoro::Task<> IdentityRepository::remove(std::int64_t id) {
    const QString path = QStringLiteral("/api/identity/ips/") + segment(QString::number(id));
    co_await _api->del(path);
}

const Provider<IdentityRepository> identityRepositoryProvider{
    "identityRepositoryProvider", [](ProviderScope& scope) {
        IdentityRepository::Lookup lookup;
        if (const QString file = simulatedHostFile(); !file.isEmpty())
            lookup = [file](QString name) {
                const auto server = simulatedDnsServer(file);
                return server ? lookupThrough(*server, std::move(name), std::chrono::seconds(5))
                              : systemLookup(std::move(name), std::chrono::seconds(5));
            };
        return std::make_shared<IdentityRepository>(scope.get(apiClientProvider), std::move(lookup));
    }};

} // namespace quelbor
