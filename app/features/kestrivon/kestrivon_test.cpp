#include "app/features/kestrivon/kestrivon.h"

#include "app/core/shared_preferences.h"
#include "app/net/api_exception.h"
#include "app/net/secure_store.h"
#include "tests/support/qt_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <stdexcept>

namespace quelbor {
namespace kestrivon_test {

using test::await;

QJsonObject statusJson(bool eligible = true, bool ready = true, qint64 quota = 100, qint64 left = 50,
                       QJsonArray devices = {}) {
    return {{"eligible", eligible},
            {"ready", ready},
            {"quota_bytes", quota},
            {"left_bytes", left},
            {"devices", devices}};
}

// The service as the preparation sees it, scripted per call.
class FakeApi : public KestrivonApi {
public:
    FakeApi()
        : KestrivonApi(nullptr) {}
    std::function<QJsonObject()> statusAnswer = [] { return statusJson(); };
    std::function<QJsonObject(std::int64_t)> configAnswer = [](std::int64_t id) {
        return QJsonObject{{"device_id", static_cast<qint64>(id)}, {"mtu", 1420}, {"from", "config"}};
    };
    std::function<QJsonObject()> registerAnswer = [] {
        return QJsonObject{{"device_id", 9}, {"mtu", 1420}, {"from", "register"}};
    };
    bool refuseExit = false;
    QStringList calls;

