// The held data folder of an elevated run: opened once without following a
// link, and every file operation kept inside it, whatever a program of the same
// user puts in place of a folder or a file meanwhile.
#include "app/platform/data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quelbor {
namespace {

class HeldDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        write(at("victim/keep.txt"), "victim");
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    QString at(const QString& relative) const { return dir.filePath(relative); }
    std::shared_ptr<DataFolder> openData() const {
        return DataFolder::open(at("data"), {"Quelbor", "quelbor_dns"});
    }
    QStringList victimFiles() const { return QDir(at("victim")).entryList(QDir::AllEntries | QDir::Hidden); }
    QTemporaryDir dir;
};

TEST_F(HeldDataFolder, ALinkOnTheWayIsRefusedAndNothingIsMadeThere) {
    for (const char* linked : {"data/Quelbor/quelbor_dns", "data/Quelbor"}) {
        QDir(at("data")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(at(linked)).absolutePath()));
        ASSERT_TRUE(QFile::link(at("victim"), at(linked)));
        const QStringList before = victimFiles();
        const auto folder = openData();
        EXPECT_EQ(folder->state(), DataFolder::State::refused) << linked;
        EXPECT_FALSE(folder->why().isEmpty());
        EXPECT_FALSE(folder->read("keep.txt"));
        EXPECT_FALSE(folder->write("preferences.json", "{}"));
        EXPECT_FALSE(folder->remove("keep.txt"));
        EXPECT_FALSE(folder->removeAll({"keep.txt"}));
        EXPECT_EQ(victimFiles(), before) << linked;
        EXPECT_EQ(contents(at("victim/keep.txt")), "victim");
    }
}

TEST_F(HeldDataFolder, AnAbsentFolderIsNotMade) {
    const auto folder = openData();
    EXPECT_EQ(folder->state(), DataFolder::State::absent);
    EXPECT_FALSE(folder->write("preferences.json", "{}"));
    EXPECT_TRUE(folder->remove("preferences.json"));
    EXPECT_FALSE(QFileInfo::exists(at("data/Quelbor")));
}

TEST_F(HeldDataFolder, AFileInPlaceOfTheFolderIsRefused) {
    write(at("data/Quelbor/quelbor_dns"), "not a folder");
    EXPECT_EQ(openData()->state(), DataFolder::State::refused);
}

TEST_F(HeldDataFolder, AFolderSwappedForALinkAfterTheOpenIsNotReached) {
    write(at("data/Quelbor/quelbor_dns/preferences.json"), "{}");
    const auto folder = openData();
    ASSERT_TRUE(folder->held());
    // The real folder moved away and a link put in its place.
    ASSERT_TRUE(QDir().rename(at("data/Quelbor/quelbor_dns"), at("moved")));
    ASSERT_TRUE(QFile::link(at("victim"), at("data/Quelbor/quelbor_dns")));
    ASSERT_TRUE(folder->write("preferences.json", "{\"a\":1}"));
    ASSERT_TRUE(folder->write("preferences.json.broken", "x"));
    EXPECT_TRUE(folder->remove("preferences.json.broken"));
    EXPECT_EQ(contents(at("moved/preferences.json")), "{\"a\":1}");
    EXPECT_EQ(victimFiles(), QStringList({".", "..", "keep.txt"}));
}

TEST_F(HeldDataFolder, LinksOfOurFileNamesAreNeitherReadNorWrittenThrough) {
    ASSERT_TRUE(QDir().mkpath(at("data/Quelbor/quelbor_dns")));
    ASSERT_TRUE(QFile::link(at("victim/keep.txt"), at("data/Quelbor/quelbor_dns/preferences.json")));
    ASSERT_TRUE(QFile::link(at("victim/keep.txt"), at("data/Quelbor/quelbor_dns/secure_store.json")));
    const auto folder = openData();
    ASSERT_TRUE(folder->held());
    QString error;
    EXPECT_FALSE(folder->read("preferences.json", &error));
    EXPECT_FALSE(error.isEmpty());
    // The write replaces the link itself; the removal takes the link.
    ASSERT_TRUE(folder->write("preferences.json", "{}", nullptr, true));
    EXPECT_TRUE(folder->remove("secure_store.json"));
    EXPECT_EQ(contents(at("victim/keep.txt")), "victim");
    const QFileInfo written(at("data/Quelbor/quelbor_dns/preferences.json"));
    EXPECT_FALSE(written.isSymLink());
    EXPECT_EQ(contents(written.filePath()), "{}");
    struct stat s {};
    ASSERT_EQ(::stat(QFile::encodeName(written.filePath()).constData(), &s), 0);
    EXPECT_EQ(s.st_mode & 077, 0u) << "owner only";
    EXPECT_FALSE(QFileInfo(at("data/Quelbor/quelbor_dns/secure_store.json")).isSymLink());
}

TEST_F(HeldDataFolder, ReadsWritesAndRemovesItsOwnFiles) {
    ASSERT_TRUE(QDir().mkpath(at("data/Quelbor/quelbor_dns/sub")));
    const auto folder = openData();
    ASSERT_TRUE(folder->held());
    EXPECT_FALSE(folder->read("preferences.json"));
    ASSERT_TRUE(folder->write("preferences.json", "one"));
    ASSERT_TRUE(folder->write("preferences.json", "two"));
    EXPECT_EQ(folder->read("preferences.json"), QByteArray("two"));
    EXPECT_FALSE(folder->read("sub"));
    EXPECT_FALSE(folder->remove("sub")) << "a folder of that name is not ours";
    EXPECT_EQ(QDir(at("data/Quelbor/quelbor_dns")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"preferences.json"})
        << "no temporary file is left";
    ASSERT_TRUE(QDir(at("data/Quelbor/quelbor_dns/sub")).removeRecursively());
    EXPECT_TRUE(folder->removeAll({"preferences.json"}));
    EXPECT_FALSE(QFileInfo::exists(at("data/Quelbor")));
    EXPECT_TRUE(QFileInfo::exists(at("data")));
}

} // namespace
} // namespace quelbor
