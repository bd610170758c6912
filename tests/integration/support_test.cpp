// Support and community against the development service (in process, plain
// HTTP), signed in as the demo user: a ticket's whole life through the screens'
// controllers, and what a sign-out drops.
#include "app/app_test_support.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/tickets/ticket_composer.h"
#include "app/features/tickets/tickets_controller.h"
#include "tools/devservice/dev_service.h"

#include "tests/support/qt_test.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

struct Rig {
    Rig() {
        EXPECT_TRUE(service.start());
        scope = test::appScope(prefs, service.baseUrl(), QJsonObject{});
        auto& flow = scope->read(signInProvider);
        test::await(flow.submitPhone(QString::fromLatin1(dev::DevService::demoPhone)));
        test::await(flow.submitPassword(QString::fromLatin1(dev::DevService::demoPassword)));
        EXPECT_TRUE(scope->read(sessionProvider).signedIn());
    }
    QCoro::Task<> signOut() { co_await scope->read(sessionProvider).forget(); }

    dev::DevService service{dev::DevService::Options{}};
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
    std::unique_ptr<ProviderScope> scope;
};

TEST(SupportTickets, OpenAnsweredRepliedClosedThroughTheControllers) {
    Rig r;
    auto tickets = r.scope->get(ticketsProvider);
    test::await(tickets->refresh());
    ASSERT_TRUE(tickets->state().value);
    EXPECT_TRUE(tickets->state().value->items.empty());
    EXPECT_TRUE(tickets->mayOpenTicket());

    // The form stays invalid until the trimmed texts are long enough.
    TicketDraft draft(tickets);
    QSignalSpy created(&draft, &TicketDraft::created);
    draft.setSubject("  اب  ");
    draft.setBody("  اتصال قطع است  ");
    EXPECT_FALSE(draft.valid());
    draft.setSubject(QStringLiteral(" قطعی "));
    draft.setDepartment("technical");
    EXPECT_TRUE(draft.valid());
    test::await(draft.submit());
    ASSERT_EQ(created.size(), 1);
    const qint64 id = created.at(0).at(0).toLongLong();
    EXPECT_GT(id, 0);
    EXPECT_TRUE(draft.subject().isEmpty());
    // The list was read again before the id came back.
    ASSERT_EQ(tickets->state().value->items.size(), 1u);
    EXPECT_EQ(tickets->state().value->items[0].id, id);
    EXPECT_EQ(tickets->state().value->items[0].subject, QStringLiteral("قطعی"));
    EXPECT_EQ(tickets->state().value->items[0].department, "technical");

    auto thread = r.scope->get(ticketThreadProvider(id));
    test::await(thread->refresh());
    ASSERT_TRUE(thread->state().value);
    ASSERT_EQ(thread->state().value->messages.size(), 1u);
    EXPECT_FALSE(thread->state().value->messages[0].fromSupport);
    EXPECT_EQ(thread->state().value->messages[0].body, QStringLiteral("اتصال قطع است"));

    // The staff answer arrives a little later.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            test::await(thread->refresh());
            return thread->state().value->messages.size() == 2;
        },
        5s));
    EXPECT_TRUE(thread->state().value->messages[1].fromSupport);
    EXPECT_EQ(thread->state().value->ticket.status, "answered");

    TicketAnswer answer(thread);
    answer.setText("   ");
    EXPECT_FALSE(answer.canSend());
    answer.setText(QStringLiteral(" درست شد، ممنون "));
    test::await(answer.send());
    EXPECT_TRUE(answer.text().isEmpty());
    ASSERT_EQ(thread->state().value->messages.size(), 3u);
    EXPECT_EQ(thread->state().value->messages[2].body, QStringLiteral("درست شد، ممنون"));

    test::await(thread->close());
    EXPECT_TRUE(thread->closed());
    // The list hears of the change and reads again.
    ASSERT_TRUE(test::spinUntil([&] { return tickets->state().value->items[0].status == "closed"; }, 3s));

    // An answer to a closed ticket is refused and keeps its text.
    QSignalSpy failed(&answer, &TicketAnswer::failed);
    answer.setText(QStringLiteral("یک سؤال دیگر"));
    test::await(answer.send());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("این تیکت بسته شده است."));
    EXPECT_EQ(answer.text(), QStringLiteral("یک سؤال دیگر"));

    // Sign-out drops the list and the thread.
    test::await(r.signOut());
    EXPECT_FALSE(tickets->state().value);
    EXPECT_FALSE(thread->state().value);
}

TEST(SupportTickets, ARefusedTicketKeepsWhatWasTyped) {
    Rig r;
    auto tickets = r.scope->get(ticketsProvider);
    TicketDraft draft(tickets);
    QSignalSpy failed(&draft, &TicketDraft::failed);
    draft.setSubject(QStringLiteral("اشتراک"));
    draft.setBody(QStringLiteral("پرداخت انجام شد ولی فعال نشد"));
    test::await(r.signOut()); // the service now refuses the form
    test::await(draft.submit());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());
    EXPECT_EQ(draft.subject(), QStringLiteral("اشتراک"));
    EXPECT_EQ(draft.body(), QStringLiteral("پرداخت انجام شد ولی فعال نشد"));
    EXPECT_FALSE(draft.busy());
}

} // namespace
} // namespace quelbor
