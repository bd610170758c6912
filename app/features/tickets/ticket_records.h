#pragma once
// The records of the ticket API, built only from the service's answers.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace quelbor {

struct TicketSummary {
    qint64 id = 0;
    QString subject;
    QString status = QStringLiteral("open");
    QString department = QStringLiteral("general");
    bool unread = false;
    std::optional<QDateTime> lastMessageAt;

    static TicketSummary fromJson(const QJsonObject& json);
    bool isClosed() const { return status == QLatin1String("closed"); }
    bool operator==(const TicketSummary&) const = default;
};

struct TicketAttachment {
    QString fileName;

    static TicketAttachment fromJson(const QJsonObject& json);
    bool operator==(const TicketAttachment&) const = default;
};

struct TicketMessage {
    qint64 id = 0;
    QString body;
    bool fromSupport = true;
    QString senderName;
    std::optional<QDateTime> createdAt;
    std::vector<TicketAttachment> attachments;

    static TicketMessage fromJson(const QJsonObject& json);
    bool operator==(const TicketMessage&) const = default;
};

struct TicketThread {
    TicketSummary ticket;
    std::vector<TicketMessage> messages;

    static TicketThread fromJson(const QJsonObject& json);
    bool operator==(const TicketThread&) const = default;
};

struct TicketSupport {
    bool mayOpenTicket = false;
    std::optional<qint64> slaHours;
    QString message;
    qint64 openThreads = 0;

    static TicketSupport fromJson(const QJsonObject& json);
    bool operator==(const TicketSupport&) const = default;
};

struct TicketInbox {
    std::vector<TicketSummary> items;
    TicketSupport support;

    static TicketInbox fromJson(const QJsonObject& json);
    bool operator==(const TicketInbox&) const = default;
};

namespace tickets {

QString statusLabel(const QString& status);
QString departmentLabel(const QString& key);
// The department keys in the composer's order.
QStringList departments();
// The status chip's colour slot in the list ("muted", "success", "warning", "info").
QString statusTone(const QString& status);
// "۵ دقیقه پیش", "۳ ساعت پیش", "۱ روز پیش"; a time ahead of now is "همین حالا".
QString ago(const QDateTime& time, const QDateTime& now);
// Hours and minutes of the local time, two digits each, in Persian digits.
QString clock(const QDateTime& time);

// What the screens show: plain maps of texts and flags.
QVariantMap toView(const TicketSummary& t, const QDateTime& now);
QVariantMap toView(const TicketMessage& m);

} // namespace tickets

} // namespace quelbor
