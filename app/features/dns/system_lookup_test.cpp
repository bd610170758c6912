#include "app/features/dns/system_lookup.h"

#include "app/platform/simulated_windows_host.h"
#include "tests/support/qt_test.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

// Here a lookup through the system goes where the simulated adapters point,
// as Windows would send it: the first static IPv4 server of an active adapter.
TEST(SystemLookup, GoesWhereTheActiveSimulatedAdaptersPoint) {
    SimulatedHostTable t = SimulatedHostTable::demo(); // Wi-Fi automatic, Ethernet 1.1.1.1
    EXPECT_EQ(adapterDnsServer(t), QHostAddress("1.1.1.1"));
    for (auto& a : t.adapters)
        if (a.up)
            a.ipv4 = {"127.0.0.1"};
    EXPECT_EQ(adapterDnsServer(t), QHostAddress("127.0.0.1"));

    // As the DNS switcher leaves the file while connected.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("simulated_windows_host.json");
    EXPECT_EQ(simulatedDnsServer(file), std::nullopt) << "no table yet";
    SimulatedWindowsHost::writeFile(file, t);
    EXPECT_EQ(simulatedDnsServer(file), QHostAddress("127.0.0.1"));
    EXPECT_EQ(simulatedDnsServer({}), std::nullopt);

    t.adapters[0].up = t.adapters[1].up = false;
    t.adapters[2].ipv4 = {"9.9.9.9"};
    EXPECT_EQ(adapterDnsServer(t), std::nullopt) << "a down adapter is not asked; none: the machine's own";
}

TEST(SystemLookup, ALookupNobodyAnswersEndsAtItsLimit) {
    // 127.0.0.9:53 is nobody's here.
    test::await(
        lookupThrough(QHostAddress("127.0.0.9"), "p1.probe.quelbor.test", std::chrono::milliseconds(200)));
}

} // namespace
} // namespace quelbor
