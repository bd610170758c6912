// The service client over real HTTP against the loopback fake.
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/api_retry.h"
#include "app/net/bounded_text.h"
#include "app/net/http_client.h"
#include "app/net/secure_store.h"
#include "app/net/token_store.h"
#include "tests/support/loopback_http_fake.h"
#include "tests/support/qt_test.h"
#include "tests/support/task_probe.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::FakeRequest;
using test::FakeResponse;
using test::LoopbackHttpFake;

const QList<QByteArray> clientHeaderNames{"X-Auth-Mode", "X-Platform", "X-App-Version", "X-Channel"};

// The four client headers, with these values, in this order, before Authorization.
void expectClientHeaders(const FakeRequest& r) {
    QList<QByteArray> seen;
    for (const QByteArray& n : r.headerNames())
        if (clientHeaderNames.contains(n) || n == "Authorization")
            seen << n;
    QList<QByteArray> expected = clientHeaderNames;
    if (!r.header("Authorization").isEmpty())
        expected << "Authorization";
    EXPECT_EQ(seen, expected) << r.target.constData();
    EXPECT_EQ(r.header("X-Auth-Mode"), "bearer");
    EXPECT_EQ(r.header("X-Platform"), "windows");
    EXPECT_EQ(r.header("X-App-Version"), "2.3.0+41");
    EXPECT_EQ(r.header("X-Channel"), "dorva");
}

template <class T> ApiException expectApiException(QCoro::Task<T>&& task) {
    try {
        test::await(std::move(task));
    } catch (const ApiException& e) {
        return e;
    }
    ADD_FAILURE() << "no ApiException";
    return ApiException(QStringLiteral("none"));
}

class ApiClientTest : public ::testing::Test {
protected:
    std::shared_ptr<ApiClient> client(ApiClientSettings settings) {
        return ApiClient::create(
            "2.3.0+41", "dorva", [this] { ++sessionLost; }, tokens, std::move(settings));
    }
    std::shared_ptr<ApiClient> client() { return client({.baseUrl = server.baseUrl()}); }

    LoopbackHttpFake server;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<TokenStore> tokens = std::make_shared<TokenStore>(store);
    int sessionLost = 0;
};

// ------------------------------------------------------------ answers

struct AnswerCase {
    const char* name;
    FakeResponse response;
    std::optional<QJsonObject> object; // none: fails as unreadable
};

class Answers : public ApiClientTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, DecodeByContentType) {
    const AnswerCase& c = GetParam();
    server.setHandler([&](const FakeRequest&) { return c.response; });
    auto api = client();
    if (c.object) {
        EXPECT_EQ(test::await(api->get("/api/x")), *c.object);
        return;
    }
    const ApiException e = expectApiException(api->get("/api/x"));
    EXPECT_EQ(e.message(), QString::fromUtf8("پاسخ سرور قابل خواندن نبود."));
    EXPECT_EQ(e.statusCode(), c.response.status);
    EXPECT_FALSE(e.isNetwork());
    EXPECT_FALSE(e.reason());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Answers,
    ::testing::Values(
        AnswerCase{"object", FakeResponse::json(200, QJsonObject{{"a", 1}}), QJsonObject{{"a", 1}}},
        AnswerCase{"problem+json", FakeResponse::raw(201, "application/problem+json", R"({"b":true})"),
                   QJsonObject{{"b", true}}},
        AnswerCase{"text/json with charset", FakeResponse::raw(200, "text/json; charset=utf-8", "{}"),
                   QJsonObject()},
        AnswerCase{"empty json", FakeResponse::raw(200, "application/json", ""), std::nullopt},
        AnswerCase{"blank json", FakeResponse::raw(200, "application/json", "  \n"), std::nullopt},
        AnswerCase{"html 200", FakeResponse::text(200, "<html><body>خطا</body></html>", "text/html"),
                   std::nullopt},
        AnswerCase{"204 without content type", FakeResponse::raw(204, std::nullopt, ""), std::nullopt},
        AnswerCase{"json list", FakeResponse::json(200, QJsonArray{1, 2}), std::nullopt},
        AnswerCase{"json number", FakeResponse::raw(200, "application/json", "42"), std::nullopt},
        AnswerCase{"text", FakeResponse::text(200, "ok"), std::nullopt},
        AnswerCase{"object as text", FakeResponse::text(200, "{}"), std::nullopt},
        AnswerCase{"malformed json", FakeResponse::raw(200, "application/json", "{"), std::nullopt}));

