#include "app/features/identity/ip_registrar.h"

#include "app/net/api_exception.h"
#include "tests/support/gadget_texts.h"
#include "tests/support/qt_test.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <stdexcept>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

// Answers a registerable network; the challenge and the poll are read from the
// given answers as the service's would be.
class ScriptedIdentity : public IdentityRepository {
public:
    ScriptedIdentity(QJsonObject challenge, QJsonObject poll)
        : IdentityRepository(nullptr, [](QString) -> QCoro::Task<> { co_return; })
        , _challenge(std::move(challenge))
        , _poll(std::move(poll)) {}

    QCoro::Task<IdentityStatus> status() override {
        IdentityStatus s;
        s.currentIp = QStringLiteral("203.0.113.9");
        s.maxIps = 2;
        co_return s;
    }
    QCoro::Task<ProbeChallenge> startProbe(QString) override {
        co_return ProbeChallenge::fromJson(_challenge);
    }
    QCoro::Task<> triggerLookup(QString) override {
        if (lookupFails)
            throw std::runtime_error("lookup broke");
        co_return;
    }
    QCoro::Task<ProbeResult> pollProbe(QString) override { co_return ProbeResult::fromJson(_poll); }

    bool lookupFails = false;

private:
    QJsonObject _challenge;
    QJsonObject _poll;
};

IpRegistrarOptions quick() {
    IpRegistrarOptions o;
    o.pollInterval = 1ms;
    o.probeWindow = 2s;
    return o;
}

TEST(Registrar, TheTextsAreAllThere) {
    const QVariantMap texts = test::gadgetProperties(ipRegistrarTexts());
    EXPECT_EQ(texts.size(), 12);
    for (auto it = texts.begin(); it != texts.end(); ++it)
        EXPECT_FALSE(it.value().toString().isEmpty()) << it.key().toStdString();
    EXPECT_EQ(ipRegistrarTexts().networksFull, "سقف شبکه\u200cها پر است");
    EXPECT_EQ(ipRegistrarTexts().notRegistered, "ثبت خودکار این شبکه ممکن نشد.");
}

struct MalformedAnswer {
    const char* name;
    QJsonObject challenge;
    QJsonObject poll;
};

class RegistrarMalformed : public ::testing::TestWithParam<MalformedAnswer> {};

