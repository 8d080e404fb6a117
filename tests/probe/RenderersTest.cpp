/*
 * Checks the exact one-line and multi-line texts made from a probe record, including records with
 * broken counts or unterminated text. Build fills a record through the same append and set
 * functions that the other tests call, and both renderers then read it. The string renderers
 * replace their output, whereas the exported ConvertOne and ConvertFull append to a caller's
 * buffer whose size they are not told, so the tests also bound the length written.
 */
#include "probe/Renderers.h"
#include "probe/RecordText.h"
#include "probe/VidsondeApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct RenderCase {
    const char* name;
    std::vector<std::string> video, audio, extra;
    std::string container;
    double duration;
    uint64_t fileSize;
    std::string oneLine;
    std::string full;
};

ProbeInfo Build(const RenderCase& c)
{
    ProbeInfo info{};
    for (const auto& v : c.video) AppendEntry(info, ProbeList::Video, v);
    for (const auto& a : c.audio) AppendEntry(info, ProbeList::Audio, a);
    for (const auto& e : c.extra) AppendEntry(info, ProbeList::Extra, e);
    SetContainer(info, c.container);
    info.duration = c.duration;
    info.fileSize = c.fileSize;
    return info;
}

// The parameterised test is registered as Cases/Render, so the plain tests under Render below may
// use gtest's default fixture without a clash.
class Render : public ::testing::TestWithParam<RenderCase> {};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST_P(Render, GivesTheExactTexts)
{
    const ProbeInfo info = Build(GetParam());
    std::string one, full;
    RenderRecordOneLine(info, one);
    RenderRecordFull(info, full);
    EXPECT_EQ(one, GetParam().oneLine);
    EXPECT_EQ(full, GetParam().full);
}

// A count appears only for lists of two or more entries. Lengths are cut, not rounded: 3725.5678 s
// is 1 h 2 min 5.567 s. Zero is a real length and is printed, while negative, infinite, NaN and
// huge values leave the length out.
INSTANTIATE_TEST_SUITE_P(Cases, Render, ::testing::Values(
    RenderCase{"audioOnly", {}, {"MP3 44.10kHz"}, {}, "", -1.0, 999,
               "MP3 44.10kHz", "MP3 44.10kHz\r\n999Bytes"},
    RenderCase{"videoAndExtraNoAudio", {"V"}, {}, {"E"}, "", -1.0, 1000,
               "V[E]", "V\r\nE\r\n1,000Bytes"},
    RenderCase{"twoAudio", {}, {"A1", "A2"}, {}, "", -1.0, 0,
               "[2] A1", "[Audio][2]\r\nA1\r\nA2\r\n0Bytes"},
    RenderCase{"lengthTruncated", {"V"}, {"A"}, {"E1", "E2"}, "Matroska", 3725.5678, 1234567890,
               "Matroska V A [2] [E1] 01:02:05.567",
               "V\r\nA\r\n[Extra][2]\r\nE1\r\nE2\r\n[Matroska] 01:02:05.567 (3725.567sec) / 1,234,567,890Bytes"},
    RenderCase{"twoHourStream", {}, {}, {}, "MPEG2-TS", 7200.0, 1234567890,
               "MPEG2-TS  02:00:00.000", "[MPEG2-TS] 02:00:00.000 (7200.000sec) / 1,234,567,890Bytes"},
    RenderCase{"zeroLength", {}, {"A"}, {}, "", 0.0, 5,
               "A 00:00:00.000", "A\r\n00:00:00.000 (0.000sec) / 5Bytes"},
    RenderCase{"notANumber", {}, {"A"}, {}, "", kNaN, 5, "A", "A\r\n5Bytes"},
    RenderCase{"infinite", {}, {"A"}, {}, "", std::numeric_limits<double>::infinity(), 5, "A", "A\r\n5Bytes"},
    RenderCase{"negative", {}, {"A"}, {}, "", -5.0, 5, "A", "A\r\n5Bytes"},
    RenderCase{"huge", {}, {"A"}, {}, "", 1e300, 5, "A", "A\r\n5Bytes"}),
    [](const auto& p) { return std::string(p.param.name); });