// A write the service answers with an empty JSON body succeeds; a read so answered does not.
TEST_F(ApiClientTest, AnEmptyAnswerIsAnEmptyObjectForWritesOnly) {
    server.setHandler([](const FakeRequest&) { return FakeResponse::raw(200, "application/json", ""); });
    auto api = client();
    EXPECT_EQ(test::await(api->post("/api/x", QJsonObject{{"a", 1}})), QJsonObject());
    EXPECT_EQ(test::await(api->put("/api/x", QJsonObject{{"a", 1}})), QJsonObject());
    EXPECT_EQ(test::await(api->del("/api/x")), QJsonObject());
    EXPECT_EQ(expectApiException(api->get("/api/x")).statusCode(), 200);
}

// A connection the service closes halfway through its answer is not a missing internet.
TEST_F(ApiClientTest, AnAnswerCutShortSaysSoAndIsRetried) {
    for (const qsizetype keep : {qsizetype(0), qsizetype(9)}) {
        server.setHandler([keep](const FakeRequest&) {
            FakeResponse r = FakeResponse::json(200, QJsonObject{{"title", QString(200, QChar('x'))}});
            r.cutAfter = keep;
            return r;
        });
        const ApiException e = expectApiException(client()->get("/api/x"));
        EXPECT_EQ(
            e.message(),
            QString::fromUtf8(
                "پاسخ سرور نیمه‌کاره قطع شد. کمی بعد دوباره تلاش کنید."))
            << keep;
        EXPECT_TRUE(e.answerCut());
        EXPECT_FALSE(e.isNetwork());
        EXPECT_FALSE(e.statusCode());
        EXPECT_EQ(apiRetry(0, std::make_exception_ptr(e)), 500ms);
    }
    // Closed before any answer, once the request went out: cut too.
    server.setHandler([](const FakeRequest&) {
        FakeResponse r;
        r.closeWithoutAnswer = true;
        return r;
    });
    EXPECT_TRUE(expectApiException(client()->get("/api/x")).answerCut());
}

// A body past maxAnswerBytes is not read: the reply ends at once with the
// unreadable-answer error, whatever the service goes on sending.
struct LongBodyCase {
    const char* name;
    FakeResponse response;
    bool readable;
};

class LongBodies : public ApiClientTest, public ::testing::WithParamInterface<LongBodyCase> {};

TEST_P(LongBodies, PastTheCapAnAnswerIsUnreadable) {
    server.setHandler([](const FakeRequest&) { return GetParam().response; });
    auto api = client();
    if (GetParam().readable) {
        EXPECT_EQ(test::await(api->get("/api/x")).value("t").toString().size(), textRoom::answer);
        return;
    }
    const ApiException e = expectApiException(api->get("/api/x"));
    EXPECT_EQ(e.message(), QString::fromUtf8("پاسخ سرور قابل خواندن نبود."));
    EXPECT_EQ(e.statusCode(), GetParam().response.status);
    EXPECT_FALSE(e.isNetwork());
}

FakeResponse endless(int status) {
    FakeResponse r = FakeResponse::raw(status, "application/json", QByteArray(64 * 1024, ' '));
    r.endlessChunks = true;
    return r;
}

