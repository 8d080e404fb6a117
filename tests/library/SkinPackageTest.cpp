// Skin and extension packages made by Python's zipfile, installed into a skin
// folder: a good package lands in its own folder, replacing only its files; a
// hostile or broken one installs nothing and leaves no staging folder behind.
#include "library/document/SkinPackage.h"

#include "tests/library/LogCapture.h"
#include "tests/library/ZipMaker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the bytes compare exactly. A missing file gives an empty string, the
// same as an empty one.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own program folder with a skin folder inside, and Snapshot lets it compare
// the whole tree before and after an install.
class SkinPackageTest : public ::testing::Test {
protected:
    SkinPackageTest()
    {
        m_program = m_dir.file("program");
        m_skin = m_program + "/skin";
        fs::create_directories(m_skin + "/DefaultBig");
        std::ofstream(m_skin + "/DefaultBig/x") << "default";
        std::ofstream(m_skin + "/qzlib.js") << "library";
        // The target of the climbing cases: from the skin folder, both "../x" and "mono/../../x"
        // lead to this file, so a write through them would change its contents in the snapshot.
        std::ofstream(m_program + "/x") << "program";
    }

    // The argument is Python code that fills the archive through add(name, data). The package has
    // the same path each time, so install one before making the next.
    std::string MakeZip(const std::string& entries)
    {
        return MakeTestZip(m_dir.file("package.zip"), entries);
    }

    // Every path below the program folder with its contents ("->target" for links).
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> tree;
        // The iterator does not descend into linked folders by default, so a link appears as one
        // entry.
        for (const auto& entry : fs::recursive_directory_iterator(m_program)) {
            const std::string relative = fs::relative(entry.path(), m_program).string();
            // Has to come first: is_regular_file follows links, so a link to a file would
            // otherwise be recorded as a plain file.
            if (entry.is_symlink())
                tree[relative] = "->" + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                tree[relative] = ReadText(entry.path().string());
            else
                tree[relative] = "/";
        }
        return tree;
    }

    TempDir m_dir;
    std::string m_program;
    std::string m_skin;
    LogCapture m_log;
};

TEST_F(SkinPackageTest, InstallsAnExtensionIntoItsFolder)
{
    std::string name;
    ASSERT_TRUE(InstallSkinPackage(MakeZip("add('#clock/'); add('#clock/clock.htm', b'tick')"), m_skin, name));
    EXPECT_EQ(name, "#clock");
    EXPECT_EQ(ReadText(m_skin + "/#clock/clock.htm"), "tick");
    // Five entries exist beforehand: skin, DefaultBig, its x, qzlib.js and the program's own x.
    // The folder #clock and clock.htm make seven.
    EXPECT_EQ(Snapshot().size(), 7u) << "only the extension's folder and file are new";
}

TEST_F(SkinPackageTest, ASecondPackageReplacesItsFilesAndKeepsTheOthers)
{
    std::string name;
    ASSERT_TRUE(InstallSkinPackage(
        MakeZip("add('mono/index.htm', b'one'); add('mono/a.css', b'css'); add('mono/img/b.png', b'png')"), m_skin,
        name));
    EXPECT_EQ(name, "mono");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the second install.
    std::ofstream(m_skin + "/mono/mine.txt") << "user";
    ASSERT_TRUE(InstallSkinPackage(MakeZip("add('mono/index.htm', b'two'); add('mono/img/c.png', b'c')"), m_skin, name));
    EXPECT_EQ(ReadText(m_skin + "/mono/index.htm"), "two");
    EXPECT_EQ(ReadText(m_skin + "/mono/a.css"), "css");
    EXPECT_EQ(ReadText(m_skin + "/mono/img/b.png"), "png");
    EXPECT_EQ(ReadText(m_skin + "/mono/img/c.png"), "c");
    EXPECT_EQ(ReadText(m_skin + "/mono/mine.txt"), "user");
    // No staging folder stays behind.
    for (const auto& entry : fs::directory_iterator(m_skin))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// Most cases put an acceptable mono/index.htm ahead of the bad entry, so an installer that wrote
// entries as it met them would leave a trace in the snapshot.
TEST_F(SkinPackageTest, RefusesWholePackagesThatReachOutsideTheirFolder)
{
    const struct {
        const char* what;
        std::string entries;
    } cases[] = {
        {"parent", "add('mono/index.htm'); add('../x', b'evil')"},
        {"absolute", "add('mono/index.htm'); add('/abs', b'evil')"},
        {"drive", "add('mono/index.htm'); add('C:/x', b'evil')"},
        {"climbing", "add('mono/index.htm'); add('mono/../../x', b'evil')"},
        {"link", "add('mono/index.htm'); add('mono/l', b'/etc', link=True)"},
        {"another skin", "add('mono/index.htm', b'm'); add('DefaultBig/x', b'evil')"},
        {"shared library", "add('mono/index.htm', b'm'); add('qzlib.js', b'evil')"},
        {"empty", "pass"},
        {"no folder", "add('index.htm', b'evil'); add('mono/a.htm')"},
        {"dot folder", "add('./index.htm', b'evil')"},
        {"too many", "[add('mono/%d' % i) for i in range(10001)]"},
    };
    // Taken once for all cases, since no refused package may change the tree.
    const auto before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set to a value beforehand to show that a refusal clears the name.
        std::string name = "old";
        EXPECT_FALSE(InstallSkinPackage(MakeZip(c.entries), m_skin, name));
        EXPECT_EQ(name, "");
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(SkinPackageTest, NeverWritesThroughALinkedSkinFolder)
{
    // Lies beside the program folder, where Snapshot does not reach, so its files are checked
    // directly.
    const std::string outside = m_dir.file("outside");
    fs::create_directories(outside);
    std::ofstream(outside + "/index.htm") << "mine";
    fs::create_directory_symlink(outside, m_skin + "/mono");
    std::string name;
    EXPECT_FALSE(InstallSkinPackage(MakeZip("add('mono/index.htm', b'evil'); add('mono/new.htm')"), m_skin, name));
    EXPECT_EQ(ReadText(outside + "/index.htm"), "mine");
    EXPECT_FALSE(fs::exists(outside + "/new.htm"));
    // The link itself must stay, neither removed nor replaced by a real folder.
    EXPECT_TRUE(fs::is_symlink(m_skin + "/mono"));
}

// The first line after the start marker is the title and the rest, up to the end marker, the
// contents, with their last line feed kept. Text without a line feed is all contents and leaves
// the title empty. An end marker that stands before the start marker still counts as found but
// gives two empty strings, while a missing marker gives false.
TEST(ExtractTaglet, TakesTitleAndContentsBetweenTheMarkers)
{
    const struct {
        std::string page;
        bool found;
        std::string title;
        std::string contents;
    } cases[] = {
        {"<pre>$tl>\nSort by date\nqz.sort('date');\n<$tl\n</pre>", true, "Sort by date", "qz.sort('date');\n"},
        {"$tl>\nno line feed<$tl\n", true, "", "no line feed"},
        {"<$tl\n then $tl>\nlate", true, "", ""},
        {"Sort by date\nqz.sort();\n<$tl\n", false, "", ""},
        {"$tl>\nSort\nqz.sort();\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        std::string title, contents;
        EXPECT_EQ(ExtractTaglet(c.page, title, contents), c.found);
        // When nothing is found, the two output strings are left unchecked.
        if (c.found) {
            EXPECT_EQ(title, c.title);
            EXPECT_EQ(contents, c.contents);
        }
    }
}

}  // namespace
