// Support and community against the development service (in process, plain
// HTTP), signed in as the demo user: a ticket's whole life through the screens'
// controllers, and what a sign-out drops.
#include "app/features/activation/activation_card.h"
#include "app/features/assistant/assistant_controller.h"
#include "app/features/assistant/assistant_page.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/referral/referral_controller.h"
#include "app/features/social/link_policy.h"
#include "app/features/social/social_accounts.h"
#include "app/features/tickets/ticket_composer.h"
#include "app/features/tickets/ticket_thread_model.h"
#include "app/features/tickets/tickets_controller.h"
#include "app/net/api_retry.h"
#include "app/net/digits.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"
#include "tests/support/quick_items.h"
#include "tools/devservice/demo_account.h"
#include "tools/devservice/dev_service.h"

#include "tests/support/qt_test.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

struct Rig {
    Rig() {
        EXPECT_TRUE(service.start());
        scope = test::appScope(prefs, service.baseUrl(), QJsonObject{});
        scope->overrideWithValue<UrlOpener>(urlOpenerProvider, opener);
        auto& flow = scope->read(signInProvider);
        test::await(flow.submitPhone(QString::fromLatin1(dev::DevService::demoPhone)));
        test::await(flow.submitPassword(QString::fromLatin1(dev::DevService::demoPassword)));
        EXPECT_TRUE(scope->read(sessionProvider).signedIn());
    }
    QCoro::Task<> signOut() { co_await scope->read(sessionProvider).forget(); }

    dev::DevService service{dev::DevService::Options{}};
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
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

// The screens' form is the scope's: a sign-out empties it, also while a
// submission is on its way, so the next account never sees the last one's text.
TEST(SupportTickets, TheFormIsDroppedAtSignOut) {
    for (const bool submitting : {false, true}) {
        Rig r;
        auto& draft = r.scope->read(ticketDraftProvider);
        QSignalSpy created(&draft, &TicketDraft::created);
        QSignalSpy failed(&draft, &TicketDraft::failed);
        draft.setSubject(QStringLiteral("اشتراک"));
        draft.setBody(QStringLiteral("پرداخت انجام شد ولی فعال نشد"));
        draft.setDepartment("billing");
        std::optional<QCoro::Task<>> pending;
        if (submitting) {
            pending = draft.submit();
            ASSERT_TRUE(draft.busy());
        }
        test::await(r.signOut());
        if (pending)
            test::await(std::move(*pending));
        EXPECT_TRUE(draft.subject().isEmpty()) << submitting;
        EXPECT_TRUE(draft.body().isEmpty()) << submitting;
        EXPECT_EQ(draft.department(), "general") << submitting;
        EXPECT_FALSE(draft.busy()) << submitting;
        EXPECT_TRUE(created.isEmpty() && failed.isEmpty()) << "the old form's answer is not told";
    }
}

// The support page as a person uses it: the empty view's "نوشتن تیکت" opens
// the composer sheet; closing it drops what was typed; a body typed over
// several lines (Enter adds a line) reaches the service with its line breaks.
TEST(SupportTickets, TheComposerSheetTakesSeveralLinesAndClosingDropsTheForm) {
    Rig r;
    QQmlEngine engine;
    attachScope(engine, *r.scope);
    kit::installKit(engine);
    QuelborApp::registerQmlTypes();
    QQuickWindow window;
    kit::mirrorWindow(engine, window);
    window.resize(480, 860);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quelbor.Kit\nimport Quelbor.App\n"
                      "QSnackHost { LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n"
                      "TicketsScreen { anchors.fill: parent } }\n",
                      QUrl("qrc:/test/tickets.qml"));
    std::unique_ptr<QObject> page(component.create());
    auto* root = qobject_cast<QQuickItem*>(page.get());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    root->setParentItem(window.contentItem());
    root->setSize(window.size());