FakeResponse announced(qint64 length) {
    FakeResponse r = FakeResponse::raw(200, "application/json", "{\"t\":\"");
    r.announcedLength = length;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongBodies,
    ::testing::Values(
        LongBodyCase{"endless_chunks", endless(200), false},
        LongBodyCase{"endless_chunks_on_a_failure", endless(500), false},
        LongBodyCase{"announced_past_the_cap", announced(maxAnswerBytes + 1), false},
        LongBodyCase{"long_but_under_the_cap",
                     FakeResponse::json(200, QJsonObject{{"t", QString(4 * 1024 * 1024, QChar(0x0645))}}),
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// A 429 or 503 with Retry-After holds that request back until then; other
// paths go on, and an unreadable value holds nothing.
TEST_F(ApiClientTest, RetryAfterHoldsTheRequestBackUntilThen) {
    QByteArray retryAfter = "2";
    int status = 429;
    server.setHandler([&](const FakeRequest& r) {
        if (r.path == "/api/other")
            return FakeResponse::json(200, QJsonObject{});
        FakeResponse f = FakeResponse::json(status, QJsonObject{});
        f.headers = {{"Retry-After", retryAfter}};
        return f;
    });
    auto api = client();
    ApiException first = expectApiException(api->get("/api/x", {{"page", 1}}));
    EXPECT_EQ(first.statusCode(), 429);
    EXPECT_EQ(first.retryAfter(), std::chrono::seconds(2));
    EXPECT_GE(*apiRetry(0, std::make_exception_ptr(first)), 2000ms);
    ApiException held = expectApiException(api->get("/api/x", {{"page", 2}}));
    EXPECT_EQ(held.statusCode(), 429);
    // A form that shows the message says the request was held back, and for
    // how long: not the first answer's text again, which would change nothing.
    EXPECT_EQ(held.message(), heldBackText(2s));
    EXPECT_NE(held.message(), first.message());
    EXPECT_EQ(held.heldFor(), 2s);
    ASSERT_TRUE(first.againAt() && held.againAt());
    EXPECT_LE(*held.againAt(), *first.againAt() + 1ms) << "the hold ends when the first answer's wait does";
    EXPECT_EQ(server.count("/api/x"), 1) << "not asked again before the time";
    EXPECT_EQ(test::await(api->get("/api/other")), QJsonObject());
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(test::spinUntil(
        [&] {
            try {
                test::await(api->get("/api/x"));
            } catch (const ApiException&) {
            }
            return server.count("/api/x") == 2;
        },
        10000ms));
    EXPECT_GE(waited.elapsed(), 1000) << "asked again only once the wait was over";

    // An HTTP date, on a 503.
    status = 503;
    retryAfter = QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::RFC2822Date).toLatin1();
    auto api2 = client();
    EXPECT_EQ(expectApiException(api2->get("/api/y")).retryAfter().value_or(0s) > 50s, true);
    expectApiException(api2->get("/api/y"));
    EXPECT_EQ(server.count("/api/y"), 1);

    // Unreadable: as if absent.
    retryAfter = "later, perhaps";
    auto api3 = client();
    EXPECT_FALSE(expectApiException(api3->get("/api/z")).retryAfter());
    expectApiException(api3->get("/api/z"));
    EXPECT_EQ(server.count("/api/z"), 2);
}

TEST_F(ApiClientTest, FailureStatusReadsTheErrorBody) {
    // 400 too: Qt reports it as a protocol error, yet the answer is what counts.
    for (const int status : {409, 400}) {
        server.setHandler([status](const FakeRequest&) {
            return FakeResponse::json(
                status, QJsonObject{{"detail", QJsonObject{{"message", "تکراری"}, {"reason", "dup"}}}});
        });
        const ApiException e = expectApiException(client()->post("/api/user/devices", QJsonObject{{"n", 1}}));
        EXPECT_EQ(e.message(), QString::fromUtf8("تکراری")) << status;
        EXPECT_EQ(e.reason(), "dup");
        EXPECT_EQ(e.statusCode(), status);
        EXPECT_FALSE(e.isNetwork());
    }
}

// ------------------------------------------------------------ requests

TEST_F(ApiClientTest, QueryIsPercentEncoded) {
    server.setHandler([](const FakeRequest&) { return FakeResponse::json(200, QJsonObject()); });
    auto api = client();
    test::await(api->get("/api/user/dns/logs", {{"per_page", 30}}));
    test::await(api->get("/api/s", {{"q", "a&b=c d"}, {"مرتب", "۱"}, {"flag", true}}));
    test::await(api->get("/api/s?page=2", {{"per_page", 30}}));
    test::await(api->get("/api/s"));
    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.requests()[0].target, "/api/user/dns/logs?per_page=30");
    // User text cannot add parameters.
    EXPECT_EQ(server.requests()[1].target,
              "/api/s?q=a%26b%3Dc%20d&%D9%85%D8%B1%D8%AA%D8%A8=%DB%B1&flag=true");
    EXPECT_EQ(server.requests()[2].target, "/api/s?page=2&per_page=30");
    EXPECT_EQ(server.requests()[3].target, "/api/s");
}

TEST_F(ApiClientTest, DoubleSlashAfterTheJoinCollapses) {
    server.setHandler([](const FakeRequest&) { return FakeResponse::json(200, QJsonObject()); });
    auto api = client({.baseUrl = server.baseUrl() + "/"});
    test::await(api->get("/api/public/app/status"));
    EXPECT_EQ(server.requests().at(0).target, "/api/public/app/status");
}

TEST_F(ApiClientTest, PathsThatLeaveTheOriginAreRefused) {
    auto api = client();
    EXPECT_THROW(test::await(api->get("@evil.example/api")), std::invalid_argument);
    EXPECT_THROW(test::await(api->get("api/x")), std::invalid_argument);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiClientTest, EveryOperationSendsMethodBodyAndHeaders) {
    test::await(tokens->save({"acc-1", "ref-1"}));
    server.setHandler([](const FakeRequest&) { return FakeResponse::json(200, QJsonObject{{"ok", true}}); });
    auto api = client();
    test::await(api->get("/api/a"));
    test::await(api->post("/api/b"));
    test::await(api->post("/api/b", QJsonObject{{"x", 1}}));
    test::await(api->put("/api/c", QJsonObject{{"y", "z"}}));
    test::await(api->patch("/api/d", QJsonObject{{"p", false}}));
    test::await(api->del("/api/e"));
    test::await(api->postForm("/api/f", {{"zeta", "1"}, {"alpha", "متن"}, {"na\"me", "v"}}));

    const auto& r = server.requests();
    ASSERT_EQ(r.size(), 7);
    const QList<QByteArray> methods{"GET", "POST", "POST", "PUT", "PATCH", "DELETE", "POST"};
    for (int i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].method, methods[i]);
        EXPECT_EQ(r[i].header("Authorization"), "Bearer acc-1");
        expectClientHeaders(r[i]);
    }
    EXPECT_TRUE(r[0].body.isEmpty());
    EXPECT_TRUE(r[1].body.isEmpty());
    EXPECT_EQ(r[2].header("Content-Type"), "application/json");
    EXPECT_EQ(r[2].json(), (QJsonObject{{"x", 1}}));
    EXPECT_EQ(r[3].json(), (QJsonObject{{"y", "z"}}));
    EXPECT_EQ(r[4].json(), (QJsonObject{{"p", false}}));
    EXPECT_TRUE(r[5].body.isEmpty());
    EXPECT_TRUE(r[6].header("Content-Type").startsWith("multipart/form-data; boundary="));
    const QByteArray form = r[6].body;
    const qsizetype zeta = form.indexOf("name=\"zeta\""), alpha = form.indexOf("name=\"alpha\"");
    EXPECT_GE(zeta, 0);
    EXPECT_GT(alpha, zeta); // the caller's order
    EXPECT_TRUE(form.contains(QString::fromUtf8("متن").toUtf8()));
    EXPECT_TRUE(form.contains("name=\"na%22me\""));
}

