// Zip packages made by Python's zipfile, extracted into a skin folder: hostile
// names and links are refused, good entries land with their times, and the answer
// says whether every entry was written.
#include "library/document/QuazelApp.h"

#include "tests/library/LogCapture.h"
#include "tests/library/ZipMaker.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Zip dates are local wall-clock time without a zone, so the expected time is built from local
// fields through mktime. It counts years from 1900 and months from 0: 2020, 5 becomes 120, 4.
std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // With -1 mktime works out whether daylight saving held on that date; the zero left by tm{}
    // would claim standard time and shift summer dates by an hour where clocks change.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::time_t ModificationTime(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

class ExtractZipTest : public ::testing::Test {
protected:
    ExtractZipTest()
    {
        // Only the parent is made here, so a test that does not create the skin folder leaves that
        // to the extraction. One level up from it is still inside pkg, where Tree() would show an
        // escaped ../evil as "evil".
        fs::create_directories(m_dir.file("pkg"));
        m_target = m_dir.file("pkg/skin");
    }

    std::string MakeZip(const std::string& name, const std::string& entries)
    {
        return MakeTestZip(m_dir.file(name), entries);
    }
    // The names as unzip lists them, one a line.
    static std::string Listed(const std::string& zip)
    {
        return RunChild({"/usr/bin/unzip", "-Z1", zip}).out;
    }
    // Every path below the package folder, relative to it.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.file("pkg")))
            paths.push_back(fs::relative(entry.path(), m_dir.file("pkg")).string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    TempDir m_dir;
    std::string m_target;
    LogCapture m_log;
};

TEST_F(ExtractZipTest, HostileNamesAndLinksAreRefusedAndTheGoodOnesLand)
{
    // Backslashes are unescaped twice, by C++ and then by Python: four here become two in the
    // script and one in the entry name, giving ..\evil.
    const std::string zip = MakeZip("evil.zip",
                                    "add('../evil', b'x')\n"
                                    "add('..\\\\evil', b'x')\n"
                                    "add('/abs', b'x')\n"
                                    "add('C:\\\\x', b'x')\n"
                                    "add('a/../../b', b'x')\n"
                                    "add('lnk', b'../../outside', link=True)\n"
                                    "add('ok/dir/', date=(2019, 1, 2, 3, 4, 6))\n"
                                    "add('ok/a.txt', b'alpha', date=(2020, 5, 6, 7, 8, 10))\n"
                                    "add('日本語.txt', b'kana', date=(2018, 12, 24, 20, 0, 0), cp932=True)\n");
    // Makes sure the zip really holds the hostile names, since a packer that tidied them would
    // leave nothing to refuse. rfind from position 0 is a prefix test, so the Japanese name at the
    // end is not compared.
    EXPECT_EQ(Listed(zip).rfind("../evil\n..\\evil\n/abs\nC:\\x\na/../../b\nlnk\nok/dir/\nok/a.txt\n", 0), 0u)
        << Listed(zip);

    std::vector<std::string> names;
    EXPECT_FALSE(CQuazelApp::ExtractZip(&names, m_target, zip));

    const std::vector<std::string> stored = {"../evil", "..\\evil",  "/abs",     "C:\\x",     "a/../../b",
                                             "lnk",     "ok/dir/",   "ok/a.txt", "日本語.txt"};
    EXPECT_EQ(names, stored);
    const std::vector<std::string> tree = {"skin", "skin/ok", "skin/ok/a.txt", "skin/ok/dir", "skin/日本語.txt"};
    EXPECT_EQ(Tree(), tree);
    EXPECT_FALSE(fs::exists(m_dir.file("evil")));
    EXPECT_FALSE(fs::exists("/abs"));
    EXPECT_FALSE(fs::exists(m_dir.file("b")));

    EXPECT_EQ(ReadFileForTest(m_target + "/ok/a.txt"), "alpha");
    EXPECT_EQ(ReadFileForTest(m_target + "/日本語.txt"), "kana");
    // Zip times step by two seconds, so the dates in the script have even seconds to compare
    // exactly.
    EXPECT_EQ(ModificationTime(m_target + "/ok/a.txt"), LocalTime(2020, 5, 6, 7, 8, 10));
    EXPECT_EQ(ModificationTime(m_target + "/日本語.txt"), LocalTime(2018, 12, 24, 20, 0, 0));
    // Writing a file into a folder renews the folder's time, so this one is a folder that receives
    // no entry.
    EXPECT_EQ(ModificationTime(m_target + "/ok/dir"), LocalTime(2019, 1, 2, 3, 4, 6));

    // One line per entry.
    EXPECT_EQ(m_log.Lines().size(), stored.size());
}

TEST_F(ExtractZipTest, AGoodPackageReplacesOldFilesAndAnswersTrue)
{
    fs::create_directories(m_target + "/s");
    {
        std::ofstream old(m_target + "/s/page.html");
        old << "old page";
    }
    const std::string zip = MakeZip("good.zip", "add('s/page.html', b'new page')\nadd('s/img/')\n");
    EXPECT_TRUE(CQuazelApp::ExtractZip(nullptr, m_target, zip));
    EXPECT_EQ(ReadFileForTest(m_target + "/s/page.html"), "new page");
    EXPECT_TRUE(fs::is_directory(m_target + "/s/img"));
    // No temporary file is left beside the entries.
    const std::vector<std::string> tree = {"skin", "skin/s", "skin/s/img", "skin/s/page.html"};
    EXPECT_EQ(Tree(), tree);
}

// Names as long as a file system takes them (255 bytes) land whole, in a
// folder of the package and at its top.
TEST_F(ExtractZipTest, EntryNamesUpToTheFileSystemsLimitLand)
{
    std::vector<std::string> names;
    std::string entries;
    // The limit counts one path component, so "s/" is left out: 255 gives 251 letters plus ".htm".
    // Near the limit no room is left for a suffix, so a temporary name made by lengthening the
    // entry's would fail.
    for (const std::size_t length : {240u, 250u, 254u, 255u}) {
        names.push_back("s/" + std::string(length - 4, 'n') + ".htm");
        entries += "add('" + names.back() + "', b'" + std::to_string(length) + "')\n";
    }
    names.push_back(std::string(251, 't') + ".txt");
    entries += "add('" + names.back() + "', b'top')\n";
    const std::string zip = MakeZip("long.zip", entries);
    EXPECT_TRUE(CQuazelApp::ExtractZip(nullptr, m_target, zip));
    EXPECT_EQ(ReadFileForTest(m_target + "/" + names[0]), "240");
    EXPECT_EQ(ReadFileForTest(m_target + "/" + names[2]), "254");
    EXPECT_EQ(ReadFileForTest(m_target + "/" + names[3]), "255");
    EXPECT_EQ(ReadFileForTest(m_target + "/" + names[4]), "top");
    // The skin folder, s and five files make 7; a leftover would raise the count.
    EXPECT_EQ(Tree().size(), 1u + 1u + names.size());
}

// The extraction tells how far it is after each entry, and stops when asked.
TEST_F(ExtractZipTest, ProgressIsToldPerEntryAndMayStopTheRest)
{
    const std::string zip = MakeZip("three.zip", "add('a.txt', b'a')\nadd('b.txt', b'b')\nadd('c.txt', b'c')\n");
    std::vector<std::string> heard;
    auto listen = [&](std::uint64_t done, std::uint64_t total) {
        heard.push_back(std::to_string(done) + "/" + std::to_string(total));
        return true;
    };
    // Three entries give four calls, because the listener hears 0/3 before the first one.
    EXPECT_TRUE(CQuazelApp::ExtractZip(nullptr, m_target, zip, listen));
    EXPECT_EQ(heard, (std::vector<std::string>{"0/3", "1/3", "2/3", "3/3"}));

    fs::remove_all(m_target);
    heard.clear();
    // listen runs first, so the stopping call is recorded too. 0 < 1 goes on, 1 < 1 stops, which
    // leaves a.txt written and b.txt and c.txt not.
    auto stopAfterOne = [&](std::uint64_t done, std::uint64_t total) { return listen(done, total) && done < 1; };
    EXPECT_FALSE(CQuazelApp::ExtractZip(nullptr, m_target, zip, stopAfterOne));
    EXPECT_EQ(heard, (std::vector<std::string>{"0/3", "1/3"}));
    EXPECT_EQ(Tree(), (std::vector<std::string>{"skin", "skin/a.txt"}));
}

TEST_F(ExtractZipTest, FailedEntriesMakeTheAnswerFalseAndKeepTheOldFile)
{
    struct Case {
        const char* what;
        std::string entries;
        std::string patchFrom;   // bytes of the zip file replaced after packing
        std::string patchTo;
        std::vector<std::string> planted;   // links made in the target first: name -> outside
    };
    // In each case fine.txt follows the failing entry, to show that one failure does not end the
    // extraction.
    const Case cases[] = {
        {"bad CRC", "add('bad.txt', b'hello world')\nadd('fine.txt', b'fine')\n", "hello world", "HELLO world", {}},
        {"a folder that is a link", "add('sub/x.txt', b'x')\nadd('fine.txt', b'fine')\n", "", "", {"sub"}},
        {"a file that is a folder", "add('dir', b'x')\nadd('fine.txt', b'fine')\n", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh. Removing pkg deletes a planted link but not the folder it
        // points to, so outside stays for the next case.
        fs::remove_all(m_dir.file("pkg"));
        fs::create_directories(m_target);
        fs::create_directories(m_dir.file("outside"));
        fs::create_directories(m_target + "/dir");
        {
            std::ofstream old(m_target + "/bad.txt");
            old << "old";
        }
        for (const std::string& link : c.planted)
            fs::create_directory_symlink(m_dir.file("outside"), m_target + "/" + link);
        std::string zip = MakeZip("case.zip", c.entries);
        if (!c.patchFrom.empty()) {
            std::string bytes = ReadFileForTest(zip);
            // The text is found only if the entry is stored uncompressed; otherwise the assert
            // ends the test instead of extracting an intact zip.
            const std::size_t at = bytes.find(c.patchFrom);
            ASSERT_NE(at, std::string::npos);
            // The count comes from patchTo, so both texts need the same length, here 11. Offsets
            // in the zip then hold and only the CRC no longer fits the data.
            bytes.replace(at, c.patchTo.size(), c.patchTo);
            std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
        }
        EXPECT_FALSE(CQuazelApp::ExtractZip(nullptr, m_target, zip));
        EXPECT_EQ(ReadFileForTest(m_target + "/fine.txt"), "fine");
        EXPECT_EQ(ReadFileForTest(m_target + "/bad.txt"), "old");
        // x.txt would land here if the extraction went through the link sub.
        EXPECT_TRUE(fs::is_empty(m_dir.file("outside")));
        EXPECT_TRUE(fs::is_directory(m_target + "/dir"));
    }
}

TEST_F(ExtractZipTest, AFileThatIsNoZipAnswersFalse)
{
    const std::string path = m_dir.write("not.zip", "plain text");
    std::vector<std::string> names;
    EXPECT_FALSE(CQuazelApp::ExtractZip(&names, m_target, path));
    // The same list serves both calls, so neither the plain text file nor the missing one may add
    // a name.
    EXPECT_FALSE(CQuazelApp::ExtractZip(&names, m_target, m_dir.file("missing.zip")));
    EXPECT_TRUE(names.empty());
}

}  // namespace