    const std::function<QQuickItem*(QQuickItem*, const QString&)> find = [&](QQuickItem* in,
                                                                             const QString& name) {
        for (QQuickItem* child : in->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == name)
                return child;
            if (QQuickItem* hit = find(child, name))
                return hit;
        }
        return static_cast<QQuickItem*>(nullptr);
    };
    const auto shown = [&](const char* name) {
        QQuickItem* hit = nullptr;
        test::spinUntil(
            [&] { return (hit = find(window.contentItem(), QString::fromLatin1(name))) != nullptr; }, 8s);
        return hit;
    };
    const auto click = [&](const char* name) {
        QQuickItem* item = shown(name);
        EXPECT_TRUE(item) << "not shown: " << name;
        if (!item)
            return;
        test::spinFor(400ms); // entrances and the sheet settle
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        test::spinFor(100ms);
    };
    const auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&window, *c);
    };
    const auto sheetOpen = [&] { return find(window.contentItem(), "composeSend") != nullptr; };
    auto& draft = r.scope->read(ticketDraftProvider);

    // Typed, then closed with Esc: the form is gone, and opens empty again.
    click("writeTicketButton");
    ASSERT_TRUE(test::spinUntil(sheetOpen));
    click("composeSubjectInput");
    type("Streaming");
    EXPECT_EQ(draft.subject(), "Streaming");
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !sheetOpen(); }));
    EXPECT_TRUE(draft.subject().isEmpty());

    click("writeTicketButton");
    ASSERT_TRUE(test::spinUntil(sheetOpen));
    test::spinFor(300ms);
    QQuickItem* subjectInput = shown("composeSubjectInput");
    ASSERT_TRUE(subjectInput);
    EXPECT_TRUE(subjectInput->property("text").toString().isEmpty());
    click("composeSubjectInput");
    type("Player stalls");
    click("composeDepartment");
    click("composeDepartment-technical");
    EXPECT_EQ(draft.department(), "technical");
    click("composeBody");
    type("It starts,");
    QTest::keyClick(&window, Qt::Key_Return);
    type("then it stops.");
    EXPECT_EQ(draft.body(), "It starts,\nthen it stops.");
    ASSERT_TRUE(sheetOpen()) << "Enter in the body sends nothing";

    click("composeSend");
    ASSERT_TRUE(test::spinUntil([&] { return !sheetOpen(); }));
    auto tickets = r.scope->get(ticketsProvider);
    ASSERT_TRUE(
        test::spinUntil([&] { return tickets->state().value && tickets->state().value->items.size() == 1; }));
    const qint64 id = tickets->state().value->items[0].id;
    EXPECT_EQ(tickets->state().value->items[0].department, "technical");
    auto thread = r.scope->get(ticketThreadProvider(id));
    test::await(thread->refresh());
    ASSERT_TRUE(thread->state().value);
    EXPECT_EQ(thread->state().value->messages.at(0).body, "It starts,\nthen it stops.");
    page.reset();
}

