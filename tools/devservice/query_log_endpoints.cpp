// The account's query log: its settings and the rows, which are what this
// service's own DoH resolver answered for the account's devices while the log
// was on (newest first).
#include "tools/devservice/account_dns_state.h"
#include "tools/devservice/doh_log.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

// Shows and controls one account's view of the DNS queries recorded in the shared DohLog. rowsOf()
// filters that log by user and by the account's logSince, and both the settings answer and the
// paged list are built from its result. Switching the log on for the first time sets logSince, and
// deleting moves it forward, so the recorded entries themselves are not changed here. The returned
// rows are pointers into the log's own storage and hold only while that storage is left
// unmodified.
QList<const DohSeen*> rowsOf(const DevService& s, const DevAccountDns& a, qint64 user) {
    QList<const DohSeen*> out;
    if (!a.logSince.isValid())
        return out;
    // The service arrives const while feature() is called on a mutable one, hence the cast; the
    // log is only read here.
    const auto& seen = const_cast<DevService&>(s).feature<DohLog>().seen;
    for (auto it = seen.crbegin(); it != seen.crend(); ++it)
        if (it->userId == user && it->at >= a.logSince)
            out.push_back(&*it);
    return out;
}

void registerQueryLog(DevService& s) {
    s.server().route("/api/user/dns/logs/settings", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        // Rows come newest first, so the oldest is the last one; an empty result must be caught
        // before last() is called, and is answered as null.
        const auto rows = rowsOf(s, a, user->id);
        return DevService::json(QJsonObject{
            {"allowed", a.logsAllowed},
            {"plan_name", a.planName},
            {"retention_days", a.logEnabled ? 7 : 0},
            {"enabled", a.logEnabled},
            {"stored_rows", rows.size()},
            {"oldest", rows.isEmpty() ? QJsonValue(QJsonValue::Null)
                                      : QJsonValue(rows.last()->at.toString(Qt::ISODateWithMs))}});
    });
    s.server().route("/api/user/dns/logs/settings", Method::Put, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        // A missing body, a missing field or a non-boolean value reads as false and so switches
        // the log off. The plan check below applies to switching on, so an account can switch off
        // whatever its plan.
        const bool on = DevService::jsonBody(r).value_or(QJsonObject{}).value("enabled").toBool();
        if (on && !a.logsAllowed)
            return DevService::error(
                Status::Forbidden,
                QStringLiteral("تاریخچهٔ درخواست‌ها در پلن شما نیست."),
                QStringLiteral("plan_locked"));
        // The start is set once. Switching off leaves logSince alone, so switching on again keeps
        // the earlier start and the rows since then.
        if (on && !a.logEnabled && !a.logSince.isValid())
            a.logSince = QDateTime::currentDateTimeUtc();
        a.logEnabled = on;
        return DevService::json(QJsonObject{{"enabled", on}});
    });
    s.server().route("/api/user/dns/logs", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        const QUrlQuery q = r.query();
        // A missing limit converts to 0 and becomes 1, and 1000 becomes 500. A negative offset
        // becomes 0; one past the end gives an empty page with the full total.
        const int limit = std::clamp(q.queryItemValue("limit").toInt(), 1, 500);
        const int offset = std::max(0, q.queryItemValue("offset").toInt());
        const auto rows = rowsOf(s, a, user->id);
        QJsonArray page;
        for (qsizetype i = offset; i < rows.size() && page.size() < limit; ++i) {
            const DohSeen& d = *rows[i];
            // The id is the row's position counted from the newest, not a stored key: offset 2
            // with limit 2 gives ids 3 and 4. A newer query shifts the numbers of the older rows.
            page.push_back(QJsonObject{{"id", i + 1},
                                       {"ts", d.at.toString(Qt::ISODateWithMs)},
                                       {"domain", d.name},
                                       {"query_type", d.qtype == 28  ? "AAAA"
                                                      : d.qtype == 1 ? "A"
                                                                     : "OTHER"},
                                       {"response_type", d.inZone ? "proxied" : "forwarded"},
                                       {"response_time_ms", 3},
                                       {"reason", QJsonValue::Null}});
        }
        return DevService::json(QJsonObject{{"total", rows.size()}, {"rows", page}});
    });
    s.server().route("/api/user/dns/logs", Method::Delete, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        // rowsOf() includes rows stamped exactly at logSince, so the extra millisecond hides those
        // of the current one: deleting at .500 sets .501. A log that was never started keeps its
        // unset start.
        if (a.logSince.isValid())
            a.logSince = QDateTime::currentDateTimeUtc().addMSecs(1);
        return DevService::json(QJsonObject{{"ok", true}});
    });
}

const DevEndpoints queryLog{"query log", registerQueryLog};

} // namespace

} // namespace quelbor::dev
