// The account's DNS profile: routed services with the plan's limits and locks
// (the same rules the client shows), the exit nodes, and the content filters.
// POST /dev/account sets the plan and plans write failures (account_dns_state.h).
#include "tools/devservice/account_dns_state.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

struct DevNode {
    qint64 id;
    const char* name;
    const char* code;
    const char* route;
    bool premium;
};
const DevNode nodes[] = {
    {1, "فرانکفورت ۱", "de", "مسیر کم‌تأخیر برای بازی", false},
    {2, "فرانکفورت ۲", "de", nullptr, true},
    {3, "آمستردام", "nl", "پایدار برای دانلود", false},
    {4, "مسیر آزمایشی", nullptr, nullptr, false},
};

int controlledCount(const DevAccountDns& a) {
    int n = 0;
    for (const auto& s : a.services)
        n += !s.isDefault();
    return n;
}

QJsonObject profileJson(const DevAccountDns& a) {
    QJsonArray categories;
    QStringList order;
    for (const auto& s : a.services)
        if (!order.contains(s.category))
            order.push_back(s.category);
    for (const auto& c : order) {
        QJsonArray services;
        for (const auto& s : a.services) {
            if (s.category != c)
                continue;
            const bool premiumOff = s.premium && a.maxControllable && *a.maxControllable <= 0;
            services.push_back(QJsonObject{
                {"id", s.id},
                {"name", s.name},
                {"key", s.key.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s.key)},
                {"icon", s.icon.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s.icon)},
                {"description", QJsonValue::Null},
                {"domain_count", 12},
                {"is_premium", s.premium},
                {"enabled", s.enabled},
                {"proxy_node_id", s.proxyNode ? QJsonValue(*s.proxyNode) : QJsonValue(QJsonValue::Null)},
                {"effective_node_id", premiumOff ? QJsonValue(QJsonValue::Null)
                                                 : QJsonValue(s.proxyNode.value_or(s.id % 2 ? 1 : 3))}});
        }
        categories.push_back(
            QJsonObject{{"name", c}, {"slug", QJsonValue::Null}, {"icon", ""}, {"services", services}});
    }
    QJsonArray nodeList;
    for (const auto& n : nodes)
        nodeList.push_back(
            QJsonObject{{"id", n.id},
                        {"name", QString::fromUtf8(n.name)},
                        {"country_code", n.code ? QJsonValue(n.code) : QJsonValue(QJsonValue::Null)},
                        {"route_description",
                         n.route ? QJsonValue(QString::fromUtf8(n.route)) : QJsonValue(QJsonValue::Null)},
                        {"is_premium", n.premium}});
    return {{"profile_id", 1},
            {"profile_name", "پیش‌فرض"},
            {"all_services_enabled", false},
            {"filter_flags", 0},
            {"safe_search", a.safeSearch},
            {"categories", categories},
            {"nodes", nodeList},
            {"max_controllable_services",
             a.maxControllable ? QJsonValue(*a.maxControllable) : QJsonValue(QJsonValue::Null)},
            {"may_choose_node", a.mayChooseNode},
            {"controlled_count", controlledCount(a)},
            {"plan_name", a.planName}};
}

// Applies one change by the plan's rules; an error text when they forbid it.
std::optional<std::pair<QString, QString>> applyChange(DevAccountDns& a, const QJsonObject& c) {
    const qint64 id = c.value("service_id").toInteger();
    DevRoutedService* s = nullptr;
    for (auto& x : a.services)
        if (x.id == id)
            s = &x;
    if (!s)
        return std::pair{QStringLiteral("این سرویس پیدا نشد."), QStringLiteral("not_found")};
    DevRoutedService next = *s;
    if (c.contains("enabled"))
        next.enabled = c.value("enabled").toBool();
    if (c.value("clear_node").toBool())
        next.proxyNode.reset();
    else if (c.contains("proxy_node_id"))
        next.proxyNode = c.value("proxy_node_id").toInteger();
    if (s->premium && a.maxControllable && *a.maxControllable <= 0)
        return std::pair{
            QStringLiteral("این سرویس فقط با اشتراک فعال کار می‌کند."),
            QStringLiteral("premium_locked")};
    if (next.proxyNode != s->proxyNode && next.proxyNode && !a.mayChooseNode)
        return std::pair{QStringLiteral("انتخاب مسیر خروج در پلن فعلی شما نیست."),
                         QStringLiteral("node_locked")};
    if (s->isDefault() && !next.isDefault() && a.maxControllable && controlledCount(a) >= *a.maxControllable)
        return std::pair{
            QStringLiteral(
                "سقف سرویس‌های قابل تنظیم پلن شما پر شده است."),
            QStringLiteral("allowance_spent")};
    *s = next;
    return std::nullopt;
}

