// The ".qz" association under a temporary home: the real xdg-mime, the mime and
// desktop databases, gio and desktop-file-validate read back what was written.
#include "platform/FileAssociation.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool HasTool(const char* path)
{
    return ::access(path, X_OK) == 0;
}

class FileAssociationTest : public ::testing::Test {
protected:
    // The environment is redirected here, before a test body registers anything. /usr/share stays
    // in the search path, so the system's own types remain known beside those written under
    // home/data.
    FileAssociationTest()
        : m_home("HOME", m_dir.file("home")),
          m_data("XDG_DATA_HOME", m_dir.file("home/data")),
          m_config("XDG_CONFIG_HOME", m_dir.file("home/config")),
          m_dataDirs("XDG_DATA_DIRS", "/usr/share"),
          m_desktop("XDG_CURRENT_DESKTOP", nullptr)
    {
        // The tests open mimeapps.list with ofstream, which makes no folders, so home/config is
        // created up front.
        fs::create_directories(m_dir.file("home/data"));
        fs::create_directories(m_dir.file("home/config"));
    }
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and googletest then leaves the test body out, so a machine
        // without one of these tools reports a skip instead of a failure.
        for (const char* tool : {"/usr/bin/xdg-mime", "/usr/bin/update-mime-database",
                                 "/usr/bin/update-desktop-database", "/usr/bin/gio", "/usr/bin/desktop-file-validate"}) {
            if (!HasTool(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
    }

    std::string Entry() const { return m_dir.file("home/data/applications/quazel.desktop"); }
    std::string MimePackage() const { return m_dir.file("home/data/mime/packages/quazel.xml"); }
    std::string MimeApps() const { return m_dir.file("home/config/mimeapps.list"); }
    static std::string QueryDefault()
    {
        // The tool's output is returned whole, so the expected values end in a newline.
        return RunChild({"/usr/bin/xdg-mime", "query", "default", "application/x-quazel"}).out;
    }

    // Must stay the first member: members are initialised in declaration order, and the variables
    // below take their values from its path. Destruction runs the other way, so the folder object
    // outlives them.
    TempDir m_dir;
    ScopedEnv m_home;
    ScopedEnv m_data;
    ScopedEnv m_config;
    ScopedEnv m_dataDirs;
    ScopedEnv m_desktop;
};

TEST(QuoteDesktopExecArgumentTest, QuotesReservedCharactersAndEscapesAsAString)
{
    struct Case {
        std::string argument;
        std::string word;
    };
    // Two layers of escaping add up. Inside the quotes a reserved character gets one backslash,
    // then the desktop file's string rule doubles each backslash: a\b becomes a\\b and then
    // a\\\\b. A percent sign is doubled but needs no quotes by itself, while a space does. An
    // empty argument still yields a word, the pair of quotes; an empty result means the argument
    // cannot be written, as with a newline or a byte that is not UTF-8.
    const Case cases[] = {
        {"/opt/quazel/quazel", "/opt/quazel/quazel"},
        {"/opt/my apps/quazel", "\"/opt/my apps/quazel\""},
        {"QUAZEL_HOME=/srv/q/", "QUAZEL_HOME=/srv/q/"},
        {"/a\"b", "\"/a\\\\\"b\""},          // \" in the quote, each backslash written twice
        {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},        // a literal backslash takes four
        {"/100%", "/100%%"},
        {"/100% x", "\"/100%% x\""},
        {"", "\"\""},
        {"/a\nb", ""},
        {"/a\xff", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteDesktopExecArgument(c.argument), c.word) << c.argument;
}

TEST_F(FileAssociationTest, RegisteringMakesQuazelTheDefaultOfLibraries)
{
    std::string output;
    ASSERT_TRUE(RegisterFileAssociation("/opt/my apps/quazel", "/srv/quazel home/", output)) << output;
    EXPECT_EQ(QueryDefault(), "quazel.desktop\n");
    EXPECT_TRUE(IsFileAssociated());

    const std::string entry = ReadFileForTest(Entry());
    // A program folder puts env and a QUAZEL_HOME assignment before the program. Each word with a
    // space is quoted by itself, and %f stays outside the quotes. The newlines around the text
    // make it match a whole line.
    EXPECT_NE(entry.find("\nExec=env \"QUAZEL_HOME=/srv/quazel home/\" \"/opt/my apps/quazel\" %f\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-quazel;\n"), std::string::npos) << entry;
    // The validator must also print nothing, so a mere warning fails the test as well.
    const ChildResult valid = RunChild({"/usr/bin/desktop-file-validate", Entry()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out, "");

    // An SQLite file named ".qz" is a library; another SQLite file stays what it was.
    for (const char* name : {"lib.qz", "other.db"}) {
        // Creating a table makes sqlite3 write a real database. Both files get the same content,
        // so only the name can tell them apart.
        const ChildResult made = RunChild({"/usr/bin/sqlite3", m_dir.file(name), "CREATE TABLE system(attr, value)"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    EXPECT_NE(RunChild({"/usr/bin/gio", "info", "-a", "standard::content-type", m_dir.file("lib.qz")})
                  .out.find("standard::content-type: application/x-quazel\n"),
              std::string::npos);
    EXPECT_NE(RunChild({"/usr/bin/gio", "info", "-a", "standard::content-type", m_dir.file("other.db")})
                  .out.find("standard::content-type: application/vnd.sqlite3\n"),
              std::string::npos);
}

TEST_F(FileAssociationTest, WithoutAProgramFolderTheEntryStartsTheProgramDirectly)
{
    std::string output;
    ASSERT_TRUE(RegisterFileAssociation("/usr/bin/quazel", "", output)) << output;
    EXPECT_NE(ReadFileForTest(Entry()).find("\nExec=/usr/bin/quazel %f\n"), std::string::npos);
    // A relative program path is refused.
    EXPECT_FALSE(RegisterFileAssociation("relative/quazel", "", output));
}

TEST_F(FileAssociationTest, UnregisteringRemovesOnlyOurs)
{
    std::string output;
    ASSERT_TRUE(RegisterFileAssociation("/usr/bin/quazel", "", output)) << output;
    {
        // Appending puts the text/plain line into the group that registration left open at the
        // end, [Default Applications]. The added association lists a foreign entry beside ours, to
        // show that a shared line is edited and not dropped.
        std::ofstream list(MimeApps(), std::ios::app);
        list << "text/plain=gvim.desktop;\n[Added Associations]\napplication/x-quazel=other.desktop;quazel.desktop;\n";
    }
    ASSERT_TRUE(UnregisterFileAssociation(output)) << output;
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_FALSE(fs::exists(MimePackage()));
    EXPECT_FALSE(IsFileAssociated());
    // Our default line is gone and quazel.desktop is cut from the shared line, while other.desktop
    // and text/plain stay. The blank first line and the first header come from the registration,
    // not from this test.
    EXPECT_EQ(ReadFileForTest(MimeApps()),
              "\n[Default Applications]\ntext/plain=gvim.desktop;\n[Added Associations]\n"
              "application/x-quazel=other.desktop;\n");

    // Off when it was never on is not an error.
    EXPECT_TRUE(UnregisterFileAssociation(output)) << output;
}

TEST_F(FileAssociationTest, ADefaultThatDiffersInCaseReadsAsOff)
{
    std::string output;
    ASSERT_TRUE(RegisterFileAssociation("/usr/bin/quazel", "", output)) << output;
    // Another entry whose name differs only in case is the default now.
    {
        std::ofstream other(m_dir.file("home/data/applications/Quazel.desktop"));
        other << "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/true %f\n"
                 "MimeType=application/x-quazel;\n";
        // Truncating drops the default that registration wrote, leaving the other entry as the
        // only one named.
        std::ofstream list(MimeApps(), std::ios::trunc);
        list << "[Default Applications]\napplication/x-quazel=Quazel.desktop\n";
    }
    // Makes sure the system really resolves to the other entry; otherwise the check below could
    // pass just because no default was found.
    ASSERT_EQ(QueryDefault(), "Quazel.desktop\n");
    EXPECT_FALSE(IsFileAssociated());
}

TEST_F(FileAssociationTest, AMissingToolFailsWithItsName)
{
    // Set after SetUp, whose checks use absolute paths and so still pass. From here on a tool
    // looked up by name in PATH is not found.
    ScopedEnv path("PATH", m_dir.file("nowhere"));
    std::string output;
    EXPECT_FALSE(RegisterFileAssociation("/usr/bin/quazel", "", output));
    EXPECT_NE(output.find("update-mime-database"), std::string::npos) << output;
    EXPECT_FALSE(IsFileAssociated());
}

}  // namespace
