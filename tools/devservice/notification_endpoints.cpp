// In-app notifications of each user, newest first. The demo user starts with
// two (one unread). POST /dev/notifications {"phone", "title", "body", "type"}
// adds one, for tests and by hand.
#include "tools/devservice/dev_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrlQuery>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

// Keeps each user's notifications in memory and serves them over HTTP: listing, counting unread
// ones, marking them read and, for tests, adding more. The handlers reach the shared
// NotificationBook through book(), which fills in the demo user's first entries before handing it
// out. New entries go to the front of a user's list, and the handlers rely on that order instead
// of sorting. The user routes work on the signed-in user's own list, while the test route finds
// its user by phone.
struct DevNotification {
    qint64 id = 0;
    QString title;
    QString body;
    QString type;
    bool read = false;
    QDateTime createdAt;

    QJsonObject toJson() const {
        return {{"id", id},     {"title", title}, {"body", body},
                {"type", type}, {"read", read},   {"created_at", createdAt.toString(Qt::ISODate)}};
    }
};

// Ids come from one counter shared by all users, so an id is unique across the whole book. Order
// in a list is order of adding: add() puts the new entry in front whatever its createdAt says, so
// older entries must be added first.
struct NotificationBook {
    qint64 nextId = 1;
    std::map<qint64, std::vector<DevNotification>> byUser; // newest first

    void add(qint64 user, DevNotification n) {
        n.id = nextId++;
        // A caller's own time is kept, which lets the demo entries lie in the past; an unset time
        // becomes the current one.
        if (!n.createdAt.isValid())
            n.createdAt = QDateTime::currentDateTimeUtc();
        auto& list = byUser[user];
        list.insert(list.begin(), std::move(n));
    }
};

NotificationBook& book(DevService& s) {
    auto& b = s.feature<NotificationBook>();
    // The first add() moves nextId past 1, so the demo entries are made once. While there is no
    // demo user the counter stays at 1 and the next call tries again.
    if (b.nextId == 1) {
        // The demo user's first news.
        if (DevUser* demo = s.state().userByPhone(QString::fromLatin1(DevService::demoPhone))) {
            const auto now = QDateTime::currentDateTimeUtc();
            // The older entry goes in first: the welcome gets id 1, then the referral gets id 2
            // and lands in front of it. The values follow the field order of DevNotification, and
            // add() replaces the leading 0.
            b.add(demo->id, {0, QStringLiteral("خوش آمدید"), QStringLiteral("حساب شما آماده است."),
                             QStringLiteral("security"), true, now.addDays(-3)});
            // The referral answer has one invited friend rewarded; the account has no paid plan.
            b.add(demo->id,
                  {0, QStringLiteral("پاداش دعوت"),
                   QStringLiteral("دوستی که دعوت کرده بودید اولین خریدش را انجام داد؛ پاداش شما ثبت شد."),
                   QStringLiteral("referral"), false, now.addSecs(-3 * 3600)});
        }
    }
    return b;
}

void registerNotifications(DevService& s) {
    s.server().route("/api/user/notifications", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        // A missing or unreadable per_page converts to 0 and is raised to 1; 500 is lowered to
        // 100.
        const int perPage = std::clamp(QUrlQuery(r.url()).queryItemValue("per_page").toInt(), 1, 100);
        QJsonArray items;
        for (const auto& n : book(s).byUser[user->id]) {
            if (items.size() >= perPage)
                break;
            items.append(n.toJson());
        }
        return DevService::json(QJsonObject{{"items", items}});
    });

    s.server().route("/api/user/notifications/read-all", Method::Post, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        for (auto& n : book(s).byUser[user->id])
            n.read = true;
        return DevService::json(QJsonObject{{"ok", true}});
    });

    s.server().route("/api/user/notifications/unread-count", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const auto& list = book(s).byUser[user->id];
        const auto unread = std::count_if(list.begin(), list.end(), [](const auto& n) { return !n.read; });
        QJsonObject answer{{"unread", qint64(unread)}};
        // The list is newest first, so the first unread entry is the newest unread one, even if
        // newer read ones precede it. With the demo entries untouched, the answer has unread 1 and
        // latest id 2. When all are read, "latest" is left out.
        const auto latest = std::find_if(list.begin(), list.end(), [](const auto& n) { return !n.read; });
        if (latest != list.end())
            answer.insert("latest",
                          QJsonObject{{"id", latest->id}, {"title", latest->title}, {"body", latest->body}});
        return DevService::json(answer);
    });

    s.server().route("/api/user/notifications/<arg>/read", Method::Post,
                     [&s](qint64 id, const QHttpServerRequest& r) {
                         DevUser* user = s.signedInUser(r);
                         if (!user)
                             return DevService::unauthorized();
                         // The search stays within the caller's own list, so another user's id is
                         // answered 404 like an unknown one. Marking an entry that is already read
                         // succeeds again.
                         for (auto& n : book(s).byUser[user->id])
                             if (n.id == id) {
                                 n.read = true;
                                 return DevService::json(QJsonObject{{"ok", true}});
                             }
                         return DevService::error(Status::NotFound, QStringLiteral("اعلان پیدا نشد."));
                     });

    s.server().route("/dev/notifications", Method::Post, [&s](const QHttpServerRequest& r) {
        const auto body = DevService::jsonBody(r);
        DevUser* user = body ? s.state().userByPhone(body->value("phone").toString()) : nullptr;
        if (!user)
            return DevService::error(Status::NotFound, QStringLiteral("no user with that phone"));
        DevNotification n;
        n.title = body->value("title").toString();
        n.body = body->value("body").toString();
        n.type = body->value("type").toString();
        book(s).add(user->id, n);
        // add() took nextId and then raised it, so the new entry's id is one less than the
        // counter. The first entry added after the two demo ones has id 3.
        return DevService::json(QJsonObject{{"id", book(s).nextId - 1}});
    });
}

const DevEndpoints notifications{"notifications", registerNotifications};

} // namespace

} // namespace quelbor::dev