TEST(SupportTickets, TheConversationPageFollowsNewMessagesAnswersAndCloses) {
    Rig r;
    auto tickets = r.scope->get(ticketsProvider);
    const qint64 id = test::await(tickets->create(QStringLiteral("سرویس پخش باز نمی‌شود"),
                                                  "technical", QStringLiteral("قطعی پخش")));
    ASSERT_GT(id, 0);

    TicketThreadModel page;
    page.setTicketId(id);
    page.attach(*r.scope);
    ASSERT_TRUE(page.thread());
    ASSERT_TRUE(test::spinUntil([&] { return page.thread()->hasThread(); }, 3s));
    EXPECT_EQ(page.thread()->title(), QStringLiteral("تیکت #") + toPersianDigits(QString::number(id)));
    EXPECT_FALSE(page.thread()->closed());
    // The first load follows the list to its end; the same count again does not.
    EXPECT_TRUE(page.takeNewMessages(int(page.thread()->state().value->messages.size())));
    EXPECT_FALSE(page.takeNewMessages(1));
    const QVariantMap first = page.thread()->value().data().toMap().value("messages").toList()[0].toMap();
    EXPECT_TRUE(first.value("mine").toBool());
    EXPECT_FALSE(first.value("sender").toString().isEmpty());
    EXPECT_TRUE(page.firstShow(first.value("id").toLongLong()));
    EXPECT_FALSE(page.firstShow(first.value("id").toLongLong())); // it enters only once

    // The staff answer arrives with a refresh and is new to the page.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            test::await(page.thread()->refresh());
            return page.thread()->state().value->messages.size() == 2;
        },
        5s));
    EXPECT_TRUE(page.takeNewMessages(2));
    const QVariantMap staff = page.thread()->value().data().toMap().value("messages").toList()[1].toMap();
    EXPECT_FALSE(staff.value("mine").toBool());
    EXPECT_FALSE(staff.value("time").toString().isEmpty());

    page.answer()->setText(QStringLiteral("  ممنون، درست شد  "));
    ASSERT_TRUE(page.answer()->canSend());
    test::await(page.answer()->send());
    EXPECT_TRUE(page.answer()->text().isEmpty());
    EXPECT_TRUE(page.takeNewMessages(int(page.thread()->state().value->messages.size())));

    page.closeTicket();
    ASSERT_TRUE(test::spinUntil([&] { return page.thread()->closed(); }, 3s));
    EXPECT_EQ(page.thread()->value().data().toMap().value("ticket").toMap().value("headerTone"), "muted");

    // A thread the service does not know: the error with a retry, and a refused close.
    TicketThreadModel missing;
    missing.setTicketId(987654);
    missing.attach(*r.scope);
    ASSERT_TRUE(test::spinUntil([&] { return missing.thread()->value().hasError(); }, 3s));
    EXPECT_FALSE(missing.thread()->hasThread());
    QSignalSpy failed(&missing, &TicketThreadModel::failed);
    missing.closeTicket();
    ASSERT_TRUE(failed.wait(3000));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("تیکت پیدا نشد."));
}

TEST(Assistant, TheConversationLivesAsLongAsItsPage) {
    Rig r;
    {
        AssistantPage page;
        page.attach(*r.scope);
        ASSERT_TRUE(page.chat());
        EXPECT_FALSE(page.canSend("   "));
        EXPECT_TRUE(page.canSend(QStringLiteral("سلام")));
        EXPECT_EQ(page.clip(QString(600, QChar('a'))).size(), AssistantPage::inputLimit());
        test::await(page.chat()->ask(QStringLiteral("چطور وصل بشم؟")));
        EXPECT_EQ(page.chat()->state().turns.size(), 2u);
        // Links through the page go through the link checks.
        EXPECT_EQ(page.chat()->openAction(1, 1), "/account/devices");
        EXPECT_EQ(page.chat()->openAction(1, 7), "");
    }
    AssistantPage again;
    again.attach(*r.scope);
    EXPECT_TRUE(again.chat()->state().turns.empty());
    EXPECT_TRUE(again.chat()->session().isEmpty());
}

// A question sent while the answer is awaited is not taken, so the field keeps
// it; once the answer is there it goes, clipped to the field's limit.
TEST(Assistant, AQuestionWaitsInTheFieldWhileAnAnswerIsAwaited) {
    Rig r;
    AssistantPage page;
    page.attach(*r.scope);
    ASSERT_TRUE(page.send(QStringLiteral("چطور وصل بشم؟")));
    ASSERT_TRUE(page.chat()->busy());
    EXPECT_FALSE(page.send(QStringLiteral("پلن‌ها و قیمت‌ها")));
    EXPECT_FALSE(page.send("   "));
    ASSERT_TRUE(test::spinUntil([&] { return !page.chat()->busy(); }, 3s));
    EXPECT_EQ(page.chat()->state().turns.size(), 2u) << "the second question was not dropped into the chat";
    ASSERT_TRUE(page.send(QString(600, QChar(u'س'))));
    EXPECT_EQ(page.chat()->state().turns[2].text.size(), AssistantPage::inputLimit());
}

