#include "app/features/tickets/ticket_records.h"

#include "app/net/digits.h"
#include "app/net/json_answer_fields.h"

#include <QVariantList>

namespace quelbor {

TicketSummary TicketSummary::fromJson(const QJsonObject& json) {
    TicketSummary t;
    t.id = json::number(json.value("id"));
    t.subject = json::text(json.value("subject"));
    t.status = json::text(json.value("status"), t.status);
    t.department = json::text(json.value("department"), t.department);
    t.unread = json::flag(json.value("unread"));
    t.lastMessageAt = json::time(json.value("last_message_at"));
    json::expectText(json.value("priority"));
    return t;
}

TicketAttachment TicketAttachment::fromJson(const QJsonObject& json) {
    json::expectNumber(json.value("id"));
    json::expectText(json.value("mime_type"));
    json::expectNumber(json.value("file_size"));
    return {json::text(json.value("file_name"))};
}

TicketMessage TicketMessage::fromJson(const QJsonObject& json) {
    TicketMessage m;
    m.id = json::number(json.value("id"));
    m.body = json::text(json.value("body"));
    m.fromSupport = json.value("sender_type").toString() != QLatin1String("user");
    m.senderName = json::text(json.value("sender_name"));
    m.createdAt = json::time(json.value("created_at"));
    m.attachments = json::objects(json.value("attachments"), TicketAttachment::fromJson);
    return m;
}

TicketThread TicketThread::fromJson(const QJsonObject& json) {
    const QJsonValue nested = json.value("ticket");
    return {TicketSummary::fromJson(nested.isObject() ? nested.toObject() : json),
            json::objects(json.value("messages"), TicketMessage::fromJson)};
}

TicketSupport TicketSupport::fromJson(const QJsonObject& json) {
    TicketSupport s;
    s.mayOpenTicket = json::flag(json.value("may_open_ticket"));
    s.slaHours = json::optionalNumber(json.value("sla_hours"));
    s.message = json::text(json.value("message"));
    s.openThreads = json::number(json.value("open_threads"));
    return s;
}

TicketInbox TicketInbox::fromJson(const QJsonObject& json) {
    TicketInbox inbox;
    inbox.items = json::objects(json.value("items"), TicketSummary::fromJson);
    const QJsonValue support = json.value("support");
    if (support.isObject())
        inbox.support = TicketSupport::fromJson(support.toObject());
    return inbox;
}

namespace tickets {

QString statusLabel(const QString& status) {
    if (status == "open")
        return QStringLiteral("باز");
    if (status == "answered")
        return QStringLiteral("پاسخ داده شد");
    if (status == "pending")
        return QStringLiteral("در انتظار شما");
    if (status == "closed")
        return QStringLiteral("بسته");
    return status;
}

QString departmentLabel(const QString& key) {
    if (key == "general")
        return QStringLiteral("عمومی");
    if (key == "technical")
        return QStringLiteral("فنی");
    if (key == "billing")
        return QStringLiteral("مالی و اشتراک");
    if (key == "report")
        return QStringLiteral("گزارش مشکل");
    return key;
}

QStringList departments() {
    return {"general", "technical", "billing", "report"};
}

QString statusTone(const QString& status) {
    if (status == "closed")
        return QStringLiteral("muted");
    if (status == "answered")
        return QStringLiteral("success");
    if (status == "pending")
        return QStringLiteral("warning");
    return QStringLiteral("info");
}

QString ago(const QDateTime& time, const QDateTime& now) {
    const qint64 seconds = time.toLocalTime().secsTo(now.toLocalTime());
    // A clock ahead of ours (or a skewed service) is no negative age.
    if (seconds < 0)
        return QStringLiteral("همین حالا");
    const qint64 minutes = seconds / 60, hours = seconds / 3600, days = seconds / 86400;
    auto fa = [](qint64 n, const QString& unit) { return toPersianDigits(QString::number(n)) + unit; };
    if (hours < 1)
        return fa(minutes, QStringLiteral(" دقیقه پیش"));
    if (days >= 1)
        return fa(days, QStringLiteral(" روز پیش"));
    return fa(hours, QStringLiteral(" ساعت پیش"));
}

QString clock(const QDateTime& time) {
    return toPersianDigits(time.toLocalTime().toString(QStringLiteral("HH:mm")));
}

QVariantMap toView(const TicketSummary& t, const QDateTime& now) {
    return {{"id", t.id},
            {"subject", t.subject},
            {"status", t.status},
            {"statusLabel", statusLabel(t.status)},
            {"statusTone", statusTone(t.status)},
            {"department", departmentLabel(t.department)},
            {"unread", t.unread},
            {"closed", t.isClosed()},
            // The thread header knows two colours only.
            {"headerTone", t.isClosed() ? QStringLiteral("muted") : QStringLiteral("info")},
            {"number", toPersianDigits(QString::number(t.id))},
            {"ago", t.lastMessageAt ? ago(*t.lastMessageAt, now) : QString()}};
}

QVariantMap toView(const TicketMessage& m) {
    QVariantList files;
    for (const auto& a : m.attachments)
        files.append(a.fileName);
    QString sender = m.senderName;
    if (sender.isEmpty())
        sender = m.fromSupport ? QStringLiteral("پشتیبانی") : QStringLiteral("شما");
    return {{"id", m.id},           {"mine", !m.fromSupport},
            {"sender", sender},     {"body", m.body},
            {"attachments", files}, {"time", m.createdAt ? clock(*m.createdAt) : QString()}};
}

} // namespace tickets

} // namespace quelbor
