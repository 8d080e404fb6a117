// The rules of the consent for a library's player, folder and tag-bar script
// rows: which folders are protected, which are the library's own, what the
// question lists, and the digest over the rows as a real management file
// stores them.
#include "library/document/LibraryTrust.h"

#include "library/document/QuazelApp.h"
#include "platform/DatabaseLock.h"
#include "tests/library/LibraryFixture.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A library file in <root>/lib, the program folder in <root>/app (the fixture's
// own program folder stands for it in the listing test), the home folder in
// <root>/home.
class LibraryTrustTest : public LibraryFixture {
protected:
    LibraryTrustTest()
    {
        m_root = m_tmp.file("t");
        for (const char* folder : {"lib", "app", "home", "out"})
            fs::create_directories(m_root + "/" + folder);
        fs::create_directory_symlink(m_root + "/home", m_root + "/lib/to-home");
        fs::create_directory_symlink(m_root + "/out", m_root + "/lib/to-out");
    }

    LibraryRows Rows(const std::string& sql)
    {
        const std::string path = m_tmp.file("rows.qz");
        fs::remove(path);
        MakeLibrary(path, sql);
        EXPECT_TRUE(m_app->OpenDatabase(path));
        DatabaseLockGuard lock(m_app->m_dbLock);
        LibraryRows rows = CLibraryTrust::ReadRows(m_app->m_db);
        return rows;
    }

    std::string m_root;
};

TEST_F(LibraryTrustTest, ProtectedAndOwnFolders)
{
    struct Case {
        std::string folder;  // "<r>" stands for the root
        bool isProtected;
        bool own;
    };
    const std::vector<Case> cases = {
        {"/", true, false},
        {"", true, false},
        {"<r>", true, false},                // holds the home and the program folder
        {"<r>/home", true, false},
        {"<r>/home/", true, false},
        {"<r>/home/Videos", false, false},  // below the home folder, not the library's
        {"<r>/app", true, false},            // the program folder itself
        {"<r>/app/thum/lib", false, true},
        {"<r>/app/../app", true, false},
        {"<r>/lib", false, false},           // the library's folder itself
        {"<r>/lib/thum", false, true},
        {"<r>/lib/missing/deeper", false, true},
        {"<r>/lib/../out", false, false},
        {"<r>/lib/to-home", true, false},    // a link is judged by where it leads
        {"<r>/lib/to-home/Videos", false, false},
        {"<r>/lib/to-out/x", false, false},
        {"<r>/out", false, false},
    };
    const CLibraryTrust trust(m_root + "/lib/a.qz", m_root + "/app/", m_root + "/home");
    for (const Case& c : cases) {
        std::string folder = c.folder;
        if (folder.rfind("<r>", 0) == 0)
            folder.replace(0, 3, m_root);
        EXPECT_EQ(trust.IsProtected(folder), c.isProtected) << folder;
        EXPECT_EQ(trust.IsOwnFolder(folder), c.own) << folder;
    }
    // A library kept in the home folder owns what lies below it.
    const CLibraryTrust inHome(m_root + "/home/a.qz", m_root + "/app/", m_root + "/home");
    EXPECT_TRUE(inHome.IsOwnFolder(m_root + "/home/Videos"));
    EXPECT_FALSE(inHome.IsOwnFolder(m_root + "/home"));
}

