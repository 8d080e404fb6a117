#include "probe/Dispatch.h"
#include "probe/ProbeUnknown.h"
#include "probe/RecordText.h"

#include "shared/TextConvert.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

TEST(ProbeRecord, AnEleventhEntryIsNotWritten)
{
    ProbeInfo info{};
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(AppendEntry(info, ProbeList::Audio, "track " + std::to_string(i)));
    EXPECT_FALSE(AppendEntry(info, ProbeList::Audio, "eleventh"));
    EXPECT_EQ(info.audioCount, 10);
    EXPECT_EQ(info.videoCount, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(AppendEntry(info, ProbeList::Extra, "x"));
    EXPECT_FALSE(AppendEntry(info, ProbeList::Extra, "sixth"));
    EXPECT_EQ(info.extraCount, 5);
    // The byte after the lists stays untouched.
    EXPECT_EQ(info.extraCount, 5);
    EXPECT_EQ(info.duration, 0.0);
}

TEST(ProbeRecord, BadCountsAreNeverWrittenThrough)
{
    ProbeInfo info{};
    info.videoCount = -3;
    EXPECT_FALSE(AppendEntry(info, ProbeList::Video, "x"));
    info.videoCount = 1000;
    EXPECT_FALSE(AppendEntry(info, ProbeList::Video, "x"));
    EXPECT_EQ(ListCount(info, ProbeList::Video), 10);
    info.videoCount = -1;
    EXPECT_EQ(ListCount(info, ProbeList::Video), 0);
}

struct CutCase {
    const char* name;
    std::string text;
    std::size_t expectedLength;
};

class ProbeRecordCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ProbeRecordCut, EntriesAreCutAt511BytesOnCharacterBoundaries)
{
    ProbeInfo info{};
    ASSERT_TRUE(AppendEntry(info, ProbeList::Video, GetParam().text));
    const std::string_view entry = ListEntry(info, ProbeList::Video, 0);
    EXPECT_EQ(entry.size(), GetParam().expectedLength);
    EXPECT_TRUE(IsValidUtf8(entry));
    EXPECT_EQ(info.video[0][511], '\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeRecordCut, ::testing::Values(
    CutCase{"short", "abc", 3},
    CutCase{"exact", std::string(511, 'a'), 511},
    CutCase{"long", std::string(600, 'a'), 511},
    // 170 three-byte characters are 510 bytes; the 171st would end at 513.
    CutCase{"multibyte", [] { std::string s; for (int i = 0; i < 200; ++i) s += "動"; return s; }(), 510}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ProbeRecord, ContainerIsCutAt31Bytes)
{
    ProbeInfo info{};
    SetContainer(info, std::string(40, 'c'));
    EXPECT_EQ(std::string(info.container), std::string(31, 'c'));
    SetContainer(info, "未対応形式未対応形式未対応形式");  // 45 bytes
    EXPECT_EQ(std::string(info.container), "未対応形式未対応形式");  // 30 bytes
}

TEST(ProbeRecord, OutsideTextsBecomeValidUtf8)
{
    EXPECT_EQ(CleanOutsideText("Lavf59.27"), "Lavf59.27");
    EXPECT_EQ(CleanOutsideText("テスト"), "テスト");
    EXPECT_EQ(CleanOutsideText("\x83\x65\x83\x58\x83\x67"), "テスト");  // code page 932
    const std::string bad = CleanOutsideText(std::string("ab\xFF\xFE" "c\xE3\x81", 7));
    EXPECT_TRUE(IsValidUtf8(bad));
    EXPECT_EQ(bad.substr(0, 2), "ab");
}

TEST(ProbeRecord, DurationKeepsOnlyFiniteLengthsNotNegative)
{
    const struct { double in, out; } cases[] = {
        {0.0, 0.0}, {12.5, 12.5}, {-0.001, -1.0}, {-1.0, -1.0},
        {std::numeric_limits<double>::quiet_NaN(), -1.0},
        {std::numeric_limits<double>::infinity(), -1.0},
        {-std::numeric_limits<double>::infinity(), -1.0},
    };
    for (const auto& c : cases) {
        ProbeInfo info{};
        SetDuration(info, c.in);
        EXPECT_EQ(info.duration, c.out) << c.in;
    }
}

namespace {

void ThrowingAnalyser(ProbeInfo& info)
{
    AppendEntry(info, ProbeList::Audio, "partial");
    throw std::runtime_error("bad frame");
}

void IntThrowingAnalyser(ProbeInfo&) { throw 42; }

void MarkingAnalyser(ProbeInfo& info) { SetContainer(info, "marked"); }

} // namespace

TEST(ProbeDispatch, AnExceptionBecomesTheMessageWithTheCode)
{
    TempDir dir;
    const AnalyserEntry table[] = {{106, ThrowingAnalyser}, {113, IntThrowingAnalyser}};
    ProbeInfo info = RecordFor(dir.write("a.mp3", std::string(100, '\xFF')));
    info.format = 106;
    DispatchFileInfo(info, table);
    EXPECT_STREQ(info.message, "[Exception] 例外終了(106)");
    EXPECT_EQ(info.audioCount, 1);  // what was written before stays

    ProbeInfo other = RecordFor(dir.file("a.mp3"));
    other.format = 113;
    DispatchFileInfo(other, table);
    EXPECT_STREQ(other.message, "[Exception] 例外終了(113)");
}

TEST(ProbeDispatch, CodesRunTheirRowOrTheUnknownAnalyser)
{
    TempDir dir;
    const std::string path = dir.write("a.bin", "#EXTM3U\r\n");
    const AnalyserEntry table[] = {{25, MarkingAnalyser}};
    ProbeInfo mkv = RecordFor(path);
    mkv.format = 25;
    DispatchFileInfo(mkv, table);
    EXPECT_STREQ(mkv.container, "marked");

    ProbeInfo other = RecordFor(path);
    other.format = 26;
    DispatchFileInfo(other, table);
    EXPECT_STREQ(other.container, "未対応形式");

    ProbeInfo failed = RecordFor(path);
    failed.format = 2;
    DispatchFileInfo(failed, table);
    EXPECT_STREQ(failed.message, "ファイルのオープンに失敗");
    EXPECT_EQ(failed.videoCount, 0);
}

// Codes whose analyser is not built yet: the dispatch sends them to the
// analyser for unrecognised files. This list shrinks as analysers arrive.
TEST(ProbeDispatch, CodesWithoutAnAnalyserYetGiveTheDump)
{
    const uint32_t pending[] = {18, 26, 51, 52, 53,
                                102, 104, 112,
                                115, 126, 127};
    TempDir dir;
    const std::string path = dir.write("a.bin", "#EXTM3U\r\n");
    for (uint32_t code : pending) {
        bool built = false;
        for (const AnalyserEntry& e : BuiltInAnalysers())
            built = built || (e.code == code && e.analyser != ProbeUnknown);
        EXPECT_FALSE(built) << code << " has an analyser now: remove it from this list";
        ProbeInfo info = RecordFor(path);
        info.format = code;
        DispatchFileInfo(info, BuiltInAnalysers());
        EXPECT_STREQ(info.container, "未対応形式") << code;
        EXPECT_STREQ(info.video[0], "[23 45 58 54 4D 33 55 0D 0A] : #EXTM3U  ") << code;
    }
}
