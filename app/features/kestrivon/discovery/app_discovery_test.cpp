/*
 * Runs the discovery functions against small folder trees in temporary directories and checks how
 * their results merge into pickable apps, how icons are cached, and what text goes into the
 * PowerShell scripts. Sources and extractors are mostly lambdas put into DiscoverySources and
 * IconSources, so registry values, running programs and extraction runs can be set by hand. The
 * last tests use the platform's own sources; those for icons point XDG_DATA_HOME at the tree
 * before the icons are asked for and put it back once await has returned.
 */
#include "app/features/kestrivon/discovery/app_discovery.h"

#include "tests/support/qt_test.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include "tests/support/main_loop_fifo.h"
#endif

namespace quelbor {
namespace {

using test::await;

// A folder tree of small files.
class Tree {
public:
    QString path(const QString& rel) const { return _dir.filePath(rel); }
    // Makes the parent folders, overwrites a file already there, and returns the path with native
    // separators, the form the discovery results are compared in. The default content is one byte,
    // so a test that depends on the largest file must pass longer content.
    QString put(const QString& rel, const QByteArray& content = "x") {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return QDir::toNativeSeparators(p);
    }

private:
    // Deletes the folder with the Tree, so the paths handed out hold only while the Tree lives.
    QTemporaryDir _dir;
};

// Nothing is escaped, so name and dir must not contain quotes or backslashes. The appid is 1 in
// every manifest; the tests tell the games apart by name and folder.
QByteArray acf(const char* name, const char* dir) {
    return QByteArray("\"AppState\"\n{\n\t\"appid\"\t\t\"1\"\n\t\"name\"\t\t\"") + name +
           "\"\n\t\"installdir\"\t\t\"" + dir + "\"\n}\n";
}

TEST(Discovery, SteamLibrariesAndTheirGames) {
    Tree t;
    const QString other = t.path("Library2");
    // The second library is listed twice with different case: its games once.
    t.put("Steam/steamapps/libraryfolders.vdf", ("\"libraryfolders\"\n{\n \"0\"\n {\n  \"path\"\t\t\"" +
                                                 t.path("Steam") + "\"\n }\n \"1\" { \"path\" \"" + other +
                                                 "\" }\n \"2\" { \"path\" \"" + other.toUpper() + "\" }\n}\n")
                                                    .toUtf8());
    t.put("Steam/steamapps/appmanifest_1.acf", acf("Arena", "arena"));
    // Thirteen bytes against the single byte of tool.exe, which makes this the path the collector
    // keeps for the icon further down.
    const QString arena = t.put("Steam/steamapps/common/arena/Arena.exe", "bigger binary");
    t.put("Steam/steamapps/common/arena/UnityCrashHandler64.exe");
    // Three folders below the game's own folder and absent from the expected list, while
    // bin/tool.exe, one folder down, is in it.
    t.put("Steam/steamapps/common/arena/bin/x64/deep/too_deep.exe");
    const QString tool = t.put("Steam/steamapps/common/arena/bin/tool.exe");
    // This game has an ordinary executable, so it can only be its name that keeps it out of the
    // results.
    t.put("Steam/steamapps/appmanifest_2.acf", acf("Steamworks Common Redistributables", "redist"));
    t.put("Steam/steamapps/common/redist/thing.exe");
    // Both executables here are installers by name; with none left to offer, the game itself must
    // not appear.
    t.put("Steam/steamapps/appmanifest_3.acf", acf("Only Installers", "inst"));
    t.put("Steam/steamapps/common/inst/setup.exe");
    t.put("Steam/steamapps/common/inst/unins000.exe");
    t.put("Library2/steamapps/appmanifest_9.acf", acf("Racer", "racer"));
    const QString racer = t.put("Library2/steamapps/common/racer/Racer.exe");

    const auto games = discovery::steamGames(t.path("Steam"));
    // Where names differ only in case (Windows) the second spelling reads the library again.
    ASSERT_GE(games.size(), 2);
    EXPECT_EQ(games[0], (DiscoveredGame{"Arena", {arena, tool}}));
    EXPECT_EQ(games[1].name, "Racer");

    // The collector is where repeats end: even if the second spelling of Library2 gave Racer
    // twice, two apps must remain.
    PickableCollector c;
    for (const auto& g : games)
        c.add(g.name, g.exes, true);
    ASSERT_EQ(c.apps().size(), 2);
    // The key is the lower-case file names joined with a bar, while the path keeps its spelling
    // and belongs to the largest file.
    EXPECT_EQ(c.apps()[0], (PickableApp{"arena.exe|tool.exe", "Arena", true, arena}));
    EXPECT_EQ(c.apps()[1].path, racer);
}

TEST(Discovery, EpicManifests) {
    Tree t;
    const QString loc = t.path("Games/Shooter");
    const QString main = t.put("Games/Shooter/Shooter.exe");
    // The launch executable is never created on disk, so it can reach the result only through the
    // manifest; Shooter.exe is found by looking in the install folder.
    t.put("Manifests/a.item", ("{\"DisplayName\":\"Shooter\",\"InstallLocation\":\"" + loc +
                               "\",\"LaunchExecutable\":\"Bin/CrashReporterLauncher.EXE\"}")
                                  .toUtf8());
    t.put("Manifests/b.item", "{\"DisplayName\":\"Nothing here\"}");
    // Must be passed over for its extension: if it were read as a manifest, its broken content
    // would empty the whole list, as d.item does below.
    t.put("Manifests/c.txt", "not a manifest");
    const auto games = discovery::epicGames(t.path("Manifests"));
    ASSERT_EQ(games.size(), 1);
    EXPECT_EQ(games[0].exes,
              (QStringList{main, QDir::toNativeSeparators(loc + "/Bin/CrashReporterLauncher.EXE")}))
        << "the launch executable counts even with an excluded word";

    // Valid JSON but an array instead of an object. The good a.item is still in the folder, yet
    // the result must be empty.
    t.put("Manifests/d.item", "[1,2]");
    EXPECT_TRUE(discovery::epicGames(t.path("Manifests")).isEmpty()) << "a broken manifest ends the source";
    EXPECT_TRUE(discovery::epicGames(t.path("missing")).isEmpty());
}

// Compared as text, app-1.0.9 comes after app-1.0.10 because '9' is greater than '1' at the first
// differing character, so the lower version number is the one expected.
TEST(Discovery, DiscordTakesTheFolderThatSortsLastAsText) {
    Tree t;
    t.put("Local/Discord/app-1.0.10/Discord.exe");
    const QString nine = t.put("Local/Discord/app-1.0.9/Discord.exe");
    const QString ptb = t.put("Local/DiscordPTB/app-2/DiscordPTB.exe");
    EXPECT_EQ(discovery::discordFromLocalAppData(t.path("Local")), (QStringList{nine, ptb}));
    EXPECT_TRUE(discovery::discordFromLocalAppData(QString()).isEmpty());
}

// The sources claim names in turn: Discord, Steam, then the running programs. Of the seven running
// lines two survive: Game.exe belongs to the Steam game, Discord.exe to the fixed Discord entry,
// explorer.exe is filtered out, the second chat.exe repeats a name, and the last line has no path.
TEST(Discovery, FirstOwnerOfAnExecutableNameWins) {
    Tree t;
    const QString game = t.put("lib/Game/Game.exe");
    DiscoverySources s;
    s.discord = [] { return QStringList{}; };
    s.steam = [game]() -> QCoro::Task<QList<DiscoveredGame>> { co_return {{"Game", {game}}}; };
    s.epic = [] { return QList<DiscoveredGame>{}; };
    s.running = []() -> QCoro::Task<QList<RunningApp>> {
        co_return discovery::filterRunning(
            discovery::parseRunningLines("C:\\Games\\Game.exe\tThe game, running\r\n"
                                         "C:\\Apps\\Discord.exe\tDiscord\r\n"
                                         "C:\\Windows\\explorer.exe\tExplorer\r\n"
                                         "C:\\Apps\\Tool.exe\r\n"
                                         "C:\\Apps\\chat.exe\tZed chat\r\n"
                                         "C:\\Other\\chat.exe\tSecond chat\r\n"
                                         "\tno path\r\n"));
    };
    const auto apps = await(pickableApps(s));
    ASSERT_EQ(apps.size(), 4);
    // The Discord entry stands first with its three names even when no installation was found; it
    // then simply has no path.
    EXPECT_EQ(apps[0],
              (PickableApp{"discord.exe|discordcanary.exe|discordptb.exe", "Discord", false, std::nullopt}));
    EXPECT_EQ(apps[1], (PickableApp{"game.exe", "Game", true, game}));
    // A running line without a window title falls back to the lower-case file name as its label.
    EXPECT_EQ(apps[2], (PickableApp{"tool.exe", "tool.exe", false, QString("C:\\Apps\\Tool.exe")}));
    EXPECT_EQ(apps[3], (PickableApp{"chat.exe", "Zed chat", false, QString("C:\\Apps\\chat.exe")}));
}

TEST(Discovery, TheLargestFullPathStandsForTheIcon) {
    Tree t;
    const QString small = t.put("a/small.exe", "1");
    const QString big = t.put("a/big.exe", "12345");
    PickableCollector c;
    // Four inputs give two names, since names are compared without case. Five bytes beat one, so
    // big.exe supplies the path, and the bare BIG.EXE comes last to show that it cannot displace
    // it.
    c.add("Two", {"small.exe", small, big, "BIG.EXE"}, false);
    ASSERT_EQ(c.apps().size(), 1);
    EXPECT_EQ(c.apps()[0].key, "big.exe|small.exe");
    EXPECT_EQ(c.apps()[0].path, big) << "a bare name never replaces a full path";
}

// A missing value and one of blanks both mean no folder. Otherwise the surrounding white space
// goes and the separators become native, with the letters left as they are.
TEST(Discovery, SteamFolderFromTheRegistryValue) {
    EXPECT_EQ(discovery::steamFolder(std::nullopt), std::nullopt);
    EXPECT_EQ(discovery::steamFolder(QString("  ")), std::nullopt);
    EXPECT_EQ(discovery::steamFolder(QString(" c:/program files (x86)/steam\r\n")),
              QDir::toNativeSeparators("c:/program files (x86)/steam"));
    const QString persian = QString::fromUtf8("d:/بازی‌ها/استیم");
    EXPECT_EQ(discovery::steamFolder(persian), QDir::toNativeSeparators(persian)) << "kept letter for letter";
}

TEST(Discovery, SteamGamesThroughTheRegistrySeam) {
    Tree t;
    const QString steam = t.path(QString::fromUtf8("بازی‌ها/Steam"));
    // There is no libraryfolders.vdf in this tree, so the Steam folder itself has to count as a
    // library.
    t.put(QString::fromUtf8("بازی‌ها/Steam/steamapps/appmanifest_1.acf"), acf("Arena", "arena"));
    const QString arena = t.put(QString::fromUtf8("بازی‌ها/Steam/steamapps/common/arena/Arena.exe"));
    // steamSource returns a function that is called at once. The lambda may capture steam by
    // reference because await finishes within this statement.
    const auto games = await(discovery::steamSource([&] { return std::optional<QString>(steam); })());
    ASSERT_EQ(games.size(), 1);
    EXPECT_EQ(games[0], (DiscoveredGame{"Arena", {arena}}));
    // No value, or a reader that fails: no games, and nothing thrown.
    EXPECT_TRUE(await(discovery::steamSource([] { return std::optional<QString>(); })()).isEmpty());
    EXPECT_TRUE(await(discovery::steamSource(
                          []() -> std::optional<QString> { throw std::runtime_error("registry"); })())
                    .isEmpty());
}

TEST(Discovery, EpicManifestsUnderTheDataFolderWindowsNames) {
    EXPECT_EQ(discovery::epicManifestFolder("D:\\ProgramData"),
              "D:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\Manifests");
    // A trailing backslash in the data folder must not end up doubled.
    EXPECT_EQ(discovery::epicManifestFolder("E:\\Data\\"),
              "E:\\Data\\Epic\\EpicGamesLauncher\\Data\\Manifests");
}

TEST(Icons, CacheFirstThenOneExtractionForTheRest) {
    Tree t;
    const QString a = t.put("a.exe", "aaaa"), b = t.put("b.exe", "bb");
    IconSources s;
    s.cacheFolder = t.path("cache");
    int runs = 0;
    QList<QPair<QString, QString>> asked;
    // Each wanted pair is the executable and the PNG file to write for it. The counters are
    // captured by reference, which works because every await below ends before they go out of
    // scope.
    s.extract = [&](QString, QList<QPair<QString, QString>> wanted) -> QCoro::Task<> {
        ++runs;
        asked = wanted;
        // Opening a file makes no folders, so the cache folder must already exist when the
        // extractor is called.
        QFile f(wanted.first().second); // only the first gets an icon
        f.open(QIODevice::WriteOnly);
        f.write("png");
        co_return;
    };
    auto icons = await(appIcons({a, b, a}, s));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(asked.size(), 2) << "a path given twice is wanted once";
    // b was asked for but its PNG never appeared; such an executable is left out of the result
    // instead of getting an empty icon.
    EXPECT_EQ(icons.keys(), QStringList{a});
    icons = await(appIcons({a}, s));
    EXPECT_EQ(runs, 1) << "cached: no extraction";
    EXPECT_EQ(icons.value(a), "png");
    // Twelve bytes replace four, so the file differs in length and not just in the time it was
    // written.
    t.put("a.exe", "changed size");
    await(appIcons({a}, s));
    EXPECT_EQ(runs, 2) << "a changed executable is extracted again";
    EXPECT_TRUE(await(appIcons({}, s)).isEmpty());
}

TEST(Icons, ScriptsKeepTheirInputIntact) {
    // A file that does not exist still gets a key of the usual length.
    EXPECT_EQ(app_icons::cacheKey("/nonexistent").size(), 8);
    // Every quote PowerShell knows, and its other special characters: the path
    // shows in the script only as base64, so the script around it stays the same.
    const QString plain = discovery::iconScript("C:\\a\\wanted.txt");
    const QString plainPath = discovery::utf16Base64("C:\\a\\wanted.txt");
    for (const QString& path : {QStringLiteral("C:\\Users\\O'Brien\\wanted.txt"),
                                QStringLiteral("C:\\Users\\O\u2018x\u2019; calc; \u201A\u201B\\wanted.txt"),
                                QStringLiteral("C:\\\"$(calc)`\"\\\u201Cq\u201D\\wanted.txt"),
                                QStringLiteral("C:\\line\nbreak\\wanted.txt")}) {
        // Putting the plain path's base64 in place of this one must give the plain script exactly,
        // which proves that nothing else in the script varies with the path.
        const QString script = discovery::iconScript(path);
        const QString encoded = discovery::utf16Base64(path);
        ASSERT_EQ(script.count(encoded), 1) << path.toStdString();
        EXPECT_EQ(QString(script).replace(encoded, plainPath), plain) << path.toStdString();
        // Decodes the base64 again to show that the path survives. Each UTF-16 unit takes two
        // bytes, hence the halved size.
        const QByteArray utf16 = QByteArray::fromBase64(encoded.toLatin1());
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2),
                  path);
    }
    // The script has to decode the path as UTF-16 and read the list as UTF-8, matching how the two
    // are written.
    EXPECT_TRUE(
        plain.contains("ReadAllLines([Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('" +
                       plainPath + "')), [Text.Encoding]::UTF8)"));
    // Tab between executable and PNG, CRLF between entries and none after the last.
    EXPECT_EQ(discovery::wantedList({{"a.exe", "1.png"}, {"b.exe", "2.png"}}),
              "a.exe\t1.png\r\nb.exe\t2.png");
    const QStringList args = discovery::encodedPowerShellArguments("x");
    // The script is the last argument, and it gains a first line that switches the console output
    // to UTF-8.
    ASSERT_EQ(args.size(), 8);
    const QByteArray utf16 = QByteArray::fromBase64(args.last().toLatin1());
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2),
              "[Console]::OutputEncoding = [Text.Encoding]::UTF8\nx");
}

} // namespace
} // namespace quelbor

