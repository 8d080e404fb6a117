// The vidsonde console as Quazel runs it: command lines with their exact output
// and exit code, the block for real and unknown files, and libraries it must refuse.
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

ChildResult RunVidsonde(std::vector<std::string> args, const std::string& home = {})
{
    args.insert(args.begin(), BuiltProgramFolder() + "vidsonde");
    // Without QUAZEL_HOME the console's own folder is the program folder.
    return RunChild(args, {{"QUAZEL_HOME", home}});
}

// These are the first 19 of 21 lines. The first two rules have 64 dashes and the last one 68.
const std::string kUsage =
    "\n"
    + std::string(64, '-') + "\n"
    "Vidsonde Console ver 1.2\n"
    + std::string(64, '-') + "\n"
    "入力：動画ファイルパス(必須)\n"
    "\n"
    "出力：\n"
    "<fields>\n"
    "  <container/>\n"
    "  <video/>\n"
    "  <audio/>\n"
    "  <extra/>\n"
    "  <movie_length/>\n"
    "  <movie_size/>\n"
    "</fields>\n"
    "\n"
    "例：vidsonde.exe C:\\in.avi\n"
    "\n"
    + std::string(68, '-') + "\n";

// The texts are put in as they are, so a caller has to pass them already escaped. An empty text
// gives the short form; audio and extra are always expected empty.
std::string Block(const std::string& container, const std::string& video, const std::string& length,
                  const std::string& size)
{
    auto child = [](const std::string& name, const std::string& text) {
        return text.empty() ? "<" + name + "/>\r\n" : "<" + name + ">" + text + "</" + name + ">\r\n";
    };
    return "<fields>\r\n" + child("container", container) + child("video", video) + child("audio", "")
         + child("extra", "") + child("movie_length", length) + child("movie_size", size) + "</fields>\r\n";
}

void PutLibrary(const TempProgramFolder& folder, const std::string& library)
{
    // The folder already holds a library of this name, and without overwrite_existing copy_file
    // would report an error.
    std::filesystem::copy_file(library, folder.path() + "libvidsonde.so",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace

TEST(VidsondeConsole, WrongArgumentCountsPrintTheUsage)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a", "b"}}) {
        const ChildResult r = RunVidsonde(args);
        EXPECT_EQ(r.exitCode, 1);
        // Has to stop the test on failure, as the substr below throws when the output is shorter
        // than the usage text.
        ASSERT_TRUE(r.out.starts_with(kUsage));
        const std::string rest = r.out.substr(kUsage.size());
        EXPECT_TRUE(rest.ends_with("\n" + std::string(68, '-') + "\n"));
        // The 19 fixed lines, one line whose text is left open, and the closing rule.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 21);
        EXPECT_EQ(r.err, "");
    }
}

