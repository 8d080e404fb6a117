/*
 * Checks how results get into a ProbeInfo record and how a format code selects the analyser that
 * writes them. The record tests cover full lists, bad counts, cutting text without splitting a
 * character, and odd durations. The dispatch tests first use small tables of stub analysers, to
 * see fallback and exceptions in isolation, and then compare the built-in table with a handwritten
 * one. Dispatch reads the code from info.format, so it is set before each call.
 */
#include "probe/Dispatch.h"
#include "probe/Aac.h"
#include "probe/Ac3.h"
#include "probe/Dts.h"
#include "probe/FlashVideo.h"
#include "probe/LosslessAudio.h"
#include "probe/Matroska.h"
#include "probe/MpegAudio.h"
#include "probe/MpegStream.h"
#include "probe/Ogg.h"
#include "probe/OtherAudio.h"
#include "probe/Pictures.h"
#include "probe/QuickTime.h"
#include "probe/RealMedia.h"
#include "probe/Riff.h"
#include "probe/WindowsMedia.h"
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

// Audio holds ten entries and Extra five. In the record the counter follows directly behind its
// list, so an eleventh audio entry would overwrite audioCount.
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

// The count is a signed number inside the record and serves as the index of the next entry. A
// count of -3 would write before the list and 1000 far behind it, so both are refused; for
// reading, ListCount clamps to 0 and 10.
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

// One text and the number of bytes of it that must survive in a 512-byte entry.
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
    // The last byte of the entry is reserved for the terminator, even for a text of exactly 511
    // bytes.
    EXPECT_EQ(info.video[0][511], '\0');
}

// The closing lambda turns the name field into the test name, so names have to be unique and free
// of spaces and punctuation.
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
    // The characters take three bytes each. Ten fill 30 bytes and the eleventh would end at 33,
    // past the limit of 31, so it is dropped whole.
    SetContainer(info, "未対応形式未対応形式未対応形式");  // 45 bytes
    EXPECT_EQ(std::string(info.container), "未対応形式未対応形式");  // 30 bytes
}

TEST(ProbeRecord, OutsideTextsBecomeValidUtf8)
{
    EXPECT_EQ(CleanOutsideText("Lavf59.27"), "Lavf59.27");
    EXPECT_EQ(CleanOutsideText("テスト"), "テスト");
    EXPECT_EQ(CleanOutsideText("\x83\x65\x83\x58\x83\x67"), "テスト");  // code page 932
    // The literal is split before the c because a hex escape would otherwise take it in as another
    // digit. FF and FE never occur in UTF-8, and E3 81 is a three-byte character lacking its last
    // byte. What replaces them is left open.
    const std::string bad = CleanOutsideText(std::string("ab\xFF\xFE" "c\xE3\x81", 7));
    EXPECT_TRUE(IsValidUtf8(bad));
    EXPECT_EQ(bad.substr(0, 2), "ab");
}

TEST(ProbeRecord, DurationKeepsOnlyFiniteLengthsNotNegative)
{
    // A length that cannot be used is stored as -1, while zero is kept as a real value. NaN needs
    // its own check, since a test for less than zero is false for it.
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

// Adds an entry before throwing, so the test can see that dispatch keeps partial results.
void ThrowingAnalyser(ProbeInfo& info)
{
    AppendEntry(info, ProbeList::Audio, "partial");
    throw std::runtime_error("bad frame");
}

// Throws something not derived from std::exception, which a handler for that type alone would let
// through.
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
    // The message carries the format code, not the text of the exception, so both kinds of throw
    // read alike.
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
    // The table has no row for 26, so the analyser for unrecognised files runs.
    other.format = 26;
    DispatchFileInfo(other, table);
    EXPECT_STREQ(other.container, "未対応形式");

    ProbeInfo failed = RecordFor(path);
    // Code 2 gives the open-failure message even though this file exists: dispatch goes by the
    // code here.
    failed.format = 2;
    DispatchFileInfo(failed, table);
    EXPECT_STREQ(failed.message, "ファイルのオープンに失敗");
    EXPECT_EQ(failed.videoCount, 0);
}

// The format-code table of the probe interface, written out here: each code
// must reach its row's analyser, and every other code the analyser for
// unrecognised files.
TEST(ProbeDispatch, EveryCodeReachesTheAnalyserOfItsRow)
{
    const AnalyserEntry expected[] = {
        {12, ProbeRiff},          {13, ProbeMpeg1},        {14, ProbeRiff},         {15, ProbeOgg},
        {16, ProbeMpeg2},         {17, ProbeMpeg2Ts},      {18, ProbeWindowsMedia}, {19, ProbeRealMedia},
        {20, ProbeQuickTime},     {21, ProbeQuickTime},    {25, ProbeMatroska},     {26, ProbeFlashVideo},
        {51, ProbeBmp},           {52, ProbeJpeg},         {53, ProbeGif},          {101, ProbeRiff},
        {102, ProbeMidi},         {103, ProbeRiff},        {104, ProbeAu},          {105, ProbeRiff},
        {106, ProbeMpegAudio},    {107, ProbeRiff},        {108, ProbeRiff},        {109, ProbeOgg},
        {110, ProbeOgg},          {111, ProbeOgg},         {112, ProbeWindowsMedia}, {113, ProbeAc3},
        {114, ProbeMonkeysAudio}, {115, ProbeMusePack},    {116, ProbeFlac},        {117, ProbeAac},
        {118, ProbeRealAudio},    {119, ProbeTta},         {120, ProbeDts},         {121, ProbeDts},
        {122, ProbeDts},          {123, ProbeDts},         {124, ProbeWavPack},     {125, ProbeOptimFrog},
        {126, ProbeTwinVq},       {127, ProbeShockwaveAudio},
    };
    // Repeats the lookup by hand and returns the function pointer, so the table can be compared
    // without running an analyser on a file.
    auto analyserOf = [](uint32_t code) -> Analyser {
        for (const AnalyserEntry& e : BuiltInAnalysers())
            if (e.code == code)
                return e.analyser;
        return ProbeUnknown;
    };
    for (uint32_t code = 0; code < 400; ++code) {
        // Code 2 is left out because dispatch answers it with the open-failure message, as the
        // test above shows.
        if (code == 2)
            continue;
        // Starting from ProbeUnknown also catches a surplus row: a code added to the built-in
        // table but not to the list above fails here.
        Analyser want = ProbeUnknown;
        for (const AnalyserEntry& e : expected)
            if (e.code == code)
                want = e.analyser;
        EXPECT_EQ(analyserOf(code), want) << code;
    }
    EXPECT_EQ(analyserOf(0xFFFFFFFFu), ProbeUnknown);

    // And through the dispatch itself: a play list is dumped whatever its code
    // among those that go to the unrecognised-file analyser.
    TempDir dir;
    const std::string path = dir.write("a.bin", "#EXTM3U\r\n");
    // Several of these lie right beside used codes, such as 22 after 21, 50 and 54 around the
    // pictures, and 128 after 127.
    for (uint32_t code : {0u, 1u, 22u, 50u, 54u, 128u, 301u, 306u}) {
        ProbeInfo info = RecordFor(path);
        info.format = code;
        DispatchFileInfo(info, BuiltInAnalysers());
        EXPECT_STREQ(info.container, "未対応形式") << code;
        // The nine bytes appear in hex and then as text, where CR and LF are shown as two spaces.
        EXPECT_STREQ(info.video[0], "[23 45 58 54 4D 33 55 0D 0A] : #EXTM3U  ") << code;
    }
}