    QCoro::Task<KestrivonStatus> status() override {
        calls << "status";
        co_return KestrivonStatus::fromJson(statusAnswer());
    }
    QCoro::Task<QJsonObject> registerDevice(QString name, QString key) override {
        calls << "register " + name + " " + key;
        co_return registerAnswer();
    }
    QCoro::Task<QJsonObject> config(std::int64_t id) override {
        calls << "config " + QString::number(id);
        co_return configAnswer(id);
    }
    QCoro::Task<> setExit(std::int64_t id, std::optional<QString> exit) override {
        calls << "exit " + QString::number(id) + " " + exit.value_or("auto");
        if (refuseExit)
            throw ApiException("نه", std::nullopt, 500);
        co_return;
    }
};

class FakePlatform : public KestrivonPlatform {
public:
    std::function<KestrivonKeyPair()> pair = [] { return KestrivonKeyPair{"newpriv", "newpub"}; };
    QCoro::Task<KestrivonKeyPair> keyPair() override { co_return pair(); }
};

ApiException network() {
    return ApiException("شبکه", std::nullopt, std::nullopt, true);
}
ApiException answered(int status, QString message = QStringLiteral("سرویس نپذیرفت")) {
    return ApiException(message, std::nullopt, status);
}

struct PrepareCase {
    const char* name;
    std::function<void(FakeApi&, FakePlatform&, InMemorySecureStore&)> arrange;
    std::optional<QString> skipped; // the reason, or a start record
    QStringList calls;
    QString privateKey = QStringLiteral("newpriv");
    bool stored = true; // the secure store holds the new credentials afterwards
};

const QMap<QString, QString> registered{{"kestrivon.private_key", "oldpriv"}, {"kestrivon.device_id", "4"}};

class Prepare : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(Prepare, FollowsTheServiceAnswers) {
    const auto& c = GetParam();
    auto api = std::make_shared<FakeApi>();
    auto platform = std::make_shared<FakePlatform>();
    auto store = std::make_shared<InMemorySecureStore>();
    c.arrange(*api, *platform, *store);
    KestrivonStarter starter(
        {api, store, platform, []() -> QCoro::Task<QString> { co_return QString("pc"); }});
    auto probe = test::startTask(starter.prepare(KestrivonSettings{.enabled = true}));
    ASSERT_TRUE(test::spinUntil([&] { return probe->done; }));
    if (c.skipped) {
        ASSERT_TRUE(probe->errorAs<KestrivonSkipped>()) << "not skipped";
        EXPECT_EQ(probe->errorAs<KestrivonSkipped>()->reason(), *c.skipped);
    } else {
        ASSERT_TRUE(probe->value) << "no start record";
        EXPECT_EQ(probe->value->privateKey, c.privateKey);
    }
    EXPECT_EQ(api->calls, c.calls);
    if (c.stored && !c.skipped && c.privateKey == "newpriv") {
        EXPECT_EQ(store->values().value("kestrivon.private_key"), "newpriv");
        EXPECT_EQ(store->values().value("kestrivon.public_key"), "newpub");
        EXPECT_EQ(store->values().value("kestrivon.device_id"), "9");
    } else if (store->values().contains("kestrivon.private_key")) {
        EXPECT_NE(store->values().value("kestrivon.private_key"), "newpriv") << "credentials unchanged";
    }
}

const QStringList freshRegistration{"status", "register pc newpub"};

INSTANTIATE_TEST_SUITE_P(
    Answers, Prepare,
    ::testing::Values(
        PrepareCase{
            "status_without_answer",
            [](FakeApi& a, auto&, auto&) { a.statusAnswer = []() -> QJsonObject { throw network(); }; },
            kestrivon_texts::statusUnreachable(),
            {"status"}},
        PrepareCase{
            "status_refused",
            [](FakeApi& a, auto&, auto&) { a.statusAnswer = []() -> QJsonObject { throw answered(503); }; },
            QStringLiteral("سرویس نپذیرفت"),
            {"status"}},
        PrepareCase{"not_eligible",
                    [](FakeApi& a, auto&, auto&) { a.statusAnswer = [] { return statusJson(false); }; },
                    kestrivon_texts::notEligible(),
                    {"status"}},
        PrepareCase{"eligible_as_text_is_not",
                    [](FakeApi& a, auto&, auto&) {
                        a.statusAnswer = [] {
                            auto o = statusJson();
                            o["eligible"] = "true";
                            return o;
                        };
                    },
                    kestrivon_texts::notEligible(),
                    {"status"}},
        PrepareCase{"not_open",
                    [](FakeApi& a, auto&, auto&) { a.statusAnswer = [] { return statusJson(true, false); }; },
                    kestrivon_texts::notOpen(),
                    {"status"}},
        PrepareCase{
            "no_volume_left",
            [](FakeApi& a, auto&, auto&) { a.statusAnswer = [] { return statusJson(true, true, 100, 0); }; },
            kestrivon_texts::noVolume(),
            {"status"}},
        PrepareCase{
            "no_quota_no_check",
            [](FakeApi& a, auto&, auto&) { a.statusAnswer = [] { return statusJson(true, true, 0, 0); }; },
            std::nullopt, freshRegistration},
        PrepareCase{"registration_reused",
                    [](FakeApi& a, auto&, InMemorySecureStore& s) {
                        s = InMemorySecureStore(registered);
                        a.statusAnswer = [] {
                            return statusJson(true, true, 100, 50, {QJsonObject{{"id", 4}}});
                        };
                    },
                    std::nullopt,
                    {"status", "config 4"},
                    "oldpriv"},
        PrepareCase{"stored_device_no_longer_listed",
                    [](FakeApi&, auto&, InMemorySecureStore& s) { s = InMemorySecureStore(registered); },
                    std::nullopt, freshRegistration},
        PrepareCase{"key_without_device_id",
                    [](FakeApi&, auto&, InMemorySecureStore& s) {
                        s = InMemorySecureStore({{"kestrivon.private_key", "oldpriv"}});
                    },
                    std::nullopt, freshRegistration},
        PrepareCase{"config_not_found_registers_again",
                    [](FakeApi& a, auto&, InMemorySecureStore& s) {
                        s = InMemorySecureStore(registered);
                        a.statusAnswer = [] {
                            return statusJson(true, true, 100, 50, {QJsonObject{{"id", 4}}});
                        };
                        a.configAnswer = [](std::int64_t) -> QJsonObject { throw answered(404); };
                    },
                    std::nullopt,
                    {"status", "config 4", "register pc newpub"}},
        PrepareCase{"config_refused",
                    [](FakeApi& a, auto&, InMemorySecureStore& s) {
                        s = InMemorySecureStore(registered);
                        a.statusAnswer = [] {
                            return statusJson(true, true, 100, 50, {QJsonObject{{"id", 4}}});
                        };
                        a.configAnswer = [](std::int64_t) -> QJsonObject { throw answered(500, "خراب"); };
                    },
                    QStringLiteral("خراب"),
                    {"status", "config 4"},
                    "",
                    false},
        PrepareCase{"registration_refused",
                    [](FakeApi& a, auto&, auto&) {
                        a.registerAnswer = []() -> QJsonObject { throw answered(403, "سقف پر است"); };
                    },
                    QStringLiteral("سقف پر است"), freshRegistration, "", false},
        PrepareCase{"key_pair_not_made",
                    [](FakeApi&, FakePlatform& p, auto&) {
                        p.pair = []() -> KestrivonKeyPair {
                            throw KestrivonSkipped(kestrivon_texts::keyPairFailed());
                        };
                    },
                    kestrivon_texts::keyPairFailed(),
                    {"status"},
                    "",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

KestrivonStart prepareWith(FakeApi& api, KestrivonSettings settings,
                           std::shared_ptr<InMemorySecureStore> store = {}) {
    auto shared = std::shared_ptr<FakeApi>(&api, [](FakeApi*) {});
    KestrivonStarter starter({shared, store ? store : std::make_shared<InMemorySecureStore>(),
                              std::make_shared<FakePlatform>(),
                              []() -> QCoro::Task<QString> { co_return QString("pc"); }});
    settings.enabled = true;
    return await(starter.prepare(settings));
}

TEST(Prepare, AppliesOnlyAnMtuInRange) {
    for (const auto& [mtu, expected] :
         {std::pair{1279, 1420}, {1280, 1280}, {1420, 1420}, {1421, 1420}, {1400, 1400}}) {
        FakeApi api;
        const KestrivonStart s = prepareWith(api, KestrivonSettings{.mtu = mtu});
        EXPECT_EQ(QJsonDocument::fromJson(s.config.toUtf8()).object().value("mtu").toInt(), expected) << mtu;
    }
}

TEST(Prepare, SplitsChosenEntriesIntoNames) {
    FakeApi api;
    const KestrivonStart s =
        prepareWith(api, KestrivonSettings{.killSwitch = true, .apps = {"a.exe|b.exe", "c.exe", ""}});
    EXPECT_EQ(s.apps, (QStringList{"a.exe", "b.exe", "c.exe", ""}));
    EXPECT_TRUE(s.killSwitch);
}

TEST(Prepare, SendsTheExitOnlyWhenItDiffers) {
    {
        FakeApi api; // no choice, a new device: both automatic
        prepareWith(api, KestrivonSettings{});
        EXPECT_FALSE(api.calls.join(",").contains("exit"));
    }
    {
        FakeApi api; // a choice for a device registered just now
        api.refuseExit = true;
        prepareWith(api, KestrivonSettings{.exit = QString("de-fra")});
        EXPECT_EQ(api.calls.last(), "exit 9 de-fra") << "refused, and the connection goes on";
    }
    {
        FakeApi api; // the service already holds it
        api.statusAnswer = [] {
            return statusJson(true, true, 100, 50, {QJsonObject{{"id", 4}, {"exit", "de-fra"}}});
        };
        auto store = std::make_shared<InMemorySecureStore>(registered);
        prepareWith(api, KestrivonSettings{.exit = QString("de-fra")}, store);
        EXPECT_EQ(api.calls, (QStringList{"status", "config 4"}));
    }
    {
        FakeApi api; // no "device_id": nothing to tell, still a start record
        api.registerAnswer = [] { return QJsonObject{{"mtu", 1420}}; };
        prepareWith(api, KestrivonSettings{.exit = QString("de-fra")});
        EXPECT_FALSE(api.calls.join(",").contains("exit"));
    }
}

TEST(Prepare, AKeyPairThatCannotRunPassesThrough) {
    auto api = std::make_shared<FakeApi>();
    auto platform = std::make_shared<FakePlatform>();
    platform->pair = []() -> KestrivonKeyPair { throw std::runtime_error("cannot start"); };
    KestrivonStarter starter({api, std::make_shared<InMemorySecureStore>(), platform, {}});
    auto probe = test::startTask(starter.prepare(KestrivonSettings{.enabled = true}));
    ASSERT_TRUE(test::spinUntil([&] { return probe->done; }));
    EXPECT_TRUE(probe->errorAs<std::runtime_error>());
    EXPECT_FALSE(probe->errorAs<KestrivonSkipped>());
}

TEST(Starter, ForgetsTheCredentialsAndReadsTheDeviceId) {
    auto store = std::make_shared<InMemorySecureStore>(QMap<QString, QString>{
        {"kestrivon.private_key", "k"}, {"kestrivon.public_key", "p"}, {"kestrivon.device_id", "12"}});
    KestrivonStarter starter({nullptr, store, nullptr, {}});
    EXPECT_EQ(await(starter.deviceId()), 12);
    await(starter.forget());
    EXPECT_TRUE(store->values().isEmpty());
    EXPECT_EQ(await(starter.deviceId()), std::nullopt);
    store->values();
    await(store->write("kestrivon.device_id", "twelve"));
    EXPECT_EQ(await(starter.deviceId()), std::nullopt);
}

TEST(Starter, NamesTheDeviceFromTheComputer) {
    EXPECT_EQ(kestrivonDeviceName(QString(70, QChar('x'))).size(), 60);
    EXPECT_EQ(kestrivonDeviceName("DESKTOP-1"), "DESKTOP-1");
}

TEST(Settings, StoreEachFieldUnderItsKey) {
    auto prefs = SharedPreferences::inMemory();
    KestrivonSettingsNotifier n([prefs] { return prefs; });
    EXPECT_EQ(n.state(), KestrivonSettings{});
    await(n.setEnabled(true));
    await(n.setKillSwitch(true));
    await(n.setMtu(0));
    await(n.setApps({"b.exe", "a.exe"}));
    await(n.setExit(QString("nl-ams")));
    KestrivonSettingsNotifier again([prefs] { return prefs; });
    EXPECT_EQ(again.state(), (KestrivonSettings{true, true, {"b.exe", "a.exe"}, 0, QString("nl-ams")}));
    EXPECT_EQ(prefs->getInt("kestrivon.mtu"), 0);
    await(n.setExit(std::nullopt));
    EXPECT_FALSE(prefs->containsKey("kestrivon.exit"));
}

TEST(Settings, AFailedWriteKeepsTheNewStateAndThrows) {
    auto prefs = SharedPreferences::inMemory();
    KestrivonSettingsNotifier n([prefs] { return prefs; });
    prefs->failWritesForTest(true);
    EXPECT_THROW(await(n.setEnabled(true)), PreferencesWriteError);
    EXPECT_TRUE(n.state().enabled);
    EXPECT_EQ(prefs->getBool("kestrivon.enabled"), std::nullopt);
}

TEST(Helpers, FormatBytes) {
    const std::int64_t g = 1LL << 30;
    for (const auto& [n, text] :
         std::initializer_list<std::pair<std::int64_t, QString>>{{0, "0 بایت"},
                                                                 {1023, "1023 بایت"},
                                                                 {1024, "1 کیلوبایت"},
                                                                 {1 << 20, "1 مگ"},
                                                                 {g + g / 2, "1.5 گیگ"},
                                                                 {g, "1.0 گیگ"},
                                                                 {2 * g, "2.0 گیگ"},
                                                                 {g * 996 / 100, "10.0 گیگ"},
                                                                 {10 * g, "10 گیگ"}})
        EXPECT_EQ(formatBytes(n), text) << n;
}

TEST(Helpers, RequestIdsAreFreshHex) {
    const QString a = newRequestId(), b = newRequestId();
    EXPECT_EQ(a.size(), 32);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(a).hasMatch());
    EXPECT_NE(a, b);
}

TEST(Api, DecodesStatusByItsRules) {
    const auto s = KestrivonStatus::fromJson(
        QJsonObject{{"quota_bytes", 10.9},
                    {"used_bytes", 50},
                    {"devices", QJsonArray{QJsonObject{{"id", 3}, {"name", QJsonValue::Null}}, 5}},
                    {"exits", QJsonArray{QJsonObject{{"id", "x"}, {"datacenter", "Frankfurt"}}}}});
    EXPECT_EQ(s.quotaBytes, 10);
    EXPECT_EQ(s.fraction(), 1.0);
    EXPECT_EQ(s.devices.size(), 1);
    EXPECT_EQ(s.exits[0].label(), " · Frankfurt");
    EXPECT_EQ(s.exits[0].up, std::nullopt);
    EXPECT_EQ(s.exitById(std::nullopt), std::nullopt);
    EXPECT_EQ(s.exitById(QString("y")), std::nullopt);
    EXPECT_EQ(KestrivonStatus{}.fraction(), 0.0);
    EXPECT_THROW(KestrivonStatus::fromJson(QJsonObject{{"quota_bytes", "10"}}), KestrivonDecodeError);
    EXPECT_THROW(KestrivonStatus::fromJson(QJsonObject{{"devices", QJsonArray{QJsonObject{}}}}),
                 KestrivonDecodeError);
}

TEST(Api, ListsProfilesByTheirRules) {
    const auto doc = QJsonDocument::fromJson(R"({"profiles":[
        {"name":"A","apps":{"windows":["a.exe",1,null],"android":"x"}},
        {"name":"B","listed":false},
        {"name":7},
        {"name":"A","listed":true}, 3]})");
    const auto list = KestrivonApi::profilesFromJson(doc.object());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], (KestrivonProfile{{}, "A", {"a.exe"}}));
    EXPECT_EQ(list[1].name, "A");
}

} // namespace kestrivon_test
} // namespace quelbor