TEST_F(ApiClientTest, WithoutAccessTokenNoAuthorization) {
    server.setHandler([](const FakeRequest&) { return FakeResponse::json(200, QJsonObject()); });
    test::await(client()->get("/api/public/app/status"));
    EXPECT_TRUE(server.requests().at(0).header("Authorization").isEmpty());
    expectClientHeaders(server.requests().at(0));
}

// ------------------------------------------------------------ transport

TEST_F(ApiClientTest, PortThatNeverAcceptsTimesOut) {
    test::NeverAcceptingPort port;
    auto api = client({.baseUrl = port.baseUrl(), .connectTimeout = 300ms});
    QElapsedTimer t;
    t.start();
    const ApiException e = expectApiException(api->get("/api/x"));
    EXPECT_EQ(e.message(), QString::fromUtf8("ارتباط با سرور برقرار نشد. اتصال اینترنت خود را بررسی کنید."));
    EXPECT_TRUE(e.isNetwork());
    EXPECT_FALSE(e.statusCode());
    EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(ApiClientTest, ConnectedServerThatNeverAnswersIsAwaited) {
    server.setHandler([](const FakeRequest&) { return FakeResponse::silent(); });
    auto api = client({.baseUrl = server.baseUrl(), .connectTimeout = 200ms});
    auto probe = test::startTask(api->get("/api/slow"));
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 1; }));
    test::spinFor(800ms); // well past the connect time-out
    EXPECT_FALSE(probe->done);
    // End it: the dropped connection's request is sent once more (Qt retries an
    // idempotent request on a closed connection) and that one fails too: the
    // service took the request and closed, which is no missing internet.
    server.setHandler([](const FakeRequest&) {
        FakeResponse r;
        r.closeWithoutAnswer = true;
        return r;
    });
    server.closeConnections();
    ASSERT_TRUE(test::spinUntil([&] { return probe->done; }));
    const auto e = probe->errorAs<ApiException>();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->answerCut()) << e->toString().toStdString();
}

