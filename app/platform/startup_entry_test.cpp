#include "app/platform/startup_entry.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

class StartupEntry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_home.isValid());
        _saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", _home.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", _saved); }
    QString read() const {
        QFile f(startup_entry::location());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QTemporaryDir _home;
    QByteArray _saved;
};

TEST_F(StartupEntry, IsWrittenReadBackAndRemoved) {
    const QString program = "/opt/Quelbor DNS/bin/quelbor_dns";
    EXPECT_EQ(startup_entry::location(), _home.path() + "/autostart/quelbor_dns.desktop");
    EXPECT_FALSE(startup_entry::isEnabled(program));
    ASSERT_TRUE(startup_entry::setEnabled(true, program));
    const QString entry = read();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Quelbor DNS/bin/quelbor_dns\" --minimised\n"))
        << entry.toStdString();
    EXPECT_TRUE(startup_entry::isEnabled(program));
    EXPECT_TRUE(startup_entry::isEnabled("/OPT/quelbor dns/BIN/quelbor_dns"));
    // Another install's entry is not ours, and writing replaces it.
    EXPECT_FALSE(startup_entry::isEnabled("/usr/bin/quelbor_dns"));
    ASSERT_TRUE(startup_entry::setEnabled(true, "/usr/bin/quelbor_dns"));
    EXPECT_FALSE(startup_entry::isEnabled(program));
    ASSERT_TRUE(startup_entry::setEnabled(false, program));
    EXPECT_FALSE(QFile::exists(startup_entry::location()));
    // Removing an absent entry changes nothing and succeeds.
    EXPECT_TRUE(startup_entry::setEnabled(false, program));
}

TEST_F(StartupEntry, AnExecPathWithReservedCharactersIsEscaped) {
    const QString program = "/home/u/$bin/a\"b\\c";
    ASSERT_TRUE(startup_entry::setEnabled(true, program));
    EXPECT_TRUE(read().contains("Exec=\"/home/u/\\\\$bin/a\\\\\"b\\\\\\\\c\" --minimised"))
        << read().toStdString();
    EXPECT_TRUE(startup_entry::isEnabled(program));
}

TEST_F(StartupEntry, ARefusedWriteReportsFalse) {
    // The autostart folder's place is taken by a file.
    QFile blocker(_home.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(startup_entry::setEnabled(true, "/usr/bin/quelbor_dns"));
}

} // namespace
} // namespace quelbor
