#include "app/platform/elevation_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quelbor {
namespace {

using Who = AccessEntry::Who;

// Program Files' own rights: the installer service, SYSTEM and the
// administrators change it, users read it, creator-owner only for children.
PathRights programFiles(QString path) {
    PathRights r;
    r.path = std::move(path);
    r.read = true;
    r.owner = Who::installerService;
    r.entries = {{Who::installerService, true, false},
                 {Who::system, true, false},
                 {Who::administrators, true, false},
                 {Who::other, false, false},
                 {Who::creatorOwner, true, true}};
    return r;
}

struct RightsCase {
    const char* name;
    void (*change)(PathRights&);
    bool safe;
};

class ElevationRights : public ::testing::TestWithParam<RightsCase> {};

TEST_P(ElevationRights, OnlyAdministratorsMayChangeWhatRunsElevated) {
    PathRights folder = programFiles("C:\\Program Files\\Quelbor DNS");
    PathRights helper = programFiles("C:\\Program Files\\Quelbor DNS\\kestrivon-win.exe");
    PathRights dll = programFiles("C:\\Program Files\\Quelbor DNS\\wintun.dll");
    GetParam().change(dll);
    const auto problem = writableByNonAdministrator({folder, helper, dll});
    EXPECT_EQ(!problem.has_value(), GetParam().safe) << (problem ? problem->toStdString() : "safe");
    if (problem) {
        EXPECT_TRUE(problem->startsWith("C:\\Program Files\\Quelbor DNS\\wintun.dll: "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElevationRights,
    ::testing::Values(RightsCase{"program_files", [](PathRights&) {}, true},
                      RightsCase{"missing_library",
                                 [](PathRights& r) {
                                     PathRights missing; // read, and found absent
                                     missing.path = r.path;
                                     missing.absent = true;
                                     r = missing;
                                 },
                                 true},
                      RightsCase{"users_may_write",
                                 [](PathRights& r) {
                                     r.entries << AccessEntry{Who::other, true, false};
                                 },
                                 false},
                      RightsCase{"users_may_write_only_new_children",
                                 [](PathRights& r) {
                                     r.entries << AccessEntry{Who::other, true, true};
                                 },
                                 true},
                      RightsCase{"owned_by_a_user", [](PathRights& r) { r.owner = Who::other; }, false},
                      RightsCase{"no_access_list",
                                 [](PathRights& r) {
                                     r.entries.clear();
                                     r.noAccessList = true;
                                 },
                                 false},
                      RightsCase{"rights_unreadable", [](PathRights& r) { r.read = false; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the same rule over the owner and the mode bits, on real files.
TEST(ElevationFolder, AFolderOrFileOthersCanWriteIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "files owned by root need root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath("kestrivon-win"), library = dir.filePath("wintun.dll");
    for (const QString& f : {program, library}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto mode = [](const QString& path, mode_t m) {
        ASSERT_EQ(::chmod(QFile::encodeName(path), m), 0);
    };
    mode(dir.path(), 0755);
    mode(program, 0755);
    mode(library, 0644);
    EXPECT_EQ(unsafeForElevation(program, {library}), std::nullopt);
    EXPECT_EQ(unsafeForElevation(program, {dir.filePath("absent.dll")}), std::nullopt);
    EXPECT_TRUE(unsafeForElevation(dir.filePath("absent"), {})) << "a missing program is refused";

    mode(library, 0666);
    EXPECT_TRUE(unsafeForElevation(program, {library}));
    mode(library, 0644);
    mode(dir.path(), 0777);
    EXPECT_TRUE(unsafeForElevation(program, {library}));
    mode(dir.path(), 0755);
    ASSERT_EQ(::chown(QFile::encodeName(program), 65534, 65534), 0);
    EXPECT_TRUE(unsafeForElevation(program, {library})) << "owned by another account";
}

} // namespace
} // namespace quelbor
