// Console and TV setup (public) and the live console check: whether queries
// from the account's registered home addresses reach this service. This
// service has no plain DNS port, so the check counts what its DoH resolver saw
// from those addresses in the last five minutes.
#include "tools/devservice/account_dns_state.h"
#include "tools/devservice/doh_log.h"

#include <QJsonArray>

namespace quelbor::dev {

namespace {

using Method = QHttpServerRequest::Method;

constexpr int windowSeconds = 300;

QJsonObject setupJson() {
    const auto steps = [](std::initializer_list<const char*> l) {
        QJsonArray a;
        for (const char* s : l)
            a.push_back(QString::fromUtf8(s));
        return a;
    };
    return {
        {"primary_dns", "198.51.100.53"},
        {"secondary_dns", "198.51.100.54"},
        {"devices",
         QJsonArray{
             QJsonObject{{"id", "ps5"},
                         {"name", "PlayStation 5"},
                         {"steps", steps({"Settings", "Network", "Settings › Set Up Internet Connection",
                                          "Advanced Settings › DNS Settings: Manual"})},
                         {"accepts_secondary", true}},
             QJsonObject{{"id", "xbox"},
                         {"name", "Xbox Series"},
                         {"steps", steps({"Settings › General › Network settings", "Advanced settings",
                                          "DNS settings › Manual"})}},
             QJsonObject{
                 {"id", "tv"},
                 {"name", "تلویزیون هوشمند"},
                 {"steps",
                  steps({"تنظیمات › شبکه", "وضعیت شبکه › تنظیمات IP", "تنظیمات DNS را روی دستی بگذارید"})},
                 {"accepts_secondary", false},
                 {"note",
                  "بعضی مدل‌ها بعد از ذخیره باید یک بار خاموش و روشن "
                  "شوند."}}}},
        {"general_notes",
         steps(
             {"بعد از تغییر DNS دستگاه را یک بار خاموش و روشن کنید.",
              "اگر مودم DNS را بازنویسی می‌کند، آدرس‌ها را روی خود "
              "مودم "
              "بگذارید."})},
        {"cgnat", QJsonObject{{"title", "اینترنت شما پشت NAT اپراتور است"},
                              {"message", "این نوع اتصال آدرس عمومی ثابتی ندارد و کنسول از روی IP شناخته "
                                          "نمی‌شود."}}}};
}

void registerConsoles(DevService& s) {
    s.server().route("/api/public/console-setup", Method::Get,
                     [](const QHttpServerRequest&) { return DevService::json(setupJson()); });

    s.server().route("/api/user/dns/console-check", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const DevAccountDns& a = s.feature<DevAccounts>().of(user->id);
        QStringList watching;
        for (const auto& ip : a.ips)
            if (ip.active)
                watching.push_back(ip.ip);
        const QString current = currentIpOf(a, r);
        if (watching.isEmpty())
            return DevService::json(QJsonObject{{"state", "unregistered"},
                                                {"title", "آدرس خانه ثبت نشده"},
                                                {"message", "اول آدرس این اینترنت را ثبت کنید."},
                                                {"action", "register"},
                                                {"window_seconds", windowSeconds},
                                                {"watching", QJsonArray{}},
                                                {"current_ip", current}});
        const QDateTime now = QDateTime::currentDateTimeUtc();
        int queries = 0;
        std::optional<qint64> lastSeen;
        QJsonArray evidence;
        const auto& seen = s.feature<DohLog>().seen;
        for (auto it = seen.crbegin(); it != seen.crend(); ++it) {
            const qint64 age = it->at.secsTo(now);
            if (age > windowSeconds)
                break;
            if (!watching.contains(it->fromIp))
                continue;
            ++queries;
            if (!lastSeen)
                lastSeen = age;
            if (evidence.size() < 5)
                evidence.push_back(QJsonObject{{"domain", it->name},
                                               {"group", "general"},
                                               {"group_label", it->inZone ? "سرویس کلبور" : "عمومی"},
                                               {"response_type", it->inZone ? "proxied" : "forwarded"},
                                               {"response_label", it->inZone ? "از مسیر کلبور" : "مستقیم"},
                                               {"console", it->name.contains("games")},
                                               {"kind", "query"},
                                               {"age_seconds", age}});
        }
        const bool elsewhere = !watching.contains(current);
        const QString state = queries == 0 ? QStringLiteral("silent") : QStringLiteral("serving");
        return DevService::json(QJsonObject{
            {"state", state},
            {"title",
             queries == 0 ? "هنوز درخواستی نرسیده" : "درخواست‌ها به کلبور می‌رسند"},
            {"message",
             queries == 0
                 ? "آدرس‌ها را روی دستگاه وارد کنید و یک بازی یا "
                   "برنامه "
                   "را "
                   "باز "
                   "کنید."
                 : "دستگاه‌های این خانه از مسیر کلبور سرویس "
                   "می‌گیرند."},
            {"next_step", queries == 0 ? QJsonValue("بعد از ذخیرهٔ DNS، دستگاه را یک بار خاموش و روشن کنید.")
                                       : QJsonValue(QJsonValue::Null)},
            {"action", queries == 0 ? "none" : "services"},
            {"note", QJsonValue::Null},
            {"window_seconds", windowSeconds},
            {"watching", QJsonArray::fromStringList(watching)},
            {"current_ip", current},
            {"browsing_elsewhere", elsewhere},
            {"queries", queries},
            {"last_seen_seconds", lastSeen ? QJsonValue(*lastSeen) : QJsonValue(QJsonValue::Null)},
            {"last_served_seconds", lastSeen ? QJsonValue(*lastSeen) : QJsonValue(QJsonValue::Null)},
            {"served", queries},
            {"console_seen", false},
            {"evidence", evidence}});
    });
}

const DevEndpoints consoles{"consoles", registerConsoles};

} // namespace

} // namespace quelbor::dev
