// The invitation's schedule: counted connections, dismissals moving the
// threshold, the end after three dismissals or a join.
#include "app/core/shared_preferences.h"
#include "app/features/social/community_invite.h"
#include "app/features/social/social_accounts.h"
#include "app/ui_kit/glyph_painter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

struct Invite {
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
    std::unique_ptr<CommunityInvite> invite = std::make_unique<CommunityInvite>(prefs);

    // One arrival in the connected phase, from off.
    void connect() {
        EngineState s;
        s.phase = ConnectionPhase::off;
        invite->engineChanged(s);
        s.phase = ConnectionPhase::connected;
        invite->engineChanged(s);
    }
    void connect(int times) {
        for (int i = 0; i < times; ++i)
            connect();
    }
    qint64 connects() const { return prefs->getInt(CommunityInvite::connectsKey).value_or(0); }
};

TEST(CommunityInvite, ShowsTheOutagesPitchAtTheThirdConnection) {
    Invite i;
    EXPECT_FALSE(i.invite->due());
    i.connect(2);
    EXPECT_FALSE(i.invite->due());
    QSignalSpy changed(i.invite.get(), &CommunityInvite::changed);
    i.connect();
    EXPECT_EQ(i.invite->state(), InvitePitch::outages);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(i.invite->pitchView().value("title").toString(),
              QStringLiteral("از قطعی‌ها زودتر باخبر شوید"));
    // The count waits at the threshold while the card waits.
    i.connect(2);
    EXPECT_EQ(i.connects(), 3);
    EXPECT_EQ(i.invite->state(), InvitePitch::outages);
}

TEST(CommunityInvite, OnlyArrivalsInTheConnectedPhaseCount) {
    Invite i;
    EngineState s;
    s.phase = ConnectionPhase::connected;
    i.invite->engineChanged(s); // no state before: an arrival
    s.queriesAnswered = 10;
    i.invite->engineChanged(s); // connected to connected: new counters only
    s.phase = ConnectionPhase::stopping;
    i.invite->engineChanged(s);
    s.phase = ConnectionPhase::connected;
    i.invite->engineChanged(s);
    EXPECT_EQ(i.connects(), 2);
    // A controller seeded with the engine's current phase does not count it.
    CommunityInvite later(i.prefs);
    later.seedPhase(ConnectionPhase::connected);
    later.engineChanged(s);
    EXPECT_EQ(i.connects(), 2);
}

TEST(CommunityInvite, DismissalsMoveTheThresholdAndTheThirdEndsIt) {
    const struct {
        int connectsBefore; // counted connections before this dismissal, from the last one
        InvitePitch shown;
        qint64 nextAt;
    } rounds[] = {
        {3, InvitePitch::outages, 15},
        {12, InvitePitch::releases, 45},
        {30, InvitePitch::services, 105},
    };
    Invite i;
    for (const auto& r : rounds) {
        i.connect(r.connectsBefore - 1);
        EXPECT_FALSE(i.invite->due()) << r.nextAt;
        i.connect();
        ASSERT_EQ(i.invite->state(), r.shown) << r.nextAt;
        i.invite->dismiss();
        EXPECT_FALSE(i.invite->due());
        EXPECT_EQ(i.prefs->getInt(CommunityInvite::nextAtKey), r.nextAt);
    }
    EXPECT_EQ(i.prefs->getInt(CommunityInvite::dismissalsKey), 3);
    const qint64 counted = i.connects();
    i.connect(200);
    EXPECT_FALSE(i.invite->due());
    EXPECT_EQ(i.connects(), counted); // nothing is counted any more
    EXPECT_FALSE(i.invite->decide(10000));
}

TEST(CommunityInvite, AJoinEndsItForGoodAndTheScheduleSurvivesARestart) {
    Invite i;
    i.connect(3);
    ASSERT_TRUE(i.invite->due());
    // Restarted: the stored count shows the card at once.
    CommunityInvite restarted(i.prefs);
    EXPECT_EQ(restarted.state(), InvitePitch::outages);
    i.invite->joined();
    EXPECT_FALSE(i.invite->due());
    EXPECT_EQ(i.prefs->getBool(CommunityInvite::joinedKey), true);
    EXPECT_FALSE(CommunityInvite(i.prefs).due());
    EXPECT_FALSE(i.invite->decide(1000));
}

TEST(CommunityInvite, StoredValuesAreRead) {
    Invite i;
    i.prefs->setInt(CommunityInvite::connectsKey, 20);
    i.prefs->setInt(CommunityInvite::dismissalsKey, 1);
    i.prefs->setInt(CommunityInvite::nextAtKey, 15);
    EXPECT_EQ(CommunityInvite(i.prefs).state(), InvitePitch::releases);
    i.prefs->setInt(CommunityInvite::nextAtKey, 21);
    EXPECT_FALSE(CommunityInvite(i.prefs).due());
    EXPECT_EQ(pitchText(InvitePitch::services).icon, "globe");
}

TEST(CommunityInvite, EveryPitchAndChannelHasItsGlyph) {
    for (auto pitch : {InvitePitch::outages, InvitePitch::releases, InvitePitch::services})
        EXPECT_TRUE(kit::glyphKnown(pitchText(pitch).icon)) << pitchText(pitch).icon.toStdString();
    for (const char* key : {"telegram", "instagram", "discord", "x", "twitter", "youtube", "mastodon"}) {
        const QString icon = SocialAccount{key, {}, {}, {}}.icon();
        EXPECT_TRUE(kit::glyphKnown(icon)) << key;
    }
}

} // namespace
} // namespace quelbor
