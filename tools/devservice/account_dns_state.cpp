/*
 * Keeps the DNS state of each account by user id and serves POST /dev/account, through which a
 * signed-in caller rewrites its own. An account comes into being with the demo services the first
 * time of() is asked for it; the control route then overwrites just the keys its body holds.
 * currentIpOf() and takeFailure() later act on two of those settings, a chosen address and a count
 * of writes to fail.
 */
#include "tools/devservice/account_dns_state.h"

#include "tools/devservice/doh_log.h"

#include <QJsonArray>

namespace quelbor::dev {

namespace {
// Ids run from 1 in row order, and each service starts enabled with no proxy node, so isDefault()
// holds for the whole list.
QList<DevRoutedService> demoServices() {
    const struct {
        const char *category, *name, *key, *icon;
        bool premium;
    } rows[] = {
        {"بازی", "Steam", "steam", "", false},
        {"بازی", "PlayStation Network", "playstation", "", false},
        {"بازی", "Riot Games", "riot", "", true},
        {"هوش مصنوعی و توسعه", "ChatGPT", "", "openai", true},
        {"هوش مصنوعی و توسعه", "GitHub", "github", "", false},
        {"هوش مصنوعی و توسعه", "Docker Hub", "", "docker", false},
        {"سرگرمی", "Spotify", "", "spotify", false},
        {"سرگرمی", "Twitch", "", "twitch", false},
        {"سرگرمی", "پادکست‌ها", "", "mic", false},
    };
    QList<DevRoutedService> out;
    qint64 id = 1;
    for (const auto& r : rows)
        out.push_back({id++, QString::fromUtf8(r.category), QString::fromUtf8(r.name),
                       QString::fromLatin1(r.key), QString::fromLatin1(r.icon), r.premium, true,
                       std::nullopt});
    return out;
}
} // namespace

DevAccountDns& DevAccounts::of(qint64 userId) {
    auto it = byUser.find(userId);
    if (it == byUser.end()) {
        DevAccountDns a;
        a.services = demoServices();
        it = byUser.insert(userId, a);
    }
    return *it;
}

// An address set through the control route wins; with none set, or after a null, the request's own
// peer counts.
QString currentIpOf(const DevAccountDns& a, const QHttpServerRequest& r) {
    return a.currentIp.value_or(peerAddress(r));
}

// With failNextWrites at 2, two calls return true and the third false. Zero or a negative count
// fails nothing.
bool takeFailure(DevAccountDns& a) {
    if (a.failNextWrites <= 0)
        return false;
    --a.failNextWrites;
    return true;
}

namespace {

using Method = QHttpServerRequest::Method;

void registerAccountControls(DevService& s) {
    s.server().route("/dev/account", Method::Post, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const auto body = DevService::jsonBody(r).value_or(QJsonObject{});
        DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        // Tells an absent key, which keeps the old value, from one sent as null, which is applied:
        // a null max_ips becomes 0 through toInt().
        const auto has = [&](const char* k) { return body.contains(QLatin1String(k)); };
        if (has("plan_name"))
            a.planName = body.value("plan_name").toString();
        if (has("max_controllable_services")) {
            // Null lifts the limit, while leaving the key out keeps the current one, 3 on a new
            // account.
            const QJsonValue v = body.value("max_controllable_services");
            a.maxControllable = v.isNull() ? std::nullopt : std::optional<qint64>(v.toInteger());
        }
        if (has("may_choose_node"))
            a.mayChooseNode = body.value("may_choose_node").toBool();
        if (has("filters_allowed"))
            a.filtersAllowed = body.value("filters_allowed").toBool();
        if (has("logs_allowed"))
            a.logsAllowed = body.value("logs_allowed").toBool();
        if (has("max_ips"))
            a.maxIps = body.value("max_ips").toInt();
        if (has("current_ip")) {
            const QJsonValue v = body.value("current_ip");
            a.currentIp = v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
        }
        if (has("blocked"))
            a.blocked = body.value("blocked").toBool();
        if (has("block_reason"))
            a.blockReason = body.value("block_reason").toString();
        if (has("warning"))
            a.warning = body.value("warning").toString();
        if (has("dual_stack"))
            a.dualStack = body.value("dual_stack").toBool();
        if (has("fail_next_writes"))
            a.failNextWrites = body.value("fail_next_writes").toInt();
        // The write log goes back with the answer, so posting an empty object reads it and changes
        // nothing.
        return DevService::json(
            QJsonObject{{"ok", true}, {"writes", QJsonArray::fromStringList(a.writeLog)}});
    });
}

const DevEndpoints accountControls{"account controls", registerAccountControls};

} // namespace

} // namespace quelbor::dev
