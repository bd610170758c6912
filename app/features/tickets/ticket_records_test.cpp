#include "app/features/tickets/ticket_records.h"

#include "app/net/api_exception.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quelbor {
namespace ticket_records_test {

QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

TEST(TicketRecords, ReadByTheServiceRules) {
    const TicketInbox inbox = TicketInbox::fromJson(parse(
        R"({"items": [{"id": 7.0, "subject": "a", "status": "escalated", "last_message_at": 5}, 3, {"id": 8}]})"));
    ASSERT_EQ(inbox.items.size(), 2u);
    EXPECT_EQ(inbox.items[0].id, 7);
    EXPECT_EQ(inbox.items[0].status, "escalated");
    EXPECT_FALSE(inbox.items[0].isClosed());
    EXPECT_FALSE(inbox.items[0].lastMessageAt);
    EXPECT_EQ(inbox.items[1].status, "open");
    EXPECT_EQ(inbox.items[1].department, "general");
    EXPECT_EQ(inbox.support, TicketSupport{}); // no "support": may not open tickets
    EXPECT_FALSE(inbox.support.mayOpenTicket);

    for (const char* bad : {R"({"items": [{"id": "7"}]})", R"({"items": [{"priority": 1}]})",
                            R"({"items": [{"subject": ["x"]}]})"})
        EXPECT_THROW(TicketInbox::fromJson(parse(bad)), ApiException) << bad;

    const auto nested = TicketThread::fromJson(parse(
        R"({"ticket": {"id": 3, "status": "closed"}, "messages": [{"id": 1}, {"id": 2, "sender_type": "user",
            "attachments": [{"file_name": "log.txt", "file_size": 10}]}]})"));
    const auto flat = TicketThread::fromJson(parse(
        R"({"id": 3, "status": "closed", "messages": [{"id": 1}, {"id": 2, "sender_type": "user",
            "attachments": [{"file_name": "log.txt", "file_size": 10}]}]})"));
    EXPECT_EQ(nested, flat);
    EXPECT_TRUE(nested.ticket.isClosed());
    EXPECT_TRUE(nested.messages[0].fromSupport);
    EXPECT_FALSE(nested.messages[1].fromSupport);
    EXPECT_EQ(nested.messages[1].attachments[0].fileName, "log.txt");
    EXPECT_THROW(TicketMessage::fromJson(parse(R"({"attachments": [{"mime_type": 3}]})")), ApiException);
}

TEST(TicketRecords, AgeOfTheLastMessage) {
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        qint64 secondsAgo;
        QString text;
    } cases[] = {
        {59 * 60, QStringLiteral("۵۹ دقیقه پیش")}, {5 * 3600, QStringLiteral("۵ ساعت پیش")},
        {25 * 3600, QStringLiteral("۱ روز پیش")},  {0, QStringLiteral("۰ دقیقه پیش")},
        {-600, QStringLiteral("همین حالا")}, // ahead of our clock: never a negative age
    };
    for (const auto& c : cases)
        EXPECT_EQ(tickets::ago(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;
}

TEST(TicketRecords, Labels) {
    EXPECT_EQ(tickets::statusLabel("pending"), QStringLiteral("در انتظار شما"));
    EXPECT_EQ(tickets::statusLabel("escalated"), "escalated");
    EXPECT_EQ(tickets::statusTone("escalated"), "info");
    EXPECT_EQ(tickets::departmentLabel("billing"), QStringLiteral("مالی و اشتراک"));
    const auto view = tickets::toView(TicketMessage{1, "x", true, {}, {}, {}});
    EXPECT_EQ(view.value("sender").toString(), QStringLiteral("پشتیبانی"));
    EXPECT_EQ(tickets::toView(TicketMessage{1, "x", false, {}, {}, {}}).value("sender").toString(),
              QStringLiteral("شما"));
}

} // namespace ticket_records_test
} // namespace quelbor
