// The uninstaller's removal of this account's data, with links where a program
// of the same user could put them (a symbolic link here, a junction on
// Windows): nothing behind a link is touched, and nothing but our own files.
#include "app/platform/data_removal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

const QStringList ours{"preferences.json", "preferences.json.broken", "secure_store.json"};

enum class Link { none, appFolder, organisationFolder, settingsFile };

struct RemovalCase {
    const char* name;
    Link link;
    bool foreignFile;     // a file of someone else's in the data folder
    bool folderOfOurName; // a folder named like one of our files
    bool removed;         // removeOwnData's answer
};

class DataRemoval : public ::testing::TestWithParam<RemovalCase> {
protected:
    void write(const QString& path, const QByteArray& bytes = "x") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString at(const QString& relative) const { return dir.filePath(relative); }
    QTemporaryDir dir;
};

TEST_P(DataRemoval, FollowsNoLinkAndRemovesOnlyOurFiles) {
    const RemovalCase& c = GetParam();
    // A folder the user cannot change on Windows (only administrators may).
    for (const char* f : {"victim/preferences.json", "victim/secure_store.json", "victim/keep.txt",
                          "victim/quelbor_dns/preferences.json", "victim/sub/deep.txt"})
        write(at(f));
    const QString data = at("data/Quelbor/quelbor_dns");
    switch (c.link) {
    case Link::none:
    case Link::settingsFile:
        for (const QString& n : ours)
            write(data + "/" + n);
        break;
    case Link::appFolder:
        ASSERT_TRUE(QDir().mkpath(at("data/Quelbor")));
        ASSERT_TRUE(QFile::link(at("victim"), data));
        break;
    case Link::organisationFolder:
        ASSERT_TRUE(QDir().mkpath(at("data")));
        ASSERT_TRUE(QFile::link(at("victim"), at("data/Quelbor")));
        break;
    }
    if (c.link == Link::settingsFile) {
        QFile::remove(data + "/preferences.json");
        ASSERT_TRUE(QFile::link(at("victim/keep.txt"), data + "/preferences.json"));
    }
    if (c.foreignFile)
        write(data + "/notes.txt");
    if (c.folderOfOurName) {
        QFile::remove(data + "/secure_store.json");
        ASSERT_TRUE(QDir().mkpath(data + "/secure_store.json/inside"));
    }

    const OwnDataFolder folder = ownDataFolderOf(data + "/preferences.json", "Quelbor", "quelbor_dns");
    EXPECT_EQ(folder.base, at("data"));
    EXPECT_EQ(folder.below, QStringList({"Quelbor", "quelbor_dns"}));
    const bool linked = c.link == Link::appFolder || c.link == Link::organisationFolder;
    EXPECT_EQ(ownFoldersAreReal(folder.base, folder.below), !linked);
    EXPECT_EQ(removeOwnData(folder.base, folder.below, ours), c.removed);

    for (const char* f : {"victim/preferences.json", "victim/secure_store.json", "victim/keep.txt",
                          "victim/quelbor_dns/preferences.json", "victim/sub/deep.txt"}) {
        EXPECT_TRUE(QFile::exists(at(f))) << f << " behind a link was removed";
    }
    if (linked)
        return;
    for (const QString& n : ours) {
        if (!(c.folderOfOurName && n == "secure_store.json")) {
            EXPECT_FALSE(QFileInfo(data + "/" + n).exists() || QFileInfo(data + "/" + n).isSymLink())
                << n.toStdString();
        }
    }
    EXPECT_EQ(QFile::exists(data + "/notes.txt"), c.foreignFile);
    EXPECT_EQ(QFile::exists(data + "/secure_store.json/inside"), c.folderOfOurName);
    // The folders go when nothing else is left in them.
    EXPECT_EQ(QFileInfo::exists(at("data/Quelbor")), c.foreignFile || c.folderOfOurName);
    EXPECT_TRUE(QFileInfo::exists(at("data")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataRemoval,
    ::testing::Values(RemovalCase{"only_ours", Link::none, false, false, true},
                      RemovalCase{"beside_a_file_of_someone_else", Link::none, true, false, true},
                      RemovalCase{"a_folder_of_our_name_stays", Link::none, false, true, false},
                      RemovalCase{"the_data_folder_a_link", Link::appFolder, false, false, false},
                      RemovalCase{"the_organisation_folder_a_link", Link::organisationFolder, false, false,
                                  false},
                      RemovalCase{"the_settings_file_a_link", Link::settingsFile, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataRemoval, NothingThereIsNothingLeft) {
    QTemporaryDir dir;
    EXPECT_TRUE(ownFoldersAreReal(dir.path(), {"Quelbor", "quelbor_dns"}));
    EXPECT_TRUE(removeOwnData(dir.path(), {"Quelbor", "quelbor_dns"}, ours));
    EXPECT_TRUE(QFileInfo::exists(dir.path()));
}

TEST(DataRemoval, ASettingsFileElsewhereIsItsOwnFolder) {
    const OwnDataFolder f = ownDataFolderOf("/tmp/x/y/settings.json", "Quelbor", "quelbor_dns");
    EXPECT_EQ(f.base, "/tmp/x");
    EXPECT_EQ(f.below, QStringList{"y"});
}

} // namespace
} // namespace quelbor