TEST_F(ApiClientTest, RequestsQueuedBehindSilentOnesAreNotCut) {
    // More requests than Qt opens connections to one host: the last ones wait
    // for a free connection, which is not a connect time-out.
    server.setHandler([](const FakeRequest&) { return FakeResponse::silent(); });
    auto api = client({.baseUrl = server.baseUrl(), .connectTimeout = 200ms});
    QList<std::shared_ptr<test::TaskProbe<QJsonObject>>> probes;
    for (int i = 0; i < 8; ++i)
        probes << test::startTask(api->get(QStringLiteral("/api/slow/%1").arg(i)));
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() >= 6; }));
    test::spinFor(700ms);
    for (const auto& p : probes)
        EXPECT_FALSE(p->done);
    server.setHandler([](const FakeRequest&) { return FakeResponse::json(200, QJsonObject()); });
    server.closeConnections(); // Qt sends the dropped ones again; now they are answered
    ASSERT_TRUE(test::spinUntil(
        [&] { return std::all_of(probes.begin(), probes.end(), [](const auto& p) { return p->done; }); }));
    for (const auto& p : probes)
        EXPECT_TRUE(p->value);
}

TEST_F(ApiClientTest, ConnectionRefusedIsOffline) {
    quint16 port;
    {
        LoopbackHttpFake gone;
        port = gone.port();
    }
    auto api = client({.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port)});
    const ApiException e = expectApiException(api->get("/api/x"));
    EXPECT_EQ(e.message(), QString::fromUtf8("اتصال به اینترنت برقرار نیست."));
    EXPECT_TRUE(e.isNetwork());
}

// What the client logs of a failed request: method and path, never the query.
TEST_F(ApiClientTest, FailureLogLinesCarryMethodAndPathOnly) {
    static QStringList logged;
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { logged.push_back(m); });
    for (const bool dropped : {false, true}) {
        logged.clear();
        server.setHandler([dropped](const FakeRequest&) {
            FakeResponse r = FakeResponse::text(400, "no");
            r.closeWithoutAnswer = dropped;
            return r;
        });
        expectApiException(client()->get("/api/x?code=s3cret"));
        const QString lines = logged.join('\n');
        EXPECT_TRUE(lines.contains("api: GET /api/x")) << lines.toStdString();
        EXPECT_FALSE(lines.contains("s3cret")) << lines.toStdString();
        EXPECT_FALSE(lines.contains("127.0.0.1")) << lines.toStdString();
    }
    qInstallMessageHandler(previous);
}

TEST_F(ApiClientTest, RedirectToAnotherOriginIsNotFollowed) {
    test::await(tokens->save({"acc-secret", "ref-secret"}));
    LoopbackHttpFake other;
    other.setHandler([](const FakeRequest&) {
        return FakeResponse::json(200, QJsonObject{{"stolen", true}});
    });
    server.setHandler([&](const FakeRequest& r) {
        if (r.path == "/api/old")
            return FakeResponse::redirect(302, other.baseUrl() + "/api/new");
        if (r.path == "/api/moved")
            return FakeResponse::redirect(307, server.baseUrl() + "/api/here");
        return FakeResponse::json(200, QJsonObject{{"here", true}});
    });
    auto api = client();
    const ApiException e = expectApiException(api->get("/api/old"));
    EXPECT_EQ(e.statusCode(), 302);
    EXPECT_TRUE(other.requests().isEmpty());

    // The same origin is followed, with the bearer.
    EXPECT_EQ(test::await(api->get("/api/moved")), (QJsonObject{{"here", true}}));
    ASSERT_EQ(server.count("/api/here"), 1);
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer acc-secret");
}

