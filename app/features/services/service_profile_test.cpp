// Reading the DNS profile, the lock rules, the service marks, and a refresh
// that started before a write never replacing the write's newer answer.
#include "app/features/services/json_shape_fields.h"
#include "app/features/services/service_mark.h"
#include "app/features/services/services_controller.h"
#include "app/net/api_client.h"
#include "app/net/secure_store.h"
#include "app/net/token_store.h"

#include "tests/support/loopback_http_fake.h"
#include "tests/support/qt_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quelbor {
namespace service_profile_test {

using namespace std::chrono_literals;

QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(ProfileState, ReadsLenientlyButTyped) {
    const auto p = ProfileState::fromJson(obj(R"({"categories": 5, "nodes": [1, {"id": 7.9, "name": "x"}],
        "controlled_count": 9, "max_controllable_services": 3})"));
    EXPECT_TRUE(p.categories.isEmpty());
    ASSERT_EQ(p.nodes.size(), 1);
    EXPECT_EQ(p.nodes[0].id, 7);
    EXPECT_EQ(p.remaining(), 0) << "never negative";
    EXPECT_FALSE(p.nodeById(8));
    EXPECT_TRUE(ProfileState::fromJson(obj("{}")).mayControlAnything());
    EXPECT_FALSE(ProfileState::fromJson(obj("{}")).remaining());

    for (const char* bad : {R"({"categories": [{"services": [{"name": "no id"}]}]})",
                            R"({"categories": [{"services": [{"id": 1, "proxy_node_id": "7"}]}]})",
                            R"({"plan_name": 3})", R"({"profile_id": "1"})"})
        EXPECT_THROW(ProfileState::fromJson(obj(bad)), json::ShapeError) << bad;
}

TEST(ServiceChange, SendsOnlyWhatChanges) {
    const auto text = [](const ServiceChange& c) {
        return QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact);
    };
    EXPECT_EQ(text({.serviceId = 4, .clearNode = true}), R"({"clear_node":true,"service_id":4})");
    EXPECT_EQ(text({.serviceId = 4, .proxyNodeId = 9}), R"({"proxy_node_id":9,"service_id":4})");
    EXPECT_EQ(text({.serviceId = 4, .enabled = false}), R"({"enabled":false,"service_id":4})");
}

TEST(ServiceLocks, FollowThePlan) {
    struct Case {
        std::optional<std::int64_t> cap;
        std::int64_t controlled;
        ServiceState service;
        std::optional<ServiceLock> lock;
    } cases[] = {
        {0, 0, {.isPremium = true, .enabled = true}, PremiumLock{}},
        {0, 0, {.enabled = true}, FreeTierLock{}},
        {0, 0, {.enabled = false}, std::nullopt},
        {0, 0, {.enabled = true, .proxyNodeId = 2}, std::nullopt},
        {3, 3, {.enabled = true}, AllowanceSpentLock{3}},
        {3, 3, {.enabled = false}, std::nullopt},
        {3, 2, {.isPremium = true, .enabled = true}, std::nullopt},
        {std::nullopt, 50, {.isPremium = true, .enabled = true}, std::nullopt},
    };
    for (const auto& c : cases) {
        ProfileState p;
        p.maxControllableServices = c.cap;
        p.controlledCount = c.controlled;
        EXPECT_EQ(lockFor(p, c.service), c.lock) << c.cap.value_or(-1) << " " << c.controlled;
    }
}

TEST(ServiceMark, ChoosesLogoKeywordGlyphOrHashedInitials) {
    struct Case {
        std::optional<QString> key, icon;
        QString name;
        ServiceMarkChoice::Kind kind;
        QString text;
        QColor colour;
    } cases[] = {
        {"  Steam ", std::nullopt, "Steam", ServiceMarkChoice::Kind::logo, "ST", QColor("#D1D5DB")},
        {std::nullopt, "YouTube", "anything", ServiceMarkChoice::Kind::text, "YO", QColor("#FF0000")},
        {std::nullopt, "tv", "TV", ServiceMarkChoice::Kind::glyph, "", QColor("#38BDF8")},
        {std::nullopt, "nothing", "Google Meet", ServiceMarkChoice::Kind::text, "GM",
         hashedServiceColour("Google Meet")},
        {std::nullopt, "nothing", "  a   b  ", ServiceMarkChoice::Kind::text, "AB",
         hashedServiceColour("  a   b  ")},
        {std::nullopt, "nothing", "Spotify", ServiceMarkChoice::Kind::text, "SP",
         hashedServiceColour("Spotify")},
        {std::nullopt, std::nullopt, "x", ServiceMarkChoice::Kind::text, "X", hashedServiceColour("x")},
        {std::nullopt, std::nullopt, "", ServiceMarkChoice::Kind::text, "؟", QColor("#F472B6")},
    };
    for (const auto& c : cases) {
        const auto m = chooseServiceMark(c.key, c.icon, c.name);
        EXPECT_EQ(m.kind, c.kind) << c.name.toStdString();
        if (c.kind != ServiceMarkChoice::Kind::glyph) {
            EXPECT_EQ(m.text, c.text) << c.name.toStdString();
        }
        EXPECT_EQ(m.colour, c.colour) << c.name.toStdString();
    }
    EXPECT_EQ(hashedServiceColour("abc"), QColor("#60A5FA"));
    EXPECT_EQ(hashedServiceColour("Netflix"), QColor("#F87171")) << "the absolute value, not the low bits";
    const QColor ink = serviceInk(QColor("#D1D5DB"), true, true);
    EXPECT_NEAR(ink.alphaF(), 0.45, 0.01);
    EXPECT_LT(ink.lightnessF(), QColor("#D1D5DB").lightnessF());
    EXPECT_EQ(serviceInk(QColor("#D1D5DB"), false, false), QColor("#D1D5DB"));
}

