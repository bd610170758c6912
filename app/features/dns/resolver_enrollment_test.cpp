#include "app/features/dns/resolver_enrollment.h"

#include "app/features/dns/dns_test_support.h"
#include "app/net/secure_store.h"
#include "tests/support/qt_test.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quelbor {
namespace resolver_enrollment_test {

using test::await;
using test::FakeDevices;

ApiException network() {
    return ApiException("بدون شبکه", std::nullopt, std::nullopt, true);
}
ApiException status(int code, std::optional<QString> reason = std::nullopt) {
    return ApiException("پیام سرور", reason, code);
}

struct Case {
    const char* name;
    FakeDevices::Answer answer;
    bool stored;                            // an enrollment is in the secure store
    std::optional<EnrollmentBlock> failure; // none: an enrollment comes back
    QString url;                            // of the enrollment that comes back
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const QString kStoredUrl = "https://dns.example.test/dns-query/stored";
const QString kFreshUrl = "https://dns.example.test/dns-query/abc";

Device withoutToken() {
    auto d = FakeDevices::usable(41, kFreshUrl);
    d.hasToken = false;
    return d;
}

class EnrollmentTable : public ::testing::TestWithParam<Case> {};

TEST_P(EnrollmentTable, ObtainFollowsTheTable) {
    const Case& c = GetParam();
    auto store = std::make_shared<InMemorySecureStore>();
    if (c.stored) {
        await(store->write(ResolverEnrollment::urlKey, kStoredUrl));
        await(store->write(ResolverEnrollment::idKey, "9"));
    }
    auto devices = std::make_shared<FakeDevices>();
    devices->registerAnswer = c.answer;
    ResolverEnrollment enrollment(store, devices, "1.0.0+1");
    if (c.failure) {
        try {
            await(enrollment.obtain({}));
            FAIL() << "no failure";
        } catch (const EnrollmentFailure& f) {
            EXPECT_EQ(f.block(), *c.failure);
            if (std::holds_alternative<ApiException>(c.answer)) {
                EXPECT_EQ(f.message(), std::get<ApiException>(c.answer).message());
            }
        }
        return;
    }
    const Enrollment e = await(enrollment.obtain({"label", "windows", "model", "hash"}));
    EXPECT_EQ(e.dohUrl, c.url);
    EXPECT_EQ(store->values().value(ResolverEnrollment::urlKey), c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Enrollment, EnrollmentTable,
    ::testing::Values(
        Case{"Registered", FakeDevices::usable(41, kFreshUrl), true, {}, kFreshUrl},
        Case{"OfflineUsesStored", network(), true, {}, kStoredUrl},
        Case{"OfflineWithoutStored", network(), false, EnrollmentBlock::unreachable, {}},
        Case{"ServerErrorUsesStored", status(503), true, {}, kStoredUrl},
        Case{"ServiceUnavailableWithoutStored", status(503), false, EnrollmentBlock::issuingUnavailable, {}},
        Case{"AlreadyEnrolled",
             status(409, QString("device_already_enrolled")),
             true,
             EnrollmentBlock::deviceAlreadyEnrolled,
             {}},
        Case{"AtDeviceCap", status(409, QString("device_limit")), true, EnrollmentBlock::atDeviceCap, {}},
        Case{"RefusalIsNeverCovered", status(403), true, EnrollmentBlock::unreachable, {}},
        Case{"DeviceWithoutToken", withoutToken(), true, EnrollmentBlock::issuingUnavailable, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolverEnrollment, StoredEnrollmentHasNoSignedOutListAndIsNotRewritten) {
    auto store = std::make_shared<InMemorySecureStore>();
    auto devices = std::make_shared<FakeDevices>();
    devices->registerAnswer = FakeDevices::usable(41, kFreshUrl, {"laptop", "phone"});
    ResolverEnrollment enrollment(store, devices, "1.0.0+1");
    EXPECT_EQ(await(enrollment.obtain({"l", "windows", "m", "h"})).signedOut,
              (QStringList{"laptop", "phone"}));
    EXPECT_EQ(devices->lastVersion, "1.0.0+1");
    EXPECT_EQ(devices->lastIdentity.deviceIdHash, "h");
    EXPECT_EQ(store->values().value(ResolverEnrollment::idKey), "41");

    devices->registerAnswer = network();
    store->setFailWrites(true); // nothing may be written on the offline road
    const Enrollment offline = await(enrollment.obtain({}));
    EXPECT_EQ(offline.deviceId, 41);
    EXPECT_TRUE(offline.signedOut.isEmpty());
}

TEST(ResolverEnrollment, AnAnswerAfterTheSignOutStoresNothing) {
    auto store = std::make_shared<InMemorySecureStore>();
    auto devices = std::make_shared<FakeDevices>();
    devices->registerGate = AsyncCompletion<bool>();
    ResolverEnrollment enrollment(store, devices, "1.0.0+1");
    auto obtained = test::startTask(enrollment.obtain({"l", "windows", "m", "h"}));
    ASSERT_TRUE(test::spinUntil([&] { return devices->registrations == 1; }));
    await(enrollment.forget()); // the sign-out, while the service answers
    devices->registerGate->complete(true);
    ASSERT_TRUE(test::spinUntil([&] { return obtained->done; }));
    EXPECT_TRUE(obtained->errorAs<EnrollmentFailure>());
    EXPECT_TRUE(store->values().isEmpty()) << store->values().keys().join(',').toStdString();
    EXPECT_FALSE(await(enrollment.readCached()));

    // A new account's enrollment after it is stored as usual.
    devices->registerGate.reset();
    EXPECT_EQ(await(enrollment.obtain({})).deviceId, 41);
    EXPECT_EQ(store->values().value(ResolverEnrollment::idKey), "41");
}

TEST(ResolverEnrollment, RotateNeedsAParsableStoredId) {
    auto store = std::make_shared<InMemorySecureStore>();
    await(store->write(ResolverEnrollment::urlKey, kStoredUrl));
    await(store->write(ResolverEnrollment::idKey, "nine"));
    auto devices = std::make_shared<FakeDevices>();
    ResolverEnrollment enrollment(store, devices, "v");
    EXPECT_FALSE(await(enrollment.readCached()));
    try {
        await(enrollment.rotate());
        FAIL();
    } catch (const EnrollmentFailure& f) {
        EXPECT_EQ(f.block(), EnrollmentBlock::unreachable);
        EXPECT_EQ(f.message(), "این دستگاه هنوز ثبت نشده است.");
    }
    await(store->write(ResolverEnrollment::idKey, "41"));
    EXPECT_EQ(await(enrollment.rotate()).dohUrl, "https://dns.example.test/dns-query/new");
    devices->rotateAnswer = withoutToken();
    EXPECT_THROW(await(enrollment.rotate()), EnrollmentFailure);
    await(enrollment.forget());
    EXPECT_TRUE(store->values().isEmpty());
    EXPECT_FALSE(await(enrollment.readCached()));
}

TEST(DeviceRecords, ReadLenientlyButTyped) {
    auto obj = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    const auto d =
        Device::fromJson(obj(R"({"id":7.9,"label":"  ","doh_url":"   ","has_token":true,)"
                             R"("last_seen_at":"2026-01-02T03:04:05Z","signed_out":[" a ","",3]})"));
    EXPECT_EQ(d.id, 7);
    EXPECT_FALSE(d.label);
    EXPECT_FALSE(d.isUsable());
    EXPECT_TRUE(d.lastSeenAt);
    EXPECT_EQ(d.signedOut, QStringList{"a"});
    EXPECT_FALSE(Device::fromJson(QJsonObject{{"id", 1}, {"has_token", "true"}}).hasToken);
    EXPECT_THROW(Device::fromJson(QJsonObject{{"id", "1"}}), std::invalid_argument);

    const auto r = DeviceRoster::fromJson(obj(R"({"items":[{"id":1},5,{"id":"2"},{"label":"x"},{"id":3}]})"));
    ASSERT_EQ(r.items.size(), 2) << "entries without a numeric id are skipped";
    EXPECT_EQ(r.items[1].id, 3);
    EXPECT_EQ(r.maxDevices, 1);
    EXPECT_EQ(r.used, 0);
    EXPECT_TRUE(r.issuingAvailable);
    EXPECT_FALSE(DeviceRoster::fromJson(QJsonObject{{"issuing_available", false}}).issuingAvailable);
}

} // namespace resolver_enrollment_test
} // namespace quelbor
