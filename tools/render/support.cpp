// The support group: the support page (with a ticket), a ticket's
// conversation (open and closed), the assistant with a conversation, the
// referral page and the community cards, against the development service in
// process, wide and at the narrowest window.
#include "app/features/assistant/assistant_controller.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/social/community_invite.h"
#include "app/features/tickets/tickets_controller.h"
#include "tests/support/app_test_support.h"
#include "tools/devservice/dev_service.h"
#include "tools/render/offscreen.h"

using namespace std::chrono_literals;

namespace quelbor::render {

bool support(Run& run) {
    dev::DevService service{dev::DevService::Options{}};
    if (!service.start())
        return false;
    auto prefs = SharedPreferences::inMemory();
    prefs->setInt(CommunityInvite::connectsKey, 3); // the invitation is due
    auto scope = test::appScope(prefs, service.baseUrl(), QJsonObject{});
    auto& flow = scope->read(signInProvider);
    test::await(flow.submitPhone(QString::fromLatin1(dev::DevService::demoPhone)));
    test::await(flow.submitPassword(QString::fromLatin1(dev::DevService::demoPassword)));
    auto tickets = scope->get(ticketsProvider);
    const qint64 open =
        test::await(tickets->create(QStringLiteral("سرویس پخش فیلم باز نمی‌شود"),
                                    "technical", QStringLiteral("قطعی سرویس پخش")));
    const qint64 closed = test::await(tickets->create(QStringLiteral("پرداخت انجام شد ولی اشتراک فعال نشد"),
                                                      "billing", QStringLiteral("فعال نشدن اشتراک")));
    test::spinFor(1800ms); // the staff answers
    test::await(tickets->refresh());
    test::await(scope->read(ticketThreadProvider(closed)).close());

    // The assistant's conversation is kept while a page (here this watch) shows it.
    auto assistant = scope->watch(assistantProvider);
    test::await(scope->read(assistantProvider).ask(QStringLiteral("چطور وصل بشم؟")));
    test::await(scope->read(assistantProvider).ask(QStringLiteral("خطا")));

    const QString cards = QStringLiteral(
        "Rectangle { anchors.fill: parent; color: AppPaletteContext.colors.background\n"
        "  Column { width: Math.min(parent.width, 560); anchors.horizontalCenter: parent.horizontalCenter\n"
        "    spacing: 16\n"
        "    ActivationCard {}\n"
        "    Item { width: parent.width; height: social.height\n"
        "      SocialIconRow { id: social; x: 16; width: parent.width - 32 } }\n"
        "    Item { width: parent.width; height: invite.height\n"
        "      CommunityInviteCard { id: invite; x: 16; width: parent.width - 32 } } } }");
    const auto thread = [](qint64 id) {
        return QStringLiteral("TicketThreadScreen { anchors.fill: parent; ticketId: %1 }").arg(id);
    };
    bool ok = true;
    const std::pair<const char*, QSize> sizes[] = {{"wide", {1100, 760}}, {"narrow", {480, 760}}};
    // A new screen is one line here.
    const std::pair<const char*, QString> screens[] = {
        {"tickets", "TicketsScreen { anchors.fill: parent }"},
        {"tickets_compose", "Item { anchors.fill: parent\n TicketsScreen { id: t; anchors.fill: parent }\n"
                            " Timer { interval: 200; running: true; onTriggered: t.compose() } }"},
        {"thread", thread(open)},
        {"thread_closed", thread(closed)},
        {"assistant", "AssistantScreen { anchors.fill: parent }"},
        // What a person types is drawn in the box.
        {"assistant_typed",
         "AssistantScreen { anchors.fill: parent; draft: \"سرعت اینترنت پایین است؟ Wi-Fi\" }"},
        {"referral", "ReferralScreen { anchors.fill: parent }"},
        {"cards", cards},
    };
    for (bool dark : run.palettes())
        for (const auto& [width, size] : sizes)
            for (const auto& [name, screen] : screens)
                ok &= renderQml(*scope, screen.toUtf8(), name + QStringLiteral("_") + width + palette(dark),
                                dark, size);
    return ok;
}

} // namespace quelbor::render