// Every brand key of the logo table has its mark from the brand set, except
// the keys the set has none for: those are drawn as a service without a brand
// key (keyword colour, glyph or the name's hashed initials).
TEST(ServiceMark, BrandKeysUseTheSetsMarkOrTheTileOfAServiceWithoutOne) {
    const QStringList marked{"activision",  "apple",  "blizzard", "discord",  "ea",     "epic",
                             "faceit",      "github", "google",   "konami",   "nvidia", "playstation",
                             "pubg-mobile", "riot",   "roblox",   "rockstar", "steam",  "ubisoft"};
    for (const QString& key : marked) {
        EXPECT_TRUE(hasServiceLogo(key)) << key.toStdString();
        const auto m = chooseServiceMark(key, std::nullopt, key);
        EXPECT_EQ(m.kind, ServiceMarkChoice::Kind::logo) << key.toStdString();
        EXPECT_EQ(ServiceMarks().mark(key, {}, key).value("source").toString(),
                  QStringLiteral("qrc:/quelbor/brands/") + key + QStringLiteral(".svg"));
    }
    EXPECT_EQ(chooseServiceMark("Blizzard", std::nullopt, "Overwatch").colour, QColor("#4381C3"));

    struct Case {
        QString key;
        std::optional<QString> icon;
        QString name;
        ServiceMarkChoice::Kind kind;
        QString text;
        QColor colour;
    } fallbacks[] = {
        {"amazon", "amazon", "Prime Video", ServiceMarkChoice::Kind::text, "AM", QColor("#FF9900")},
        {"ai", "sparkles", "ChatGPT", ServiceMarkChoice::Kind::glyph, "", QColor("#C084FC")},
        {"adobe", std::nullopt, "Adobe Creative Cloud", ServiceMarkChoice::Kind::text, "AC",
         hashedServiceColour("Adobe Creative Cloud")},
        {"wbgames", "nothing", "WB Games", ServiceMarkChoice::Kind::text, "WG",
         hashedServiceColour("WB Games")},
    };
    for (const auto& c : fallbacks) {
        EXPECT_FALSE(hasServiceLogo(c.key)) << c.key.toStdString();
        const auto m = chooseServiceMark(c.key, c.icon, c.name);
        EXPECT_EQ(m.kind, c.kind) << c.key.toStdString();
        if (c.kind != ServiceMarkChoice::Kind::glyph) {
            EXPECT_EQ(m.text, c.text) << c.key.toStdString();
        }
        EXPECT_EQ(m.colour, c.colour) << c.key.toStdString();
        EXPECT_EQ(ServiceMarks().mark(c.key, c.icon.value_or(QString()), c.name).value("source").toString(),
                  "");
    }
}

// The service answers a read slowly and a write at once: the read started first
// must not replace the write's answer.
TEST(ServicesController, ARefreshStartedBeforeAWriteNeverOverwritesIt) {
    test::LoopbackHttpFake fake;
    const auto profile = [](bool on) {
        return QJsonObject{
            {"categories",
             QJsonArray{QJsonObject{{"name", "c"},
                                    {"services", QJsonArray{QJsonObject{{"id", 1}, {"enabled", on}}}}}}}};
    };
    int reads = 0;
    fake.setHandler([&](const test::FakeRequest& r) {
        if (r.method == "PUT")
            return test::FakeResponse::json(200, profile(false));
        auto answer = test::FakeResponse::json(200, profile(true));
        if (++reads > 1)
            answer.delay = 400ms;
        return answer;
    });
    auto tokens = std::make_shared<TokenStore>(std::make_shared<InMemorySecureStore>());
    ApiClientSettings settings;
    settings.baseUrl = fake.baseUrl();
    auto api = ApiClient::create("1.0.0+1", "direct", {}, tokens, settings);
    ServicesController c(std::make_shared<ServicesRepository>(api));
    test::await(c.refresh());
    ASSERT_TRUE(c.profile()->serviceById(1)->enabled);

    bool refreshed = false;
    const auto refreshThenMark = [&]() -> QCoro::Task<> {
        co_await c.refresh();
        refreshed = true;
    };
    auto slow = refreshThenMark();
    test::await(c.setEnabled(*c.profile()->serviceById(1), false));
    EXPECT_FALSE(c.profile()->serviceById(1)->enabled);
    ASSERT_TRUE(test::spinUntil([&] { return refreshed; }));
    EXPECT_FALSE(c.profile()->serviceById(1)->enabled) << "the older read is dropped";
    EXPECT_FALSE(c.value().hasError());
}

} // namespace service_profile_test
} // namespace quelbor
