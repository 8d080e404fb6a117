/*
 * Pins the text block built from a ProbeInfo by comparing whole strings, so child order, CRLF line
 * ends and escaping are checked together. Each table row is copied into a zeroed ProbeInfo and
 * built, while two plain tests call the length formatter and the mark remover directly with edge
 * values.
 */
#include "tools/vidsonde/VidsondeFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct BlockCase {
    const char* name;
    const char* container;
    const char* video;
    const char* audio;
    const char* extra;
    double duration;
    uint64_t fileSize;
    const char* expected;
};

void Put(char* field, std::size_t size, const char* text)
{
    // Copies at most size - 1 bytes and never writes the last one, so the field must be zeroed
    // beforehand for a full-length text to end in NUL.
    std::strncpy(field, text, size - 1);
}

class VidsondeBlock : public ::testing::TestWithParam<BlockCase> {};

} // namespace

TEST_P(VidsondeBlock, PrintsTheSixChildren)
{
    const BlockCase& c = GetParam();
    ProbeInfo info{};
    Put(info.container, sizeof info.container, c.container);
    Put(info.video[0], kProbeTextSize, c.video);
    Put(info.audio[0], kProbeTextSize, c.audio);
    Put(info.extra[0], kProbeTextSize, c.extra);
    info.duration = c.duration;
    info.fileSize = c.fileSize;
    EXPECT_EQ(BuildVidsondeFields(info), c.expected);
}

// Sizes come out in whole units of 1024 bytes, rounded down: 1023 gives 0, 1024 * 1024 + 1 gives
// 1024. A text that is empty once its marks are removed gives a self-closed element, but a single
// space is kept. The finite 1e300 still prints -1.
INSTANTIATE_TEST_SUITE_P(Cases, VidsondeBlock, ::testing::Values(
    BlockCase{"untouched", "", "", "", "", 0.0, 0,
              "<fields>\r\n<container/>\r\n<video/>\r\n<audio/>\r\n<extra/>\r\n"
              "<movie_length>0</movie_length>\r\n<movie_size>0</movie_size>\r\n</fields>\r\n"},
    BlockCase{"escaped", "A&B", "<v> \"q\" 'a' 100%", " ", "x", 125.99, 1023,
              "<fields>\r\n<container>A&amp;B</container>\r\n<video>&lt;v&gt; \"q\" 'a' 100%</video>\r\n"
              "<audio> </audio>\r\n<extra>x</extra>\r\n<movie_length>125</movie_length>\r\n"
              "<movie_size>0</movie_size>\r\n</fields>\r\n"},
    BlockCase{"marks", "C空", "C空VIDEO1", "C空AUDIOC空", "", -1.0, 1024 * 1024 + 1,
              "<fields>\r\n<container/>\r\n<video>VIDEO1</video>\r\n<audio>AUDIO</audio>\r\n<extra/>\r\n"
              "<movie_length>-1</movie_length>\r\n<movie_size>1024</movie_size>\r\n</fields>\r\n"},
    BlockCase{"huge", "", "", "", "", 1e300, ~uint64_t{0},
              "<fields>\r\n<container/>\r\n<video/>\r\n<audio/>\r\n<extra/>\r\n"
              "<movie_length>-1</movie_length>\r\n<movie_size>18014398509481983</movie_size>\r\n</fields>\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VidsondeBlock, LengthIsMinusOneUnlessFiniteAndNotNegative)
{
    EXPECT_EQ(FormatMovieLength(std::numeric_limits<double>::quiet_NaN()), "-1");
    EXPECT_EQ(FormatMovieLength(std::numeric_limits<double>::infinity()), "-1");
    // Truncation alone would turn this into 0, so the sign has to be tested before the fraction is
    // dropped.
    EXPECT_EQ(FormatMovieLength(-0.5), "-1");
    EXPECT_EQ(FormatMovieLength(7200.999), "7200");
    EXPECT_EQ(FormatMovieLength(0.0), "0");
}

TEST(VidsondeBlock, RemovesEveryMissingIniMark)
{
    EXPECT_EQ(RemoveMissingIniMark("C空C空AUDIO / C空X"), "AUDIO / X");
    // The same two characters in reverse order are no mark and must survive.
    EXPECT_EQ(RemoveMissingIniMark("空C"), "空C");
}
