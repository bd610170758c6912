#include "app/core/preferences.h"

#include "app/platform/data_folder.h"

#include "tests/support/qt_test.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace quelbor {
namespace {

TEST(SharedPreferences, KeepsTypesAcrossReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p/prefs.json");
    {
        auto p = SharedPreferences::open(path);
        p->setBool("b", true);
        p->setString("s", "true");
        p->setInt("i", 2);
        p->setDouble("d", 1.5);
    }
    auto p = SharedPreferences::open(path);
    EXPECT_EQ(p->getBool("b"), true);
    EXPECT_EQ(p->getBool("s"), std::nullopt); // the text "true" is not a bool
    EXPECT_EQ(p->getString("s"), QString("true"));
    EXPECT_EQ(p->getInt("i"), 2);
    EXPECT_EQ(p->getInt("d"), std::nullopt);
    EXPECT_EQ(p->getDouble("d"), 1.5);
}

// A stored number reads as an integer only when it is whole and fits 64 bits.
TEST(SharedPreferences, IntReadsOnlyWholeNumbersInRange) {
    QTemporaryDir dir;
    auto p = SharedPreferences::open(dir.filePath("prefs.json"));
    const struct {
        double stored;
        std::optional<qint64> read;
    } cases[] = {
        {3.0, 3},
        {-7.0, -7},
        {2.5, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {9223372036854775808.0, std::nullopt}, // 2^63
        {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {9007199254740992.0, 9007199254740992}, // 2^53
    };
    for (const auto& c : cases) {
        p->setDouble("n", c.stored);
        EXPECT_EQ(p->getInt("n"), c.read) << c.stored;
    }
}

TEST(SharedPreferences, FailedWriteLeavesMemoryAndFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    auto p = SharedPreferences::open(path);
    p->setBool("a", true);
    p->failWritesForTest(true);
    EXPECT_THROW(p->setBool("b", true), PreferencesWriteError);
    EXPECT_THROW(p->clear(), PreferencesWriteError);
    EXPECT_FALSE(p->containsKey("b"));
    EXPECT_EQ(p->getBool("a"), true);
    EXPECT_EQ(SharedPreferences::open(path)->keys(), QStringList{"a"});
}

TEST(SharedPreferences, UnwritablePathThrows) {
    auto p = SharedPreferences::open("/proc/quelbor-none/prefs.json");
    EXPECT_THROW(p->setBool("a", true), PreferencesWriteError);
    EXPECT_FALSE(p->containsKey("a"));
}

TEST(SharedPreferences, MalformedFileReadsEmptyAndIsKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    auto p = SharedPreferences::open(path);
    EXPECT_TRUE(p->keys().isEmpty());
    EXPECT_TRUE(QFile::exists(path + ".broken"));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An elevated run's store: only inside the held data folder.
TEST(SharedPreferences, InAHeldFolderAMalformedFileIsKeptThere) {
    QTemporaryDir dir;
    writeFile(dir.filePath("Quelbor/quelbor_dns/preferences.json"), "{not json");
    auto p = SharedPreferences::openIn(DataFolder::open(dir.path(), {"Quelbor", "quelbor_dns"}),
                                       "preferences.json");
    EXPECT_TRUE(p->keys().isEmpty());
    p->setBool("a", true);
    QFile broken(dir.filePath("Quelbor/quelbor_dns/preferences.json.broken"));
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken.readAll(), "{not json");
    EXPECT_EQ(SharedPreferences::open(dir.filePath("Quelbor/quelbor_dns/preferences.json"))->getBool("a"),
              true);
}

TEST(SharedPreferences, ALinkedFolderIsNeitherReadNorWritten) {
    QTemporaryDir dir;
    writeFile(dir.filePath("victim/preferences.json"), "{\"a\":false} tail");
    QFile f(dir.filePath("victim/preferences.json"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data/Quelbor")));
    ASSERT_TRUE(QFile::link(dir.filePath("victim"), dir.filePath("data/Quelbor/quelbor_dns")));
    auto p = SharedPreferences::openIn(DataFolder::open(dir.filePath("data"), {"Quelbor", "quelbor_dns"}),
                                       "preferences.json");
    EXPECT_TRUE(p->keys().isEmpty());
    p->setBool("a", true);
    p->clear();
    EXPECT_EQ(QDir(dir.filePath("victim")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"preferences.json"});
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{\"a\":false} tail");
}

TEST(PreferencesStore, EmptyStoreReadsDefaults) {
    PreferencesStore store(SharedPreferences::inMemory());
    const Preferences p = store.read();
    EXPECT_EQ(p.themeMode, ThemeMode::system);
    EXPECT_FALSE(p.connectOnLaunch);
    EXPECT_TRUE(p.notifyConnection);
    EXPECT_TRUE(p.notifyAccount);
    EXPECT_TRUE(p.closeToTray);
    EXPECT_FALSE(p.startMinimised);
    EXPECT_FALSE(p.launchAtStartup);
}

TEST(PreferencesStore, ThemeModeAndTypedBools) {
    const struct {
        QString stored;
        ThemeMode expected;
    } cases[] = {{"light", ThemeMode::light},
                 {"dark", ThemeMode::dark},
                 {"system", ThemeMode::system},
                 {"blue", ThemeMode::system},
                 {"Light", ThemeMode::system}};
    for (const auto& c : cases) {
        auto prefs = SharedPreferences::inMemory();
        prefs->setString(prefkey::themeMode, c.stored);
        EXPECT_EQ(PreferencesStore(prefs).read().themeMode, c.expected) << c.stored.toStdString();
    }
    auto prefs = SharedPreferences::inMemory();
    prefs->setString(prefkey::startMinimised, "true"); // true only when stored true
    prefs->setInt(prefkey::connectOnLaunch, 1);
    prefs->setBool(prefkey::closeToTray, false);
    const auto p = PreferencesStore(prefs).read();
    EXPECT_FALSE(p.startMinimised);
    EXPECT_FALSE(p.connectOnLaunch);
    EXPECT_FALSE(p.closeToTray);
}

TEST(PreferencesController, SameValueWritesNothingAndTellsNobody) {
    auto prefs = SharedPreferences::inMemory();
    PreferencesController c(std::make_shared<PreferencesStore>(prefs));
    QSignalSpy spy(&c, &PreferencesController::changed);
    test::await(c.setCloseToTray(true));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(prefs->keys().isEmpty());
}

TEST(PreferencesController, OneChangeWritesAllSevenKeys) {
    auto prefs = SharedPreferences::inMemory();
    auto store = std::make_shared<PreferencesStore>(prefs);
    PreferencesController c(store);
    QSignalSpy spy(&c, &PreferencesController::changed);
    test::await(c.setThemeMode(ThemeMode::dark));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(prefs->keys().size(), 7);
    EXPECT_EQ(prefs->getString(prefkey::themeMode), QString("dark"));
    EXPECT_EQ(prefs->getBool(prefkey::closeToTray), true);
    EXPECT_EQ(store->read(), c.state());
}

TEST(PreferencesController, FailedWriteKeepsNewStateAndThrows) {
    auto prefs = SharedPreferences::inMemory();
    PreferencesController c(std::make_shared<PreferencesStore>(prefs));
    prefs->failWritesForTest(true);
    EXPECT_THROW(test::await(c.setStartMinimised(true)), PreferencesWriteError);
    EXPECT_TRUE(c.state().startMinimised);
}

TEST(Preferences, EqualityHashAndCopyWith) {
    Preferences a;
    const Preferences b = a.copyWith({.notifyAccount = false});
    EXPECT_NE(a, b);
    EXPECT_FALSE(b.notifyAccount);
    EXPECT_EQ(a, b.copyWith({.notifyAccount = true}));
    EXPECT_EQ(qHash(a), qHash(b.copyWith({.notifyAccount = true})));
    EXPECT_NE(qHash(a), qHash(b));
}

} // namespace
} // namespace quelbor