TEST_F(LibraryTrustTest, TheQuestionListsPlayersAndFoldersOutsideTheLibrarysOwn)
{
    const std::string lib = m_root + "/lib";
    const CLibraryTrust trust(lib + "/a.qz", AppDir(), m_root + "/home");
    struct Case {
        const char* name;
        std::string sql;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {"NewLibrary", "", {}},
        {"RelativeAndInsideFolders",
         "INSERT INTO system VALUES('thum','./x'); INSERT INTO system VALUES('download','" + lib +
             "/dl'); INSERT INTO system VALUES('bookmark','~');"
             "INSERT INTO watch VALUES('" + lib + "/w', 1, 1, 1);",
         {}},
        {"PlayerAnywhere", "INSERT INTO system VALUES('playerPrg','player.sh'); "
                           "INSERT INTO system VALUES('playerParam','--fs <file>');",
         {"プログラム: player.sh --fs <file>"}},
        {"ParameterWithoutPlayer", "INSERT INTO system VALUES('playerParam','--fs');", {}},
        {"EmptyPlayer", "INSERT INTO system VALUES('playerPrg','');", {}},
        {"OutsideRootHomeProgramAndMissing",
         "INSERT INTO system VALUES('thum','/'); INSERT INTO system VALUES('download','" + m_root +
             "/home'); INSERT INTO system VALUES('bookmark','" + AppDir() +
             "');"
             "INSERT INTO watch VALUES('" + m_root + "/gone', 1, 1, 1);"
             "INSERT INTO watch VALUES('" + lib + "', 0, 1, 1);"
             "INSERT INTO watch VALUES('/', 1, 1, 1);",
         {"フォルダ: /", "フォルダ: " + m_root + "/home", "フォルダ: " + AppDir(), "監視フォルダ: /",
          "監視フォルダ: " + m_root + "/gone", "監視フォルダ: " + lib}},
        {"RelativeRowLeavingTheProgramFolder", "INSERT INTO system VALUES('thum','../x');",
         {"フォルダ: " + fs::path(AppDir() + "../x").lexically_normal().string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trust.ListOutside(Rows(c.sql), "a"), c.listed);
    }
}

TEST_F(LibraryTrustTest, TheDigestCoversEveryRowAsStoredAndNothingElse)
{
    const std::string base = "INSERT INTO system VALUES('playerPrg','p'); INSERT INTO system VALUES('thum','/t');"
                             "INSERT INTO watch VALUES('/a', 1, 0, 1); INSERT INTO watch VALUES('/b', 0, 1, 0);";
    const std::string digest = CLibraryTrust::Digest(Rows(base));
    EXPECT_EQ(digest.size(), 64u);
    // The same rows in another order, and rows the consent does not cover.
    EXPECT_EQ(CLibraryTrust::Digest(Rows("INSERT INTO watch VALUES('/b', 0, 1, 0); INSERT INTO system "
                                         "VALUES('thum','/t'); INSERT INTO watch VALUES('/a', 1, 0, 1);"
                                         "INSERT INTO system VALUES('playerPrg','p');"
                                         "INSERT INTO system VALUES('skin','Other'); INSERT INTO movie (movie_path, "
                                         "last_date, file_date, regist_date) VALUES ('/m.avi', 0, 0, 0);")),
              digest);
    const std::vector<std::string> changes = {
        "UPDATE system SET value = 'q' WHERE attr = 'playerPrg';",
        "INSERT INTO system VALUES('playerParam','');",
        "DELETE FROM system WHERE attr = 'thum';",
        "INSERT INTO system VALUES('download','/t');",
        "UPDATE watch SET auto = 0 WHERE dir = '/a';",
        "UPDATE watch SET sub = 1 WHERE dir = '/b';",
        "DELETE FROM watch WHERE dir = '/b';",
        "UPDATE watch SET dir = '/a2' WHERE dir = '/a';",
    };
    for (const std::string& change : changes)
        EXPECT_NE(CLibraryTrust::Digest(Rows(base + change)), digest) << change;
    // Values that only run together differently are told apart.
    EXPECT_NE(CLibraryTrust::Digest(Rows("INSERT INTO system VALUES('playerPrg','ab');"
                                         "INSERT INTO system VALUES('playerParam','c');")),
              CLibraryTrust::Digest(Rows("INSERT INTO system VALUES('playerPrg','a');"
                                         "INSERT INTO system VALUES('playerParam','bc');")));
}

// Every button that runs a script is listed, wherever it lies in the bar; the
// text shown is the one that runs, on one line and cut where it grows long.
TEST_F(LibraryTrustTest, TheQuestionListsEveryTagBarScript)
{
    const CLibraryTrust trust(m_root + "/lib/a.qz", AppDir(), m_root + "/home");
    const std::string longScript = "qz://" + std::string(300, 'x');
    struct Case {
        const char* name;
        std::string sql;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {"ButtonsThatSearchAndAMenu",
         "INSERT INTO tagbar VALUES(10, 0, 9, 0, 'find', 'word'); INSERT INTO tagbar VALUES(11, 0, 9, 0, 'm', "
         "'$menu::file'); INSERT INTO tagbar VALUES(12, 0, 9, 0, 'late', ' qz://x()');",
         {}},
        {"ScriptInTheContents", "INSERT INTO tagbar VALUES(10, 0, 9, 0, 'copy', 'qz://execCmd(\"copy\")');",
         {"スクリプト: copy: qz://execCmd(\"copy\")"}},
        {"ScriptAsTheTitle", "INSERT INTO tagbar VALUES(10, 0, 9, 0, 'qz://a()', '');", {"スクリプト: qz://a()"}},
        {"InAGroupOnTwoLines",
         "INSERT INTO tagbar VALUES(10, 0, 9, 3, 'g', ''); "
         "INSERT INTO tagbar VALUES(11, 10, 0, 0, 'in', 'qz://a();' || char(13, 10) || 'b()');",
         {"スクリプト: in: qz://a();  b()"}},
        {"AGroupIsNoButton", "INSERT INTO tagbar VALUES(10, 0, 9, 2, 'g', 'qz://x()');", {}},
        {"LongScriptIsCut", "INSERT INTO tagbar VALUES(10, 0, 9, 0, 'long', '" + longScript + "');",
         {"スクリプト: long: " + longScript.substr(0, 200) + "…"}},
        {"WithAFolderOutside",
         "INSERT INTO tagbar VALUES(10, 0, 9, 0, 'z', 'qz://z()'); INSERT INTO tagbar VALUES(11, 0, 9, 0, 'a', "
         "'qz://a()'); INSERT INTO system VALUES('thum','/');",
         {"フォルダ: /", "スクリプト: a: qz://a()", "スクリプト: z: qz://z()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trust.ListOutside(Rows(c.sql), "a"), c.listed);
    }
}

// The scripts enter the digest as stored; other buttons, the order the bar
// shows them in and where they lie do not. A library without scripts keeps
// the digest it had before the scripts counted.
TEST_F(LibraryTrustTest, TheDigestCoversTheScriptsAndNoOtherButton)
{
    const std::string base = "INSERT INTO system VALUES('thum','/t');"
                             "INSERT INTO tagbar VALUES(10, 0, 9, 0, 'a', 'qz://a()');"
                             "INSERT INTO tagbar VALUES(11, 0, 9, 0, 'qz://b()', '');";
    const std::string digest = CLibraryTrust::Digest(Rows(base));
    EXPECT_EQ(CLibraryTrust::Digest(Rows("INSERT INTO tagbar VALUES(20, 7, 0, 0, 'qz://b()', '');"
                                         "INSERT INTO system VALUES('thum','/t');"
                                         "INSERT INTO tagbar VALUES(21, 0, 1, 0, 'a', 'qz://a()');"
                                         "INSERT INTO tagbar VALUES(22, 0, 2, 0, 'w', 'word');")),
              digest);
    const std::vector<std::string> changes = {
        "UPDATE tagbar SET contents = 'qz://a(1)' WHERE item_id = 10;",
        "UPDATE tagbar SET title = 'A' WHERE item_id = 10;",
        "UPDATE tagbar SET contents = 'qz://b()' WHERE item_id = 11;",
        "INSERT INTO tagbar VALUES(12, 0, 9, 0, 'c', 'qz://c()');",
        "DELETE FROM tagbar WHERE item_id = 11;",
    };
    for (const std::string& change : changes)
        EXPECT_NE(CLibraryTrust::Digest(Rows(base + change)), digest) << change;

    const std::string noScripts = CLibraryTrust::Digest(Rows("INSERT INTO system VALUES('thum','/t'); DELETE FROM tagbar;"));
    EXPECT_EQ(CLibraryTrust::Digest(Rows("INSERT INTO system VALUES('thum','/t');"
                                         "INSERT INTO tagbar VALUES(10, 0, 9, 0, 'w', 'word');"
                                         "INSERT INTO tagbar VALUES(11, 0, 9, 4, 'g', 'qz://in a group');")),
              noScripts);
    // As the digest was before scripts counted: the rows, then the watch list.
    EXPECT_EQ(noScripts, QCryptographicHash::hash("4:thum2:/twatch", QCryptographicHash::Sha256).toHex().toStdString());
}

}  // namespace
