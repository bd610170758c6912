#include "app/core/device_identity.h"

#include "tests/support/qt_test.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

DeviceIdentity::NameSource named(std::optional<QString> n) {
    return [n] { return n; };
}

TEST(DeviceIdentity, NewIdIsKeptAndReused) {
    auto prefs = SharedPreferences::inMemory();
    const auto a = test::await(DeviceIdentity::load(prefs, named("desk")));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(a.deviceIdHash).hasMatch())
        << a.deviceIdHash.toStdString();
    EXPECT_EQ(test::await(DeviceIdentity::load(prefs, named("desk"))).deviceIdHash, a.deviceIdHash);
}

TEST(DeviceIdentity, ShortStoredIdsAreReplaced) {
    auto prefs = SharedPreferences::inMemory();
    prefs->setString(DeviceIdentity::storageKey, "abc");
    EXPECT_EQ(test::await(DeviceIdentity::load(prefs, named("x"))).deviceIdHash.size(), 32);
    prefs->setString(DeviceIdentity::storageKey, "abcdefgh");
    EXPECT_EQ(test::await(DeviceIdentity::load(prefs, named("x"))).deviceIdHash, "abcdefgh");
}

TEST(DeviceIdentity, Describe) {
    const QString seventy(70, QChar('n'));
    const struct {
        std::optional<QString> name;
        QString label, model, platform;
    } cases[] = {
        {QString("  Office-PC \n"), "Office-PC", "Office-PC", "windows"},
        {seventy, QString(60, QChar('n')), QString(60, QChar('n')), "windows"},
        {QString("    "), "رایانهٔ ویندوز", "", "windows"},
        {std::nullopt, "دستگاه", "windows", "other"},
    };
    for (const auto& c : cases) {
        const auto d = DeviceIdentity::describe(named(c.name));
        EXPECT_EQ(d.label, c.label);
        EXPECT_EQ(d.model, c.model);
        EXPECT_EQ(d.platform, c.platform);
    }
}

TEST(DeviceIdentity, ProviderComputesOnce) {
    auto prefs = SharedPreferences::inMemory();
    DeviceIdentityHolder holder(prefs, named("a"));
    const auto first = test::await(holder.identity());
    prefs->remove(DeviceIdentity::storageKey);
    EXPECT_EQ(test::await(holder.identity()), first);
}

} // namespace
} // namespace quelbor