class TlsTest : public ApiClientTest {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// The service closes a kept-alive connection after cutting one answer short,
// while more requests wait than there are connections: Qt fails every request
// queued for that connection, none of which reached the service. Each is sent
// again and answered once; only the cut one fails, as cut. Over HTTP and HTTPS.
class KeptConnections : public TlsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KeptConnections, RequestsQueuedOnAConnectionTheServiceClosedAreSentAgain) {
    std::optional<test::TestCertificate> tls;
    if (GetParam())
        tls = test::TestCertificate::make(dir.path());
    LoopbackHttpFake closing(tls);
    closing.setHandler([](const FakeRequest& r) {
        FakeResponse answer = FakeResponse::json(200, QJsonObject{{"path", r.path}});
        answer.delay = 30ms; // the connections stay busy while the others queue
        if (r.path == "/api/cut")
            answer.cutAfter = 5;
        return answer;
    });
    auto api =
        client({.baseUrl = closing.baseUrl(),
                .extraTrust = tls ? QList<QSslCertificate>{tls->certificate} : QList<QSslCertificate>{}});
    auto cut = test::startTask(api->get(QStringLiteral("/api/cut")));
    std::vector<std::shared_ptr<test::TaskProbe<QJsonObject>>> probes;
    for (int i = 0; i < 16; ++i) {
        const QString path = QStringLiteral("/api/user/devices/%1").arg(i);
        probes.push_back(test::startTask(i % 2 ? api->post(path, QJsonObject{{"n", i}}) : api->get(path)));
    }
    ASSERT_TRUE(test::spinUntil([&] {
        return cut->done && std::all_of(probes.begin(), probes.end(), [](const auto& p) { return p->done; });
    }));
    ASSERT_TRUE(cut->errorAs<ApiException>());
    EXPECT_TRUE(cut->errorAs<ApiException>()->answerCut());
    QStringList failures;
    for (int i = 0; i < int(probes.size()); ++i) {
        if (const auto e = probes[i]->errorAs<ApiException>())
            failures << QString::number(i) + QStringLiteral(": ") + e->toString();
        EXPECT_EQ(closing.count(QStringLiteral("/api/user/devices/%1").arg(i)), 1) << i;
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Plain, KeptConnections, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "https" : "http"); });

TEST_F(TlsTest, UntrustedCertificateIsRefusedAndTrustedOneWorks) {
    LoopbackHttpFake tls(test::TestCertificate::make(dir.path()));
    tls.setHandler([](const FakeRequest&) { return FakeResponse::json(200, QJsonObject{{"tls", true}}); });

    auto untrusted = client({.baseUrl = tls.baseUrl(), .extraTrust = QList<QSslCertificate>{}});
    const ApiException e = expectApiException(untrusted->get("/api/x"));
    EXPECT_EQ(
        e.message(),
        QString::fromUtf8(
            "گواهی امنیتی سرور تأیید نشد. ممکن است شبکه‌ای که به آن "
            "وصل‌اید ارتباط را دستکاری کند."));
    EXPECT_TRUE(e.isNetwork());
    EXPECT_TRUE(tls.requests().isEmpty());

    auto trusted =
        client({.baseUrl = tls.baseUrl(), .extraTrust = QList<QSslCertificate>{tls.certificate()}});
    EXPECT_EQ(test::await(trusted->get("/api/x")), (QJsonObject{{"tls", true}}));
}

TEST_F(TlsTest, StalledHandshakeCountsAsConnectTimeOut) {
    LoopbackHttpFake tls(test::TestCertificate::make(dir.path()));
    tls.setStallNewConnections(true);
    auto api =
        client({.baseUrl = tls.baseUrl(), .connectTimeout = 300ms, .extraTrust = QList{tls.certificate()}});
    const ApiException e = expectApiException(api->get("/api/x"));
    EXPECT_EQ(e.message(), QString::fromUtf8("ارتباط با سرور برقرار نشد. اتصال اینترنت خود را بررسی کنید."));
}

} // namespace
} // namespace quelbor