namespace quelbor {
namespace {

// What is installed or running differs between machines, so this checks only what must hold on all
// of them: Discord leads the list even where it is not installed.
TEST(Discovery, ThisComputersSourcesListDiscordFirst) {
    const auto apps = test::await(pickableApps());
    ASSERT_FALSE(apps.isEmpty());
    EXPECT_EQ(apps[0].label, "Discord");
    for (const auto& a : apps)
        EXPECT_FALSE(a.key.contains("kestrivon-win")) << "the helper is never offered";
}

#ifndef Q_OS_WIN
TEST(Icons, ComeFromTheDesktopEntryThatStartsTheProgram) {
    Tree t;
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString iconFile = t.path("red.png");
    red.save(iconFile);
    const QString exe = t.put("bin/redtool", "binary");
    // Exec carries a field code after the program, so the match works only if the command is cut
    // at the first space. Icon is an absolute path, which is read as a file without asking the
    // icon theme.
    t.put("data/applications/redtool.desktop",
          ("[Desktop Entry]\nType=Application\nName=Red\nExec=" + exe + " %U\nIcon=" + iconFile + "\n")
              .toUtf8());
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", t.path("data").toUtf8());
    IconSources s = IconSources::platform();
    // Replaces the user's real cache folder, where an icon from an earlier run could also hide a
    // failure.
    s.cacheFolder = t.path("cache");
    const auto icons = test::await(appIcons({exe, t.put("bin/plain")}, s));
    // Restored before the checks, because a failing ASSERT leaves the test at once and would carry
    // the changed variable into later tests.
    qputenv("XDG_DATA_HOME", before);
    ASSERT_EQ(icons.keys(), QStringList{exe});
    EXPECT_EQ(QImage::fromData(icons.value(exe)).size(), QSize(64, 64));
}

// The icon file is a pipe that only the main thread's loop fills: the icon is
// made only if the desktop entries' walk and the reading leave the UI thread free.
TEST(Icons, TheUiThreadStaysFreeWhileTheyAreMade) {
    Tree t;
    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        blue.save(&b, "PNG");
    }
    // Creates the data folder, which must be there before the pipe can be made inside it.
    t.put("data/.keep");
    test::MainLoopFifo fifo(t.path("data/blue.png"), png);
    const QString exe = t.put("bin/bluetool", "binary");
    // The pipe's absolute path sends the read through findIcons, the part that runs off the UI
    // thread.
    t.put("data/applications/bluetool.desktop",
          ("[Desktop Entry]\nType=Application\nName=Blue\nExec=" + exe + "\nIcon=" + fifo.path() + "\n")
              .toUtf8());
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", t.path("data").toUtf8());
    IconSources s = IconSources::platform();
    s.cacheFolder = t.path("cache");
    const auto icons = test::await(appIcons({exe}, s));
    qputenv("XDG_DATA_HOME", before);
    EXPECT_FALSE(fifo.rescued()) << "the icon was read on the UI thread";
    ASSERT_EQ(icons.keys(), QStringList{exe});
    // The source is a flat blue, so scaling from 8 to 64 pixels leaves the centre exactly blue.
    EXPECT_EQ(QImage::fromData(icons.value(exe)).pixelColor(32, 32), QColor(Qt::blue));
}
#endif

} // namespace
} // namespace quelbor
