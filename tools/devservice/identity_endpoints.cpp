// The account's registered networks: the status, the probe that proves the
// current address (matched once this service's own DoH resolver saw the
// challenge name from one of the account's devices), confirmation and removal.
#include "tools/devservice/account_dns_state.h"
#include "tools/devservice/doh_log.h"

#include <QJsonArray>
#include <QRandomGenerator>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

constexpr int probeLifetimeSeconds = 30;

QJsonObject ipJson(const DevRegisteredIp& ip, const QString& current) {
    return {{"id", ip.id},
            {"ip", ip.ip},
            {"label", QJsonValue::Null},
            {"is_active", ip.active},
            {"asn_org", ip.asnOrg.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ip.asnOrg)},
            {"is_current", ip.ip == current},
            {"inactive_reason",
             ip.inactiveReason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ip.inactiveReason)},
            {"created_at", "2026-01-01T00:00:00Z"},
            {"last_seen_at", QJsonValue::Null}};
}

int activeCount(const DevAccountDns& a) {
    int n = 0;
    for (const auto& ip : a.ips)
        n += ip.active;
    return n;
}

const DevRegisteredIp* registeredIp(const DevAccountDns& a, const QString& ip) {
    for (const auto& r : a.ips)
        if (r.ip == ip && r.active)
            return &r;
    return nullptr;
}

QJsonObject statusJson(const DevAccountDns& a, const QString& current, const QString& dnsIp) {
    QJsonArray ips;
    for (const auto& ip : a.ips)
        ips.push_back(ipJson(ip, current));
    const auto text = [](const QString& t) {
        return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t);
    };
    return {{"ips", ips},
            {"active_count", activeCount(a)},
            {"max_ips", a.maxIps},
            {"current_ip", current},
            {"current_ip_registered", registeredIp(a, current) != nullptr},
            {"current_ip_warning", text(a.warning)},
            {"current_ip_blocked", a.blocked},
            {"current_ip_block_reason", text(a.blockReason)},
            {"current_ip_org", "شبکهٔ آزمایشی"},
            {"dns_ip", text(dnsIp)},
            {"dns_ip_org", QJsonValue::Null},
            {"current_ip_country", "IR"},
            {"dual_stack", a.dualStack},
            {"cutover_notice", QJsonValue::Null},
            {"last_served_at", QJsonValue::Null}};
}

// The newest query of `name` from the user's devices since `since`, if any.
const DohSeen* sawName(const DohLog& log, qint64 user, const QString& name, const QDateTime& since) {
    for (auto it = log.seen.crbegin(); it != log.seen.crend(); ++it) {
        if (it->at < since)
            break;
        if (it->userId == user && it->name == name)
            return &*it;
    }
    return nullptr;
}

QString lastDnsIp(const DohLog& log, qint64 user) {
    for (auto it = log.seen.crbegin(); it != log.seen.crend(); ++it)
        if (it->userId == user)
            return it->fromIp;
    return {};
}

void registerIdentity(DevService& s) {
    s.server().route("/api/identity/status", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        return DevService::json(statusJson(a, currentIpOf(a, r), lastDnsIp(s.feature<DohLog>(), user->id)));
    });

    s.server().route("/api/identity/probe/start", Method::Post, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        auto& accounts = s.feature<DevAccounts>();
        DevAccountDns& a = accounts.of(user->id);
        const QString requested =
            DevService::jsonBody(r).value_or(QJsonObject{}).value("requested_ip").toString();
        if (requested != currentIpOf(a, r))
            return DevService::error(Status::Conflict, QStringLiteral("این آدرس با شبکهٔ فعلی شما یکی نیست."),
                                     QStringLiteral("ip_mismatch"));
        if (a.blocked)
            return DevService::error(Status::Forbidden, QStringLiteral("این شبکه قابل ثبت نیست."),
                                     QStringLiteral("ip_blocked"));
        const QString nonce = QString::number(accounts.nextProbe++) + QLatin1Char('-') +
                              QString::number(QRandomGenerator::system()->generate64(), 36);
        const QString host = QStringLiteral("p") + nonce + QStringLiteral(".probe.quelbor.test");
        accounts.probes.insert(nonce, {user->id, requested, host, QDateTime::currentDateTimeUtc(), false});
        return DevService::json(
            QJsonObject{{"nonce", nonce}, {"hostname", host}, {"expires_in_seconds", probeLifetimeSeconds}});
    });

    s.server().route(
        "/api/identity/probe/<arg>", Method::Get, [&s](const QString& nonce, const QHttpServerRequest& r) {
            DevUser* user = s.signedInUser(r);
            if (!user)
                return DevService::unauthorized();
            const auto& accounts = s.feature<DevAccounts>();
            const auto it = accounts.probes.constFind(nonce);
            if (it == accounts.probes.cend() || it->userId != user->id)
                return DevService::error(Status::NotFound, QStringLiteral("این بررسی پیدا نشد."),
                                         QStringLiteral("not_found"));
            if (const DohSeen* seen = sawName(s.feature<DohLog>(), user->id, it->hostname, it->created))
                return DevService::json(QJsonObject{{"status", "matched"},
                                                    {"diagnosis", "doh"},
                                                    {"dns_ip", seen->fromIp},
                                                    {"http_ip", peerAddress(r)},
                                                    {"message", QJsonValue::Null}});
            if (it->created.secsTo(QDateTime::currentDateTimeUtc()) > probeLifetimeSeconds)
                return DevService::json(
                    QJsonObject{{"status", "expired"},
                                {"message", QStringLiteral("زمان این بررسی گذشت. دوباره امتحان کنید.")}});
            return DevService::json(QJsonObject{{"status", "pending"}});
        });

    s.server().route("/api/identity/ips/confirm", Method::Post, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        auto& accounts = s.feature<DevAccounts>();
        DevAccountDns& a = accounts.of(user->id);
        const QString nonce = DevService::jsonBody(r).value_or(QJsonObject{}).value("nonce").toString();
        auto it = accounts.probes.find(nonce);
        if (it == accounts.probes.end() || it->userId != user->id ||
            !sawName(s.feature<DohLog>(), user->id, it->hostname, it->created))
            return DevService::error(Status::Conflict, QStringLiteral("این شبکه هنوز تأیید نشده است."),
                                     QStringLiteral("not_verified"));
        if (const DevRegisteredIp* known = registeredIp(a, it->ip))
            return DevService::json(ipJson(*known, currentIpOf(a, r)));
        if (activeCount(a) >= a.maxIps)
            return DevService::error(Status::Conflict,
                                     QStringLiteral("سقف شبکه‌های ثبت‌شده پر است."),
                                     QStringLiteral("ip_cap"));
        DevRegisteredIp ip{a.nextIpId++, it->ip, true, QStringLiteral("شبکهٔ آزمایشی"), {}};
        a.ips.push_back(ip);
        it->confirmed = true;
        return DevService::json(ipJson(ip, currentIpOf(a, r)));
    });

    s.server().route("/api/identity/ips/<arg>", Method::Delete, [&s](qint64 id, const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        for (qsizetype i = 0; i < a.ips.size(); ++i)
            if (a.ips[i].id == id) {
                a.ips.removeAt(i);
                return DevService::json(QJsonObject{{"ok", true}});
            }
        return DevService::error(Status::NotFound, QStringLiteral("این شبکه پیدا نشد."),
                                 QStringLiteral("not_found"));
    });
}

const DevEndpoints identity{"identity", registerIdentity};

} // namespace

} // namespace quelbor::dev