TEST(Assistant, AnswersWithCheckedLinks) {
    Rig r;
    auto sub = r.scope->watch(assistantProvider, [] {});
    auto& a = r.scope->read(assistantProvider);
    test::await(a.ask("   "));
    EXPECT_TRUE(a.state().turns.empty());

    test::await(a.ask(QStringLiteral(" چطور وصل بشم؟ ")));
    ASSERT_EQ(a.state().turns.size(), 2u);
    EXPECT_TRUE(a.state().turns[0].mine);
    EXPECT_EQ(a.state().turns[0].text, QStringLiteral("چطور وصل بشم؟"));
    EXPECT_EQ(a.state().turns[1].text, QStringLiteral("برای اتصال، دکمهٔ روشن را در صفحهٔ خانه بزنید."));
    EXPECT_EQ(a.state().suggestions.size(), 4); // six offered, four kept
    EXPECT_FALSE(a.state().busy);
    ASSERT_EQ(a.session().size(), 16);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(a.session()).hasMatch());

    // A site path opens in the browser; an in-app one gives its route.
    EXPECT_EQ(a.openAction(1, 0), "");
    ASSERT_EQ(r.opener->opened.size(), 1);
    EXPECT_EQ(r.opener->opened[0], QUrl("https://quelbor.ir/guide/connect"));
    EXPECT_EQ(a.openAction(1, 1), "/account/devices");

    // Malformed actions are skipped; a foreign host is not opened.
    test::await(a.ask(QStringLiteral("پلن‌ها و قیمت‌ها")));
    const auto& plans = a.state().turns.back();
    EXPECT_EQ(
        plans.text,
        QStringLiteral("فهرست پلن‌ها و قیمت‌ها در صفحهٔ اشتراک است."));
    ASSERT_EQ(plans.actions.size(), 3u);
    EXPECT_TRUE(a.state().suggestions.isEmpty());
    EXPECT_EQ(a.openAction(3, 0), "/subscription");
    EXPECT_EQ(a.openAction(3, 1), "");
    EXPECT_EQ(r.opener->opened.back(), QUrl("tg://resolve?domain=quelbor"));
    const auto opened = r.opener->opened.size();
    EXPECT_EQ(a.openAction(3, 2), "");
    EXPECT_EQ(r.opener->opened.size(), opened);

    // A refused question keeps its bubble and shows the service's message.
    test::await(a.ask(QStringLiteral("خطا")));
    EXPECT_EQ(a.state().turns.size(), 5u);
    EXPECT_EQ(a.state().error, QStringLiteral("دستیار فعلاً در دسترس نیست."));

    // Signing out forgets the conversation.
    test::await(r.signOut());
    EXPECT_TRUE(a.state().turns.empty());
    EXPECT_FALSE(a.state().error);
    EXPECT_TRUE(a.session().isEmpty());
}