QJsonObject filtersJson(const DevAccountDns& a) {
    const struct {
        const char *category, *label, *description, *icon;
        bool available;
        int domains;
    } rows[] = {
        {"adult", "محتوای بزرگسالان", "سایت‌های نامناسب برای کودکان", "shield",
         true, 1240},
        {"gambling", "قمار", "سایت‌های شرط‌بندی", "coins", true, 310},
        {"malware", "بدافزار و فیشینگ", "دامنه‌های شناخته‌شدهٔ خطرناک", "global",
         false, 0},
        {"social", "شبکه‌های اجتماعی", "برای ساعت‌های درس و کار",
         "social", true, 0},
    };
    QJsonArray filters;
    for (const auto& r : rows)
        filters.push_back(QJsonObject{{"category", r.category},
                                      {"label", QString::fromUtf8(r.label)},
                                      {"description", QString::fromUtf8(r.description)},
                                      {"icon", r.icon},
                                      {"enabled", a.filters.contains(QString::fromLatin1(r.category))},
                                      {"available", r.available},
                                      {"domain_count", r.domains}});
    return {{"allowed", a.filtersAllowed},
            {"plan_name", a.planName},
            {"filters", filters},
            {"safe_search", a.safeSearch},
            {"safe_search_label", "جست‌وجوی ایمن"},
            {"safe_search_description",
             "نتیجه‌های نامناسب در موتورهای جست‌وجو پنهان "
             "می‌شوند."},
            {"safe_search_caveat", "در حالت ناشناس مرورگر هم برقرار است، ولی VPN آن را دور "
                                   "می‌زند."},
            {"safe_search_providers", QJsonArray{"Google", "Bing", "DuckDuckGo", "YouTube"}}};
}

QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void registerProfile(DevService& s) {
    s.server().route("/api/user/dns/services", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        return DevService::json(profileJson(s.feature<DevAccounts>().of(user->id)));
    });
    s.server().route("/api/user/dns/services", Method::Put, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        const auto body = DevService::jsonBody(r);
        if (!body || !body->value("changes").isArray())
            return DevService::error(Status::UnprocessableEntity, QStringLiteral("درخواست نامعتبر است."),
                                     QStringLiteral("validation_error"));
        a.writeLog.push_back(QStringLiteral("services:") + compact(*body));
        if (takeFailure(a))
            return DevService::error(Status::ServiceUnavailable, QStringLiteral("ذخیرهٔ تغییر انجام نشد."),
                                     QStringLiteral("write_failed"));
        const QList<DevRoutedService> before = a.services;
        for (const auto& c : body->value("changes").toArray())
            if (const auto refused = applyChange(a, c.toObject())) {
                a.services = before;
                return DevService::error(Status::Forbidden, refused->first, refused->second);
            }
        return DevService::json(profileJson(a));
    });
    s.server().route("/api/user/dns/filters", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        return DevService::json(filtersJson(s.feature<DevAccounts>().of(user->id)));
    });
    s.server().route("/api/user/dns/filters", Method::Put, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        const auto body = DevService::jsonBody(r).value_or(QJsonObject{});
        a.writeLog.push_back(QStringLiteral("filters:") + compact(body));
        if (takeFailure(a))
            return DevService::error(Status::ServiceUnavailable, QStringLiteral("ذخیرهٔ تغییر انجام نشد."),
                                     QStringLiteral("write_failed"));
        if (body.contains("categories")) {
            QSet<QString> next;
            for (const auto& c : body.value("categories").toArray())
                next.insert(c.toString());
            if (!a.filtersAllowed && !(next - a.filters).isEmpty())
                return DevService::error(Status::Forbidden, QStringLiteral("فیلتر محتوا در پلن شما نیست."),
                                         QStringLiteral("plan_locked"));
            a.filters = next;
        }
        if (body.contains("safe_search")) {
            const bool on = body.value("safe_search").toBool();
            if (on && !a.filtersAllowed)
                return DevService::error(
                    Status::Forbidden,
                    QStringLiteral("جست‌وجوی ایمن در پلن شما نیست."),
                    QStringLiteral("plan_locked"));
            a.safeSearch = on;
        }
        return DevService::json(filtersJson(a));
    });
}

const DevEndpoints profile{"dns profile", registerProfile};

} // namespace

} // namespace quelbor::dev