// Once a message is set, it is the whole output: neither the entry already added nor the old text
// of the string may remain.
TEST(Render, AFailureReplacesWhatTheBufferHeld)
{
    ProbeInfo info{};
    AppendEntry(info, ProbeList::Audio, "partial");
    SetMessage(info, "ファイルのオープンに失敗");
    std::string one = "old text", full = "old text";
    RenderRecordOneLine(info, one);
    RenderRecordFull(info, full);
    EXPECT_EQ(one, "ファイルのオープンに失敗");
    EXPECT_EQ(full, "ファイルのオープンに失敗");
}

TEST(Render, FullListsOf511ByteEntriesFitTheCallersBuffer)
{
    ProbeInfo info{};
    for (int i = 0; i < 10; ++i) {
        AppendEntry(info, ProbeList::Video, std::string(511, 'v'));
        AppendEntry(info, ProbeList::Audio, std::string(511, 'a'));
    }
    for (int i = 0; i < 5; ++i)
        AppendEntry(info, ProbeList::Extra, std::string(511, 'e'));
    SetContainer(info, std::string(31, 'c'));
    // Half a second below 2147483647 hours, so the hour count is 2147483646 and still fits a
    // signed 32-bit integer.
    info.duration = 2147483647.0 * 3600.0 - 0.5;
    info.fileSize = ~uint64_t{0};
    std::vector<char> buffer(16384, '\0');
    ConvertFull(&info, buffer.data());
    const std::size_t length = std::strlen(buffer.data());
    EXPECT_LT(length, buffer.size());
    // 25 entries of 511 bytes plus a line end of 2 make 12825, so passing this shows that no entry
    // was dropped.
    EXPECT_GT(length, 25u * 513u);
    std::vector<char> one(16384, '\0');
    ConvertOne(&info, one.data());
    // One line holds at most the first entry of each list: 3 x 511 + 31 for the container is 1564,
    // which leaves room for counts and length.
    EXPECT_LT(std::strlen(one.data()), 1700u);
}

TEST(Render, ABadlyFilledRecordIsReadWithinItsFields)
{
    ProbeInfo info{};
    // The counts must be brought into range before use: 1000 becomes 10, -7 becomes none and 6
    // becomes 5. Text without a NUL ends at 511 bytes for an entry and 31 for the container.
    info.videoCount = 1000;
    info.audioCount = -7;
    info.extraCount = 6;
    std::memset(info.video, 'v', sizeof info.video);     // no NUL anywhere
    std::memset(info.container, 'c', sizeof info.container);
    std::memset(info.extra, 'e', sizeof info.extra);
    info.fileSize = 1;
    info.duration = -1.0;
    std::string one, full;
    RenderRecordOneLine(info, one);
    RenderRecordFull(info, full);
    EXPECT_EQ(one, std::string(31, 'c') + " [10] " + std::string(511, 'v') + "[5] [" + std::string(511, 'e') + "]");
    EXPECT_EQ(full.substr(0, 13), "[Video][10]\r\n");
    EXPECT_NE(full.find("[Extra][5]\r\n"), std::string::npos);
    EXPECT_EQ(full.find("[Audio]"), std::string::npos);
}

TEST(Render, TheExportsAppendToTheCallersText)
{
    ProbeInfo info{};
    AppendEntry(info, ProbeList::Audio, "A");
    info.duration = -1.0;
    char buffer[64] = "prefix:";
    ConvertOne(&info, buffer);
    EXPECT_STREQ(buffer, "prefix:A");
    // The second call continues after the text of the first, hence the doubled A.
    ConvertFull(&info, buffer);
    EXPECT_STREQ(buffer, "prefix:AA\r\n0Bytes");
}