TEST(Community, ReferralActivationAndSocialShowTheServiceData) {
    Rig r;
    auto& referral = r.scope->read(referralProvider);
    test::await(referral.refresh());
    ASSERT_TRUE(referral.overview());
    const auto& o = *referral.overview();
    EXPECT_TRUE(o.enabled);
    EXPECT_TRUE(o.code.startsWith("QLB"));
    ASSERT_EQ(o.invited.size(), 2u);
    EXPECT_EQ(o.invited[0].tone(), "success");
    const QVariantMap view = referral.value().data().toMap();
    const QString earned = toPersianDigits(formatThousands(dev::demoAccount().earnedToman()));
    EXPECT_EQ(view.value("earned").toString(), earned + QStringLiteral(" تومان"));
    EXPECT_EQ(view.value("invitees").toList()[0].toMap().value("amount").toString(),
              earned + QStringLiteral(" ت"));
    EXPECT_TRUE(view.value("invitation").toString().contains(o.code));

    auto& activation = r.scope->read(activationProvider);
    test::await(activation.refresh());
    ASSERT_TRUE(activation.visible());
    ASSERT_EQ(activation.steps().size(), 2u); // the demo account has no paid plan
    EXPECT_TRUE(activation.steps()[1].last);

    // Paid for a month of Pro from the wallet: the routed services become a step.
    auto& billing = r.scope->read(billing::billingRepositoryProvider);
    for (const char* gift : {"GIFT-1000-2000-3000", "GIFT-5000-6000-7000"})
        test::await(billing.redeemGift(QString::fromLatin1(gift)));
    const auto invoice = test::await(billing.createInvoice(std::nullopt, billing::BillingPeriod::monthly, 2));
    test::await(billing.payFromWallet(invoice.id));
    test::await(activation.refresh());
    const auto steps = activation.steps();
    ASSERT_EQ(steps.size(), 3u); // a paid account
    EXPECT_TRUE(steps[0].done);
    EXPECT_FALSE(steps[1].done);
    EXPECT_FALSE(steps[1].last);
    EXPECT_TRUE(steps[2].optional);
    EXPECT_EQ(steps[2].route, "/services");

    auto& social = r.scope->read(socialAccountsProvider);
    test::await(social.refresh());
    ASSERT_EQ(social.accounts().size(), 3u);
    EXPECT_EQ(social.accounts()[0].key, "telegram");
    EXPECT_EQ(social.open(0), "");
    EXPECT_EQ(r.opener->opened.back(), QUrl("https://t.me/quelbor"));
    r.opener->succeeds = false;
    EXPECT_TRUE(social.open(1).startsWith(QStringLiteral("اینستاگرام باز نشد.")));
    EXPECT_TRUE(r.prefs->getString(SocialLinksController::cacheKey));

    test::await(r.signOut());
    EXPECT_FALSE(referral.overview());
    EXPECT_FALSE(activation.visible());
}

TEST(Community, ActivationIsReadAgainAfterConnecting) {
    Rig r;
    auto controller = std::make_shared<ActivationController>(
        [&r]() -> ApiClient& { return r.scope->read(apiClientProvider); }, r.scope->get(sessionProvider),
        std::vector<ActivationController::Clock>{100ms, 300ms});
    test::await(controller->refresh());
    ASSERT_TRUE(controller->visible());
    const int reads = r.service.hits("/api/user/activation");
    EngineState connected, off;
    connected.phase = ConnectionPhase::connected;
    controller->engineChanged(connected); // no card shown: nothing to read again for
    EXPECT_EQ(controller->pendingRechecks(), 0);
    controller->engineChanged(off);
    controller->cardShown();
    controller->engineChanged(connected);
    controller->engineChanged(connected); // connected to connected: nothing more
    EXPECT_EQ(controller->pendingRechecks(), 2);
    ASSERT_TRUE(test::spinUntil([&] { return r.service.hits("/api/user/activation") == reads + 2; }, 3s));
    EXPECT_EQ(controller->pendingRechecks(), 0);

    // Leaving the page before the timers fire: nothing is read.
    controller->engineChanged(off);
    controller->engineChanged(connected);
    EXPECT_EQ(controller->pendingRechecks(), 2);
    controller->cardGone();
    EXPECT_EQ(controller->pendingRechecks(), 0);
    test::spinFor(500ms);
    EXPECT_EQ(r.service.hits("/api/user/activation"), reads + 2);
}

