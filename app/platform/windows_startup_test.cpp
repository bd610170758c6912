#include "app/platform/windows_startup.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

class WindowsStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_home.isValid());
        _saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", _home.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", _saved); }
    QString read() const {
        QFile f(WindowsStartup::location());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QTemporaryDir _home;
    QByteArray _saved;
};

TEST_F(WindowsStartupTest, IsWrittenReadBackAndRemoved) {
    const QString program = "/opt/Quelbor DNS/bin/quelbor_dns";
    EXPECT_EQ(WindowsStartup::location(), _home.path() + "/autostart/quelbor_dns.desktop");
    EXPECT_FALSE(WindowsStartup::isEnabled(program));
    ASSERT_TRUE(WindowsStartup::setEnabled(true, program));
    const QString entry = read();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Quelbor DNS/bin/quelbor_dns\" --minimised\n"))
        << entry.toStdString();
    EXPECT_TRUE(WindowsStartup::isEnabled(program));
    EXPECT_TRUE(WindowsStartup::isEnabled("/OPT/quelbor dns/BIN/quelbor_dns"));
    // Another install's entry is not ours, and writing replaces it.
    EXPECT_FALSE(WindowsStartup::isEnabled("/usr/bin/quelbor_dns"));
    ASSERT_TRUE(WindowsStartup::setEnabled(true, "/usr/bin/quelbor_dns"));
    EXPECT_FALSE(WindowsStartup::isEnabled(program));
    ASSERT_TRUE(WindowsStartup::setEnabled(false, program));
    EXPECT_FALSE(QFile::exists(WindowsStartup::location()));
    // Removing an absent entry changes nothing and succeeds.
    EXPECT_TRUE(WindowsStartup::setEnabled(false, program));
}

TEST_F(WindowsStartupTest, AnExecPathWithReservedCharactersIsEscaped) {
    const QString program = "/home/u/$bin/a\"b\\c";
    ASSERT_TRUE(WindowsStartup::setEnabled(true, program));
    EXPECT_TRUE(read().contains("Exec=\"/home/u/\\\\$bin/a\\\\\"b\\\\\\\\c\" --minimised"))
        << read().toStdString();
    EXPECT_TRUE(WindowsStartup::isEnabled(program));
}

TEST_F(WindowsStartupTest, ARefusedWriteReportsFalse) {
    // The autostart folder's place is taken by a file.
    QFile blocker(_home.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(WindowsStartup::setEnabled(true, "/usr/bin/quelbor_dns"));
}

} // namespace
} // namespace quelbor
