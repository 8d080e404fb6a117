/*
 * Checks the built shared library from outside, through its exported symbols and the functions
 * bound from them. The analysis tests carry a single ProbeInfo record from call to call: detection
 * writes the format code into it, analysis reads that code and adds entries, and conversion turns
 * the filled record into text. Order therefore matters, and a record that has been used keeps its
 * earlier entries.
 */
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

TEST(Library, ExportsExactlyTheSevenNames)
{
    const ChildResult nm = RunChild({"/usr/bin/nm", "-D", "--defined-only", BuiltLibraryPath()});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::set<std::string> names;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address, kind, name;
        words >> address >> kind >> name;
        // A line with fewer than three words leaves the name empty and must not enter the set.
        if (!name.empty())
            names.insert(name);
    }
    // Comparing whole sets makes an extra exported symbol fail just as a lost one does.
    EXPECT_EQ(names, (std::set<std::string>{"GetDllVersion", "SetPath", "GetFileFormat", "GetFileInfo",
                                            "GetFileInfoAuto", "ConvertOne", "ConvertFull"}));
}

TEST(Library, BindsByNameAndTellsItsVersion)
{
    VidsondeLibrary lib(BuiltLibraryPath());
    ASSERT_TRUE(lib.Loaded());
    ASSERT_TRUE(lib.getDllVersion && lib.setPath && lib.getFileFormat && lib.getFileInfo && lib.getFileInfoAuto
                && lib.convertOne && lib.convertFull);
    EXPECT_EQ(lib.getDllVersion(), 90902);
}

TEST(Library, AMissingFileFailsToOpen)
{
    VidsondeLibrary lib(BuiltLibraryPath());
    ASSERT_TRUE(lib.Loaded());
    TempDir dir;
    ProbeInfo info = RecordFor(dir.file("missing.avi"));
    lib.getFileInfoAuto(&info);
    EXPECT_EQ(info.format, 2u);
    EXPECT_STREQ(info.message, "ファイルのオープンに失敗");
    EXPECT_EQ(info.videoCount + info.audioCount + info.extraCount, 0);
    std::vector<char> out(16384, '\0');
    lib.convertFull(&info, out.data());
    EXPECT_STREQ(out.data(), "ファイルのオープンに失敗");
}

TEST(Library, ForcedCodesWithoutAnAnalyserGiveTheDump)
{
    VidsondeLibrary lib(BuiltLibraryPath());
    ASSERT_TRUE(lib.Loaded());
    TempDir dir;
    const std::string path = dir.write("list.bin", "#EXTM3U\r\n");
    for (uint32_t code : {0u, 3u, 50u, 128u, 301u, 0xFFFFFFFFu}) {
        // A new record for each code, because a second analysis would append and the count of 1
        // below would not hold.
        ProbeInfo info = RecordFor(path);
        lib.getFileFormat(&info);
        EXPECT_EQ(info.format, 1u);  // nine bytes are too short to tell
        info.format = code;
        lib.getFileInfo(&info);
        EXPECT_STREQ(info.message, "") << code;
        EXPECT_STREQ(info.container, "未対応形式") << code;
        EXPECT_EQ(info.videoCount, 1) << code;
        // All nine bytes appear in hex; in the text part the closing CR and LF show as two spaces.
        EXPECT_STREQ(info.video[0], "[23 45 58 54 4D 33 55 0D 0A] : #EXTM3U  ") << code;
        EXPECT_EQ(info.duration, -1.0);
        EXPECT_EQ(info.fileSize, 9u);
        std::vector<char> one(16384, '\0');
        lib.convertOne(&info, one.data());
        EXPECT_STREQ(one.data(), "未対応形式 [23 45 58 54 4D 33 55 0D 0A] : #EXTM3U  ");
    }
}

TEST(Library, ACodeChangedAfterDetectionChoosesTheAnalyser)
{
    VidsondeLibrary lib(BuiltLibraryPath());
    ASSERT_TRUE(lib.Loaded());
    TempDir dir;
    const std::string path = dir.write("a.m3u", "#EXTM3U\r\n");
    ProbeInfo info = RecordFor(path);
    lib.getFileFormat(&info);
    EXPECT_EQ(info.format, 306u);
    // 2 is the code a missing file gets, so the analysis reports a failed open although the file
    // is there.
    info.format = 2;
    lib.getFileInfo(&info);
    EXPECT_STREQ(info.message, "ファイルのオープンに失敗");
    EXPECT_EQ(info.videoCount, 0);
}

TEST(Library, ASecondAnalysisAppendsBehindTheFirst)
{
    VidsondeLibrary lib(BuiltLibraryPath());
    ASSERT_TRUE(lib.Loaded());
    TempDir dir;
    ProbeInfo info = RecordFor(dir.write("a.bin", std::string(100, 'x')));
    lib.getFileInfoAuto(&info);
    // The record is deliberately not reset: the first call left one video entry, and this one adds
    // another.
    lib.getFileInfo(&info);
    EXPECT_EQ(info.videoCount, 2);
}