TEST_P(RegistrarMalformed, EndsTheAttemptRefused) {
    auto repo = std::make_shared<ScriptedIdentity>(GetParam().challenge, GetParam().poll);
    IpRegistrar registrar(
        repo, [] { return true; }, [] { return ConnectionPhase::connected; }, quick());
    EXPECT_NO_THROW(test::await(registrar.registerNow()));
    EXPECT_EQ(registrar.state().phase, RegistrarPhase::refused);
    EXPECT_EQ(registrar.messageText(), "پاسخ سرور قابل خواندن نبود.");
    EXPECT_FALSE(registrar.busy());
    EXPECT_FALSE(registrar.currentView().value("busy").toBool());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RegistrarMalformed,
    ::testing::Values(
        MalformedAnswer{"challengeNonceNumber", QJsonObject{{"nonce", 7}, {"hostname", "p.example"}},
                        QJsonObject{{"status", "matched"}}},
        MalformedAnswer{"challengeHostList", QJsonObject{{"nonce", "n"}, {"hostname", QJsonArray{}}},
                        QJsonObject{{"status", "matched"}}},
        MalformedAnswer{"pollMessageNumber", QJsonObject{{"nonce", "n"}, {"hostname", "p.example"}},
                        QJsonObject{{"status", "mismatch"}, {"message", 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Registrar, AnyOtherFailureEndsTheAttemptAndReachesTheCaller) {
    auto repo = std::make_shared<ScriptedIdentity>(QJsonObject{{"nonce", "n"}, {"hostname", "p.example"}},
                                                   QJsonObject{{"status", "matched"}});
    repo->lookupFails = true;
    IpRegistrar registrar(
        repo, [] { return true; }, [] { return ConnectionPhase::connected; }, quick());
    EXPECT_THROW(test::await(registrar.registerNow()), std::runtime_error);
    EXPECT_NE(registrar.state().phase, RegistrarPhase::proving);
    EXPECT_FALSE(registrar.busy());
}

// The service knows the network by its other address family (dual stack) but
// not the address it saw: the registrar proves and confirms that address, and
// the addresses screen offers it, while the consoles screen counts the home
// as registered already.
class DualStackIdentity : public IdentityRepository {
public:
    DualStackIdentity()
        : IdentityRepository(nullptr, [](QString) -> QCoro::Task<> { co_return; }) {}

    QCoro::Task<IdentityStatus> status() override {
        IdentityStatus s;
        s.currentIp = QStringLiteral("203.0.113.9");
        s.maxIps = 2;
        s.activeCount = confirmed ? 1 : 0;
        s.dualStack = true;
        s.currentIpRegistered = confirmed;
        co_return s;
    }
    QCoro::Task<ProbeChallenge> startProbe(QString ip) override {
        probed << ip;
        co_return ProbeChallenge{QStringLiteral("n"), QStringLiteral("p.example")};
    }
    QCoro::Task<ProbeResult> pollProbe(QString) override {
        ProbeResult r;
        r.status = ProbeOutcome::matched;
        co_return r;
    }
    QCoro::Task<AuthorizedIp> confirm(QString) override {
        confirmed = true;
        co_return AuthorizedIp{};
    }

    QStringList probed;
    bool confirmed = false;
};

TEST(Registrar, DualStackAloneLeavesTheAddressTheServiceSawToRegister) {
    auto repo = std::make_shared<DualStackIdentity>();
    IpRegistrar registrar(
        repo, [] { return true; }, [] { return ConnectionPhase::connected; }, quick());
    test::await(registrar.refreshStatus());
    EXPECT_EQ(registrar.state().phase, RegistrarPhase::idle);
    EXPECT_EQ(registrar.currentView().value("headline").toString(), "این شبکه ثبت نشده");
    EXPECT_TRUE(registrar.currentView().value("registerable").toBool());
    EXPECT_TRUE(registrar.currentView().value("highlighted").toBool());
    EXPECT_TRUE(registrar.homeRegistered()) << "the consoles screen's view of the home";

    test::await(registrar.registerNow());
    EXPECT_EQ(repo->probed, QStringList{"203.0.113.9"});
    EXPECT_EQ(registrar.state().phase, RegistrarPhase::registered);
    EXPECT_EQ(registrar.currentView().value("headline").toString(), "این شبکه ثبت شده است");
    EXPECT_FALSE(registrar.currentView().value("registerable").toBool());
}

// A status the service answers badly on a refresh: the page's error view
// (never its placeholders, nothing thrown to the crash log); a later good
// answer clears it.
class BadStatus : public ScriptedIdentity {
public:
    BadStatus()
        : ScriptedIdentity({}, {}) {}
    QCoro::Task<IdentityStatus> status() override {
        if (answer)
            co_return IdentityStatus::fromJson(*answer);
        throw ApiException::cutAnswer();
    }
    std::optional<QJsonObject> answer;
};

TEST(Registrar, AnUnreadableRefreshShowsTheErrorUntilAGoodOne) {
    auto repo = std::make_shared<BadStatus>();
    IpRegistrar registrar(
        repo, [] { return true; }, [] { return ConnectionPhase::off; }, quick());
    repo->answer = QJsonObject{{"active_count", 9223372036854775808.0}, {"max_ips", 2}};
    EXPECT_NO_THROW(test::await(registrar.refreshStatus()));
    EXPECT_FALSE(registrar.hasStatus());
    EXPECT_EQ(registrar.loadErrorText(), "پاسخ سرور قابل خواندن نبود.");

    repo->answer.reset();
    EXPECT_NO_THROW(test::await(registrar.refreshStatus()));
    EXPECT_EQ(registrar.loadErrorText(), ApiException::cutAnswer().message());

    repo->answer = QJsonObject{{"active_count", 1}, {"max_ips", 2}, {"current_ip", "203.0.113.9"}};
    test::await(registrar.refreshStatus());
    EXPECT_TRUE(registrar.hasStatus());
    EXPECT_EQ(registrar.loadErrorText(), "");
    EXPECT_EQ(registrar.countText(), "۱ از ۲");
}

} // namespace
} // namespace quelbor