TEST(VidsondeConsole, PathsThatNameNoRegularFileAreRefusedAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A path over 511 bytes to a file that exists: a cut path could name another file.
    std::string deep = dir.path();
    // Three names of 200 bytes each stay below the usual limit of 255 for one name, but with their
    // slashes they add 603 bytes to the path. Each folder is made before the next, as mkdir
    // creates one level only.
    for (int i = 0; i < 3; ++i) {
        deep += "/" + std::string(200, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    const std::string longPath = deep + "/file.m3u";
    // write() takes a name relative to the folder, so the folder's path and the slash after it are
    // cut off.
    dir.write(longPath.substr(dir.path().size() + 1), "#EXTM3U\r\n");
    ASSERT_GT(longPath.size(), 600u);
    // The last path names a readable play list, so its length alone is the reason for the refusal.
    // The FIFO has no writer, and opening it in the usual way would block. The message goes to
    // standard output without a line feed, and standard error stays empty.
    for (const std::string& path : {dir.file("missing.avi"), fifo, dir.path(), std::string("/dev/null"), longPath}) {
        const ChildResult r = RunVidsonde({path});
        EXPECT_EQ(r.exitCode, 1) << path;
        EXPECT_EQ(r.out, "ファイルをオープンできませんでした") << path;
        EXPECT_EQ(r.err, "");
    }
}

TEST(VidsondeConsole, PrintsThePlayListBlockByteForByte)
{
    TempDir dir;
    const ChildResult r = RunVidsonde({dir.write("a.m3u", "#EXTM3U\r\n")});
    EXPECT_EQ(r.exitCode, 0);
    // The file's 9 bytes appear in hexadecimal and then as text, where CR and LF each become a
    // blank. The length is "-1", and the size, 9 / 1024, comes to 0.
    EXPECT_EQ(r.out, Block("未対応形式", "[23 45 58 54 4D 33 55 0D 0A] : #EXTM3U  ", "-1", "0"));
    EXPECT_EQ(r.err, "");
}

TEST(VidsondeConsole, UnknownFileOf1023Bytes)
{
    TempDir dir;
    // 3 + 1020 = 1023 bytes, one short of a kilobyte, so the size of 0 expected below shows that
    // it is rounded down.
    const std::string bytes = "<&>" + std::string(1020, 'q');
    const ChildResult r = RunVidsonde({dir.write("odd.xyz", bytes)});
    EXPECT_EQ(r.exitCode, 0);
    // Only the first 16 bytes are shown: the three special characters and 13 of the 1020 letters.
    // The escapes don't count towards the 16.
    EXPECT_EQ(r.out, Block("未対応形式", "[3C 26 3E 71 71 71 71 71 71 71 71 71 71 71 71 71] : &lt;&amp;&gt;qqqqqqqqqqqqq", "-1", "0"));
}

TEST(VidsondeConsole, AnEmptyFileGivesEmptyChildren)
{
    TempDir dir;
    const ChildResult r = RunVidsonde({dir.write("empty.bin", "")});
    EXPECT_EQ(r.exitCode, 0);
    // With no bytes to show, the container stays empty too, instead of naming an unsupported
    // format.
    EXPECT_EQ(r.out, Block("", "", "-1", "0"));
}

TEST(VidsondeConsole, RealFixturesGiveTheSizeFfprobeReads)
{
    for (const RealFixture& f : RealFixtures()) {
        const std::string path = FixturePath(f.name);
        const ChildResult r = RunVidsonde({path});
        EXPECT_EQ(r.exitCode, 0) << f.name;
        EXPECT_TRUE(r.out.starts_with("<fields>\r\n") && r.out.ends_with("</fields>\r\n")) << r.out;
        // The size is in whole kilobytes, rounded down by the integer division. Searching with
        // both tags keeps "12" from matching inside "112".
        const std::string size = "<movie_size>" + std::to_string(FfprobeSize(path) / 1024) + "</movie_size>\r\n";
        EXPECT_NE(r.out.find(size), std::string::npos) << f.name << "\n" << r.out;
    }
}

TEST(VidsondeConsole, WithoutTheIniFilesNoMarkIsPrinted)
{
    TempProgramFolder folder;
    std::filesystem::remove(folder.path() + "FORMAT.INI");
    std::filesystem::remove(folder.path() + "CODECS.INI");
    for (const RealFixture& f : RealFixtures()) {
        // The folder without the two files takes effect only because it is passed as QUAZEL_HOME.
        const ChildResult r = RunVidsonde({FixturePath(f.name)}, folder.path());
        EXPECT_EQ(r.exitCode, 0) << f.name;
        EXPECT_EQ(r.out.find("C空"), std::string::npos) << r.out;
    }
}

TEST(VidsondeConsole, RefusesLibrariesItCannotUse)
{
    TempDir dir;
    // All four runs read this one file, so any difference between them comes from the library in
    // the folder.
    const std::string file = dir.write("a.m3u", "#EXTM3U\r\n");
    {
        TempProgramFolder folder;
        PutLibrary(folder, QZ_STUB_DIR "/libstub_noconvertfull.so");
        const ChildResult r = RunVidsonde({file}, folder.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "VIDSONDE.DLL中の関数のアドレスが取れません");
    }
    {
        TempProgramFolder folder;
        // This library is refused without a message: the exit code is the only sign.
        PutLibrary(folder, QZ_STUB_DIR "/libstub_version0.so");
        const ChildResult r = RunVidsonde({file}, folder.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
    }
    {
        TempProgramFolder folder;
        std::filesystem::remove(folder.path() + "libvidsonde.so");
        const ChildResult r = RunVidsonde({file}, folder.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "VIDSONDE.DLLをロードできませんでした");
    }
    {
        // The counterpart to the refusals: with the folder left as it was, the same file is read
        // and the exit code is 0.
        TempProgramFolder folder;
        const ChildResult r = RunVidsonde({file}, folder.path());
        EXPECT_EQ(r.exitCode, 0);
    }
}
