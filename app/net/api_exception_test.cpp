#include "app/net/api_exception.h"
#include "app/net/api_retry.h"
#include "app/net/http_client.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

const char* const text4xx = "درخواست انجام نشد.";

struct ResponseCase {
    const char* name;
    std::optional<int> status; // none: no answer
    QByteArray contentType;
    QByteArray body;
    const char* message;
    std::optional<QString> reason;
    bool hasDetail;
};

class FromResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(FromResponse, ReadsTheErrorBody) {
    const ResponseCase& c = GetParam();
    std::optional<HttpAnswer> answer;
    if (c.status)
        answer = HttpAnswer{*c.status, decodeBody(c.contentType, c.body)};
    const ApiException e = ApiException::from(HttpFailure(HttpFailure::Kind::badResponse, answer, "test"));
    EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
    EXPECT_EQ(e.reason(), c.reason) << c.name;
    EXPECT_EQ(e.statusCode(), c.status) << c.name;
    EXPECT_FALSE(e.isNetwork());
    EXPECT_EQ(e.detail().has_value(), c.hasDetail) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FromResponse,
    ::testing::Values(
        ResponseCase{
            "detail map", 409, "application/json",
            R"({"detail":{"message":"این دستگاه قبلا ثبت شده است.","reason":"device_already_enrolled","id":7}})",
            "این دستگاه قبلا ثبت شده است.", "device_already_enrolled", true},
        ResponseCase{"detail map without message", 409, "application/json", R"({"detail":{"reason":"x"}})",
                     text4xx, "x", true},
        ResponseCase{"reason that is a number", 400, "application/json",
                     R"({"detail":{"message":"m","reason":5}})", "m", std::nullopt, true},
        ResponseCase{"detail list", 422, "application/json", R"({"detail":[{"loc":["body","x"]}]})",
                     "اطلاعات ارسال‌شده معتبر نیست.", "validation_error", false},
        ResponseCase{"detail text", 400, "application/json", R"({"detail":"شماره نامعتبر است."})",
                     "شماره نامعتبر است.", std::nullopt, false},
        ResponseCase{"empty detail text", 404, "application/json", R"({"detail":""})", "موردی پیدا نشد.",
                     std::nullopt, false},
        ResponseCase{"detail number", 403, "application/json", R"({"detail":3})", "به این بخش دسترسی ندارید.",
                     std::nullopt, false},
        ResponseCase{"401 html", 401, "text/html", "<html>no</html>", "برای ادامه باید وارد حساب خود شوید.",
                     std::nullopt, false},
        ResponseCase{
            "429", 429, "application/json", "{}",
            "تعداد درخواست‌ها زیاد بود. کمی بعد دوباره تلاش کنید.",
            std::nullopt, false},
        ResponseCase{"418", 418, "", "", text4xx, std::nullopt, false},
        ResponseCase{
            "502 without body", 502, "", "",
            "سرور در حال حاضر پاسخ نمی‌دهد. کمی بعد دوباره تلاش کنید.",
            std::nullopt, false},
        ResponseCase{
            "malformed json", 500, "application/json", "{\"detail\":",
            "سرور در حال حاضر پاسخ نمی‌دهد. کمی بعد دوباره تلاش کنید.",
            std::nullopt, false},
        ResponseCase{"no answer", std::nullopt, "", "", "خطای ناشناخته‌ای رخ داد.",
                     std::nullopt, false}));

TEST(ApiException, DetailKeysAreKept) {
    const HttpAnswer a{409, decodeBody("application/json", R"({"detail":{"reason":"r","limit":3}})")};
    const ApiException e = ApiException::fromResponse(a);
    ASSERT_TRUE(e.detail());
    EXPECT_EQ(e.detail()->value("limit").toInt(), 3);
}

struct KindCase {
    HttpFailure::Kind kind;
    const char* message;
    bool isNetwork;
};

class FromKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FromKind, MapsTheKind) {
    const ApiException e = ApiException::from(HttpFailure(GetParam().kind, std::nullopt, "test"));
    EXPECT_EQ(e.message(), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(e.isNetwork(), GetParam().isNetwork);
    EXPECT_FALSE(e.statusCode());
    EXPECT_FALSE(e.reason());
}

const char* const timeoutText = "ارتباط با سرور برقرار نشد. اتصال اینترنت خود را بررسی کنید.";
const char* const offlineText = "اتصال به اینترنت برقرار نیست.";

INSTANTIATE_TEST_SUITE_P(
    Table, FromKind,
    ::testing::Values(
        KindCase{HttpFailure::Kind::connectTimeout, timeoutText, true},
        KindCase{HttpFailure::Kind::sendTimeout, timeoutText, true},
        KindCase{HttpFailure::Kind::receiveTimeout, timeoutText, true},
        KindCase{
            HttpFailure::Kind::badCertificate,
            "گواهی امنیتی سرور تأیید نشد. ممکن است شبکه‌ای که به آن وصل‌اید ارتباط را دستکاری کند.",
            true},
        KindCase{HttpFailure::Kind::cancel, "درخواست لغو شد.", false},
        KindCase{
            HttpFailure::Kind::cutAnswer,
            "پاسخ سرور نیمه‌کاره قطع شد. کمی بعد دوباره تلاش کنید.",
            false},
        KindCase{HttpFailure::Kind::connectionError, offlineText, true},
        KindCase{HttpFailure::Kind::unknown, offlineText, true}));

TEST(ApiException, TextForm) {
    const ApiException cancelled =
        ApiException::from(HttpFailure(HttpFailure::Kind::cancel, std::nullopt, "t"));
    EXPECT_EQ(cancelled.toString(), QString::fromUtf8("ApiException(null, null): درخواست لغو شد."));
    EXPECT_STREQ(cancelled.what(), "ApiException(null, null): درخواست لغو شد.");
    const ApiException e(QStringLiteral("m"), QStringLiteral("r"), 409);
    EXPECT_EQ(e.toString(), "ApiException(409, r): m");
}

// ---------------------------------------------------------------- apiRetry

struct RetryCase {
    const char* name;
    std::function<std::exception_ptr()> error;
    std::optional<std::chrono::milliseconds> first; // delay at retryCount 0
};

std::exception_ptr api(std::optional<int> status, bool network = false) {
    return std::make_exception_ptr(ApiException(QStringLiteral("x"), std::nullopt, status, network));
}

class ApiRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(ApiRetry, DecidesTheFirstRetry) {
    EXPECT_EQ(apiRetry(0, GetParam().error()), GetParam().first) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApiRetry,
    ::testing::Values(
        RetryCase{"network failure", [] { return api(std::nullopt, true); }, 500ms},
        RetryCase{"502", [] { return api(502); }, 500ms}, RetryCase{"500", [] { return api(500); }, 500ms},
        RetryCase{"408", [] { return api(408); }, 500ms}, RetryCase{"429", [] { return api(429); }, 500ms},
        RetryCase{"409", [] { return api(409); }, std::nullopt},
        RetryCase{"401", [] { return api(401); }, std::nullopt},
        RetryCase{"cancelled (no status, not network)", [] { return api(std::nullopt); }, std::nullopt},
        RetryCase{"unreadable 200", [] { return api(200); }, std::nullopt},
        RetryCase{"answer cut short",
                  [] {
                      return std::make_exception_ptr(
                          ApiException::from(HttpFailure(HttpFailure::Kind::cutAnswer, std::nullopt, "t")));
                  },
                  500ms},
        RetryCase{"429 asking for 30 s",
                  [] {
                      return std::make_exception_ptr(
                          ApiException::fromResponse(HttpAnswer{429, {}, std::chrono::seconds(30)}));
                  },
                  30000ms},
        RetryCase{"503 asking for less than the back-off",
                  [] {
                      return std::make_exception_ptr(
                          ApiException::fromResponse(HttpAnswer{503, {}, std::chrono::seconds(0)}));
                  },
                  500ms},
        RetryCase{"other exception", [] { return std::make_exception_ptr(std::runtime_error("x")); }, 500ms},
        RetryCase{"programming error", [] { return std::make_exception_ptr(std::logic_error("x")); },
                  std::nullopt},
        RetryCase{"out of range", [] { return std::make_exception_ptr(std::out_of_range("x")); },
                  std::nullopt},
        RetryCase{"bad optional access", [] { return std::make_exception_ptr(std::bad_optional_access()); },
                  std::nullopt}));

TEST(ApiRetry, DoublesThenGivesUp) {
    const auto e502 = api(502);
    EXPECT_EQ(apiRetry(0, e502), 500ms);
    EXPECT_EQ(apiRetry(1, e502), 1000ms);
    EXPECT_EQ(apiRetry(2, e502), 2000ms);
    EXPECT_EQ(apiRetry(3, e502), std::nullopt);
    EXPECT_EQ(apiRetry(4, e502), std::nullopt);
}

// ---------------------------------------------------------------- Retry-After

struct RetryAfterCase {
    const char* value;
    std::optional<std::chrono::seconds> wait;
};

class RetryAfter : public ::testing::TestWithParam<RetryAfterCase> {};

TEST_P(RetryAfter, ReadsSecondsOrADate) {
    const QDateTime now = QDateTime::fromString("2026-03-01T12:00:00Z", Qt::ISODate);
    EXPECT_EQ(parseRetryAfter(GetParam().value, now), GetParam().wait) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetryAfter,
    ::testing::Values(RetryAfterCase{"120", std::chrono::seconds(120)},
                      RetryAfterCase{" 7 ", std::chrono::seconds(7)}, RetryAfterCase{"0", std::nullopt},
                      RetryAfterCase{"86400", std::chrono::seconds(3600)},
                      RetryAfterCase{"99999999999999999999999", std::chrono::seconds(3600)},
                      RetryAfterCase{"Sun, 01 Mar 2026 12:01:30 GMT", std::chrono::seconds(90)},
                      RetryAfterCase{"Sun, 01 Mar 2026 11:59:00 GMT", std::nullopt},
                      RetryAfterCase{"Mon, 01 Mar 2027 12:00:00 GMT", std::chrono::seconds(3600)},
                      RetryAfterCase{"-5", std::nullopt}, RetryAfterCase{"1.5", std::nullopt},
                      RetryAfterCase{"soon", std::nullopt}, RetryAfterCase{"", std::nullopt}));

} // namespace
} // namespace quelbor
