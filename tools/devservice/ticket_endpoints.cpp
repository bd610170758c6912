// Support tickets of each user. Opening a ticket or answering in one brings a
// staff answer a little later (1.5 s), which marks the ticket answered and
// unread. Forms arrive as multipart/form-data.
#include "tools/devservice/dev_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>
#include <QUrlQuery>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

constexpr int staffDelayMs = 1500;

struct DevTicketMessage {
    qint64 id = 0;
    QString body;
    bool fromUser = true;
    QString senderName;
    QDateTime createdAt;

    QJsonObject toJson() const {
        return {{"id", id},
                {"body", body},
                {"sender_type", fromUser ? "user" : "staff"},
                {"sender_name", senderName},
                {"created_at", createdAt.toString(Qt::ISODate)},
                {"attachments", QJsonArray{}}};
    }
};

struct DevTicket {
    qint64 id = 0;
    qint64 user = 0;
    QString subject;
    QString department;
    QString status = "open";
    bool unread = false;
    std::vector<DevTicketMessage> messages;

    QJsonObject toJson() const {
        return {{"id", id},
                {"subject", subject},
                {"status", status},
                {"department", department},
                {"priority", "normal"},
                {"unread", unread},
                {"created_at", messages.front().createdAt.toString(Qt::ISODate)},
                {"last_message_at", messages.back().createdAt.toString(Qt::ISODate)}};
    }
};

struct TicketDesk {
    qint64 nextTicket = 100;
    qint64 nextMessage = 1;
    std::map<qint64, DevTicket> tickets;

    DevTicket* find(qint64 user, qint64 id) {
        auto it = tickets.find(id);
        return it != tickets.end() && it->second.user == user ? &it->second : nullptr;
    }
    void add(DevTicket& t, QString body, bool fromUser, QString sender) {
        t.messages.push_back(
            {nextMessage++, std::move(body), fromUser, std::move(sender), QDateTime::currentDateTimeUtc()});
    }
};

// The text fields of a multipart/form-data body.
QHash<QString, QString> formFields(const QHttpServerRequest& r) {
    QHash<QString, QString> out;
    const QByteArray type = r.value("Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return out;
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray body = r.body();
    const QByteArray marker = "--" + boundary;
    qsizetype pos = body.indexOf(marker);
    while (pos >= 0) {
        const qsizetype start = pos + marker.size();
        const qsizetype next = body.indexOf(marker, start);
        if (next < 0)
            break;
        const QByteArray part = body.mid(start, next - start);
        const qsizetype split = part.indexOf("\r\n\r\n");
        if (split >= 0) {
            const QByteArray head = part.left(split);
            const qsizetype n = head.indexOf("name=\"");
            if (n >= 0) {
                const qsizetype end = head.indexOf('"', n + 6);
                QByteArray value = part.mid(split + 4);
                if (value.endsWith("\r\n"))
                    value.chop(2);
                out.insert(QString::fromUtf8(head.mid(n + 6, end - n - 6)), QString::fromUtf8(value));
            }
        }
        pos = next;
    }
    return out;
}

void staffAnswers(DevService& s, qint64 ticket) {
    QTimer::singleShot(staffDelayMs, &s.server(), [&s, ticket] {
        auto& desk = s.feature<TicketDesk>();
        auto it = desk.tickets.find(ticket);
        if (it == desk.tickets.end() || it->second.status == "closed")
            return;
        desk.add(
            it->second,
            QStringLiteral("سلام، پیام شما رسید. لطفاً یک بار اتصال را خاموش و روشن کنید و نتیجه را بگویید."),
            false, QStringLiteral("نگار از پشتیبانی"));
        it->second.status = "answered";
        it->second.unread = true;
    });
}

QHttpServerResponse threadOf(DevTicket& t) {
    QJsonArray messages;
    for (const auto& m : t.messages)
        messages.append(m.toJson());
    return DevService::json(QJsonObject{{"ticket", t.toJson()}, {"messages", messages}});
}

void registerTickets(DevService& s) {
    s.server().route("/api/user/tickets", Method::Get, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const int perPage = std::clamp(QUrlQuery(r.url()).queryItemValue("per_page").toInt(), 1, 100);
        QJsonArray items;
        qint64 open = 0;
        const auto& all = s.feature<TicketDesk>().tickets;
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->second.user != user->id)
                continue;
            open += it->second.status != "closed";
            if (items.size() < perPage)
                items.append(it->second.toJson());
        }
        return DevService::json(QJsonObject{
            {"items", items},
            {"support", QJsonObject{{"may_open_ticket", true}, {"sla_hours", 24}, {"open_threads", open}}}});
    });

    s.server().route("/api/user/tickets", Method::Post, [&s](const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        const auto form = formFields(r);
        const QString subject = form.value("subject").trimmed(), body = form.value("body").trimmed();
        if (subject.size() < 3 || body.size() < 5)
            return DevService::error(Status::UnprocessableEntity,
                                     QStringLiteral("موضوع و شرح تیکت را کامل بنویسید."), "validation_error");
        auto& desk = s.feature<TicketDesk>();
        DevTicket t;
        t.id = desk.nextTicket++;
        t.user = user->id;
        t.subject = subject;
        t.department = form.value("department", "general");
        desk.add(t, body, true, user->firstName);
        const qint64 id = t.id;
        desk.tickets.emplace(id, std::move(t));
        staffAnswers(s, id);
        return DevService::json(QJsonObject{{"ticket_id", id}}, Status::Created);
    });

    s.server().route("/api/user/tickets/<arg>", Method::Get, [&s](qint64 id, const QHttpServerRequest& r) {
        DevUser* user = s.signedInUser(r);
        if (!user)
            return DevService::unauthorized();
        DevTicket* t = s.feature<TicketDesk>().find(user->id, id);
        if (!t)
            return DevService::error(Status::NotFound, QStringLiteral("تیکت پیدا نشد."));
        t->unread = false;
        return threadOf(*t);
    });

    s.server().route(
        "/api/user/tickets/<arg>/reply", Method::Post, [&s](qint64 id, const QHttpServerRequest& r) {
            DevUser* user = s.signedInUser(r);
            if (!user)
                return DevService::unauthorized();
            auto& desk = s.feature<TicketDesk>();
            DevTicket* t = desk.find(user->id, id);
            if (!t)
                return DevService::error(Status::NotFound, QStringLiteral("تیکت پیدا نشد."));
            if (t->status == "closed")
                return DevService::error(Status::Conflict, QStringLiteral("این تیکت بسته شده است."),
                                         "ticket_closed");
            const QString body = formFields(r).value("body").trimmed();
            if (body.isEmpty())
                return DevService::error(Status::UnprocessableEntity, QStringLiteral("متن پاسخ خالی است."),
                                         "validation_error");
            desk.add(*t, body, true, user->firstName);
            t->status = "open";
            staffAnswers(s, id);
            return DevService::json(QJsonObject{{"ok", true}});
        });

    s.server().route("/api/user/tickets/<arg>/close", Method::Post,
                     [&s](qint64 id, const QHttpServerRequest& r) {
                         DevUser* user = s.signedInUser(r);
                         if (!user)
                             return DevService::unauthorized();
                         DevTicket* t = s.feature<TicketDesk>().find(user->id, id);
                         if (!t)
                             return DevService::error(Status::NotFound, QStringLiteral("تیکت پیدا نشد."));
                         t->status = "closed";
                         return DevService::json(QJsonObject{{"ok", true}});
                     });
}

const DevEndpoints tickets{"tickets", registerTickets};

} // namespace

} // namespace quelbor::dev
