#pragma once
// The account's registered networks (public IP addresses) as the service
// reports them, and the probe that proves the current network's address.
//
//   IdentityStatus s = co_await repo.status();
//   ProbeChallenge c = co_await repo.startProbe(*s.currentIp);
//   co_await repo.triggerLookup(c.hostname);     // through the system's resolver
//   ProbeResult r = co_await repo.pollProbe(c.nonce);

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

class ApiClient;

enum class IpBlockReason { cgnat, datacenter, foreign, unknown };

struct AuthorizedIp {
    std::int64_t id = 0;
    QString ip;
    bool isActive = false;
    std::optional<QString> asnOrg;
    bool isCurrent = false;
    std::optional<QString> inactiveReason;

    static AuthorizedIp fromJson(const QJsonObject& json);
    bool operator==(const AuthorizedIp&) const = default;
};

struct IdentityStatus {
    QList<AuthorizedIp> ips;
    std::int64_t activeCount = 0;
    std::int64_t maxIps = 0;
    std::optional<QString> currentIp;
    bool currentIpRegistered = false;
    std::optional<QString> currentIpWarning;
    bool currentIpBlocked = false;
    std::optional<IpBlockReason> currentIpBlockReason;
    std::optional<QString> currentIpOrg;
    std::optional<QString> dnsIp;
    std::optional<QString> dnsIpOrg;
    std::optional<QString> currentIpCountry;
    bool dualStack = false;

    // Throws json::ShapeError when a value has the wrong JSON type.
    static IdentityStatus fromJson(const QJsonObject& json);
    bool currentIpIsRegisterable() const;
    // The home counts as registered for the devices without this program: its
    // address is, or the service recognises it by its other address family
    // (dual stack). The consoles screen uses this; the registrar and the
    // addresses screen look at the address the service saw
    // (currentIpRegistered) alone.
    bool homeRegistered() const { return currentIpRegistered || dualStack; }
    bool operator==(const IdentityStatus&) const = default;
};

struct ProbeChallenge {
    QString nonce;
    QString hostname;
    static ProbeChallenge fromJson(const QJsonObject& json);
};

enum class ProbeOutcome { pending, matched, mismatch, expired };

struct ProbeResult {
    ProbeOutcome status = ProbeOutcome::pending;
    std::optional<QString> diagnosis;
    std::optional<QString> dnsIp;
    std::optional<QString> httpIp;
    std::optional<QString> message;
    static ProbeResult fromJson(const QJsonObject& json);
};

class IdentityRepository {
public:
    // `lookup` resolves a name through the system's resolver (default: this
    // machine's own, `systemLookup` of system_lookup.h).
    using Lookup = std::function<QCoro::Task<>(QString hostname)>;
    explicit IdentityRepository(std::shared_ptr<ApiClient> api, Lookup lookup = {});
    virtual ~IdentityRepository() = default;

    virtual QCoro::Task<IdentityStatus> status();
    virtual QCoro::Task<ProbeChallenge> startProbe(QString ip);
    // A lookup of the challenge name; a failure of the lookup itself is ignored.
    virtual QCoro::Task<> triggerLookup(QString hostname);
    virtual QCoro::Task<ProbeResult> pollProbe(QString nonce);
    virtual QCoro::Task<AuthorizedIp> confirm(QString nonce);
    virtual QCoro::Task<> remove(std::int64_t id);

private:
    std::shared_ptr<ApiClient> _api;
    Lookup _lookup;
};

extern const Provider<IdentityRepository> identityRepositoryProvider;

} // namespace quelbor