// The activation card on a right-to-left page of its own, over the rig's scope.
struct ActivationCardHost {
    explicit ActivationCardHost(ProviderScope& scope) {
        attachScope(engine, scope);
        kit::installKit(engine);
        QuelborApp::registerQmlTypes();
        kit::mirrorWindow(engine, window);
        window.resize(420, 600);
        window.show();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quelbor.App\n"
                          "Item { LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n"
                          "ActivationCard { width: parent.width } }\n",
                          QUrl("qrc:/test/activation.qml"));
        page.reset(component.create());
        root = qobject_cast<QQuickItem*>(page.get());
        error = component.errorString();
        if (!root)
            return;
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
    }
    ~ActivationCardHost() {
        if (root)
            root->setParentItem(nullptr);
    }
    QQuickItem* card() { return test::findItem(window.contentItem(), QStringLiteral("activationCard")); }
    // The item by name when it and everything above it are visible.
    QQuickItem* visibleItem(const char* name) {
        QQuickItem* hit = test::findItem(window.contentItem(), QString::fromLatin1(name));
        for (QQuickItem* up = hit; up; up = up->parentItem())
            if (!up->isVisible())
                return nullptr;
        return hit;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> page;
    QQuickItem* root = nullptr;
    QString error;
};

// A read of the activation state that fails is tried again by the scope's
// retry rule: a start that races the network still shows the checklist.
TEST(Community, AFailedActivationReadIsTriedAgainAndTheChecklistShows) {
    Rig r;
    const QString path = QStringLiteral("/api/user/activation");
    r.service.failAnswers(path);
    QList<int> retries;
    r.scope->setRetryRule(
        [&](int retryCount, std::exception_ptr) -> std::optional<std::chrono::milliseconds> {
            retries << retryCount;
            r.service.restoreAnswers(path);
            return 10ms;
        });
    const int before = r.service.hits(path);
    ActivationCardHost host(*r.scope);
    ASSERT_TRUE(host.root) << host.error.toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return host.visibleItem("activationStep") != nullptr; }, 8s))
        << "the checklist never showed";
    EXPECT_EQ(retries, QList<int>{0});
    EXPECT_EQ(r.service.hits(path) - before, 2);
}

// The referral overview's read is tried again by the scope's retry rule; a
// refusal of the service (a 4xx) is not, by that rule.
TEST(Community, AFailedReferralReadIsTriedAgainByTheRetryRule) {
    Rig r;
    const QString path = ReferralController::path;
    r.service.failAnswers(path);
    r.scope->setRetryRule([&](int retryCount, std::exception_ptr e) {
        if (retryCount == 0)
            r.service.restoreAnswers(path);
        const auto wait = apiRetry(retryCount, e);
        return wait ? std::optional(10ms) : wait;
    });
    auto& referral = r.scope->read(referralProvider);
    const int before = r.service.hits(path);
    test::await(referral.refresh());
    ASSERT_TRUE(referral.overview()) << "not read again";
    EXPECT_EQ(r.service.hits(path) - before, 2);

    r.service.failAnswers(path, 403);
    test::await(referral.refresh());
    EXPECT_EQ(r.service.hits(path) - before, 3);
    EXPECT_TRUE(referral.value().hasError());
}

// A state that still cannot be read after the retries shows no card at all:
// the account may well be activated. No connection reads it again.
TEST(Community, AnActivationStateThatCannotBeReadTakesNoSpace) {
    Rig r;
    const QString path = QStringLiteral("/api/user/activation");
    r.service.failAnswers(path);
    r.scope->setRetryRule([](int retryCount, std::exception_ptr) -> std::optional<std::chrono::milliseconds> {
        return retryCount < 3 ? std::optional(10ms) : std::nullopt;
    });
    const int before = r.service.hits(path);
    ActivationCardHost host(*r.scope);
    ASSERT_TRUE(host.root) << host.error.toStdString();
    auto& activation = r.scope->read(activationProvider);
    ASSERT_TRUE(test::spinUntil([&] { return activation.failed(); }, 8s));
    EXPECT_EQ(r.service.hits(path) - before, 4) << "one read and three retries";
    QQuickItem* card = host.card();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->implicitHeight(), 0);
    EXPECT_EQ(host.visibleItem("activationStep"), nullptr);

    EngineState connected;
    connected.phase = ConnectionPhase::connected;
    activation.engineChanged(connected);
    EXPECT_EQ(activation.pendingRechecks(), 0);
}

} // namespace
} // namespace quelbor
