// The header as the host sees it through SwfOpenFile and SwfGetStreamInfo,
// for files built by make-swf-fixtures.py, and the bit reader beneath it.
#include "tests/swf/SwfTestSupport.h"

#include "plugins/swf/SwfBitReader.h"
#include "plugins/swf/SwfEntryPoints.h"
#include "plugins/swf/SwfSource.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include <vector>

namespace {

// Opens small fixture files through the plug-in and compares the stream it describes with a table
// of expected numbers, where a case that must not open leaves its numbers at zero because the test
// returns before using them. Path handling and the parsed header fields are then checked on
// CSwfSource directly, without a handle. The last tests feed byte arrays to SwfBitReader and
// follow its position from field to field, up to and past the end of the data.
struct HeaderCase {
    std::string file;
    bool opens;
    int width = 0;
    int height = 0;
    uint32_t rate = 0;
    uint32_t length = 0;
};

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.file;
}

class SwfHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SwfHeader, OpensWithTheStreamItDescribesOrFails)
{
    const HeaderCase& c = GetParam();
    // An arbitrary value that is compared and never followed. Starting from null would not tell a
    // failed open that stores null from one that stores nothing.
    VfapiHandle handle = reinterpret_cast<VfapiHandle>(0x1234);
    const int32_t result = SwfOpenFile(SwfFixture(c.file).c_str(), &handle);
    if (!c.opens) {
        EXPECT_EQ(result, kVfapiFail);
        EXPECT_EQ(handle, reinterpret_cast<VfapiHandle>(0x1234)) << "a failed open writes no handle";
        return;
    }
    ASSERT_EQ(result, kVfapiOk);
    VfapiVideoStreamInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(SwfGetStreamInfo(handle, 1, &info), kVfapiOk);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    // The rate is in 256ths of a frame a second, matching the fixed scale below: 0x0C00 is 3072,
    // and 3072 / 256 gives 12 frames a second, while 0x1DF0 is 7664 and gives 29.9375.
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.scale, 256u);
    EXPECT_EQ(info.lengthLow, c.length);
    EXPECT_EQ(info.lengthHigh, 0u);
    EXPECT_EQ(info.bitsPerPixel, 24u);
    EXPECT_EQ(SwfCloseFile(handle), kVfapiOk);
}

// The last two cases straddle the width limit, with 8192 accepted and 8193 refused. A rate of 0 is
// no reason to refuse a file: it opens and reports 0, so code that uses the rate cannot count on a
// nonzero value.
INSTANTIATE_TEST_SUITE_P(
    Files, SwfHeader,
    ::testing::Values(HeaderCase{"short7.swf", false}, HeaderCase{"not-s.swf", false},
                      HeaderCase{"x-first.swf", false}, HeaderCase{"lzma.swf", false},
                      HeaderCase{"stage-550x400.swf", true, 550, 400, 0x0C00, 1},
                      HeaderCase{"stage-551.swf", true, 551, 400, 0x0C00, 1},
                      HeaderCase{"rate-0c00.swf", true, 20, 10, 3072, 1},
                      HeaderCase{"rate-1df0.swf", true, 20, 10, 0x1DF0, 1},
                      HeaderCase{"rate-0.swf", true, 20, 10, 0, 1}, HeaderCase{"cws.swf", true, 30, 20, 0x0C00, 2},
                      HeaderCase{"cws-100k.swf", true, 64, 48, 0x0C00, 3}, HeaderCase{"cws-garbage.swf", false},
                      HeaderCase{"count-mismatch.swf", false}, HeaderCase{"stage-2p30.swf", false},
                      HeaderCase{"stage-extremes.swf", false}, HeaderCase{"stage-empty.swf", false},
                      HeaderCase{"stage-8193.swf", false}, HeaderCase{"stage-8192.swf", true, 8192, 1, 0x0C00, 1}));

TEST(SwfHeaderPaths, OnlyRegularFilesOpen)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.swf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    VfapiHandle handle = nullptr;
    EXPECT_EQ(SwfOpenFile(fifo.c_str(), &handle), kVfapiFail);  // returns at once, never waits for a writer
    EXPECT_EQ(SwfOpenFile(dir.path().c_str(), &handle), kVfapiFail);
    EXPECT_EQ(SwfOpenFile(dir.file("missing.swf").c_str(), &handle), kVfapiFail);
    EXPECT_EQ(SwfOpenFile("", &handle), kVfapiFail);
    // The four refused opens share this handle, so one check at the end shows that none of them
    // stored anything.
    EXPECT_EQ(handle, nullptr);
}

TEST(SwfHeaderPaths, HandsTheRendererTheAbsolutePath)
{
    CSwfSource source;
    const std::string roundabout = SwfFixtureFolder() + "/./sub/../rect.swf";
    // The system can resolve sub/.. only if sub exists, so the folder is made first. One left
    // behind by an earlier run does just as well, hence EEXIST.
    ASSERT_TRUE(::mkdir((SwfFixtureFolder() + "/sub").c_str(), 0700) == 0 || errno == EEXIST);
    ASSERT_TRUE(source.Open(roundabout.c_str()));
    EXPECT_EQ(source.MoviePath(), SwfFixture("rect.swf"));
}

TEST(SwfHeaderFields, KeepsSignatureVersionAndLength)
{
    CSwfSource source;
    ASSERT_TRUE(source.ReadHeader(SwfFixture("cws.swf")));
    EXPECT_TRUE(source.IsCompressed());
    EXPECT_EQ(source.Version(), 10u);
    // The same object reads a second file, so the compressed flag from the first has to be
    // replaced and not kept.
    ASSERT_TRUE(source.ReadHeader(SwfFixture("rect.swf")));
    EXPECT_FALSE(source.IsCompressed());
    // The length field counts uncompressed bytes, so it equals the size on disk for this plain
    // file and would not for cws.swf.
    EXPECT_EQ(source.FileLength(), ReadFileForTest(SwfFixture("rect.swf")).size());
}

// The test indexes values by the position in widths, so both lists need the same length.
struct BitCase {
    std::vector<uint8_t> bytes;
    std::vector<int> widths;       // fields read in turn
    std::vector<uint32_t> values;  // what they read
    bool overrun;
};

class SwfBitReaderRead : public ::testing::TestWithParam<BitCase> {};

TEST_P(SwfBitReaderRead, ReadsMostSignificantFirstAndZerosPastTheEnd)
{
    const BitCase& c = GetParam();
    // The bytes live in a buffer of exactly their size: a read past them
    // would be caught by AddressSanitizer.
    std::vector<uint8_t> bytes(c.bytes);
    SwfBitReader reader(bytes);
    for (std::size_t i = 0; i < c.widths.size(); ++i)
        EXPECT_EQ(reader.ReadBits(c.widths[i]), c.values[i]) << "field " << i;
    EXPECT_EQ(reader.Overrun(), c.overrun);
}

// In the first case 0xA5 is 1 010 0101 in bits, giving 1, 2 and 5 before the whole byte 0x0F;
// using the very last bit is not an overrun. In the third, 0xFF gives 0xF, then its last four ones
// followed by four zeros make 0xF0, and the 16-bit field is all zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwfBitReaderRead,
    ::testing::Values(BitCase{{0xA5, 0x0F}, {1, 3, 4, 8}, {1, 2, 5, 0x0F}, false},
                      BitCase{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {32, 8}, {0xFFFFFFFF, 0xFF}, false},
                      // Fewer bytes than the fields want: the rest reads as zero.
                      BitCase{{0xFF}, {4, 8, 16}, {0xF, 0xF0, 0}, true}, BitCase{{}, {5, 31}, {0, 0}, true}));

TEST(SwfBitReaderSigned, ExtendsTheSignAndAligns)
{
    // The first byte splits into 101, which is 5 - 8 = -3, then 10, which is 2 - 4 = -2, and three
    // spare bits that AlignBits drops. The other two bytes are the largest and smallest signed
    // 8-bit values.
    const std::vector<uint8_t> bytes{0b10110000, 0x7F, 0x80};
    SwfBitReader reader(bytes);
    EXPECT_EQ(reader.ReadSignedBits(3), -3);
    EXPECT_EQ(reader.ReadSignedBits(2), -2);
    EXPECT_EQ(reader.AlignBits(), 1u);
    EXPECT_EQ(reader.ReadSignedBits(8), 127);
    EXPECT_EQ(reader.ReadSignedBits(8), -128);
    EXPECT_FALSE(reader.Overrun());
    // The count needs 64 bits: cut to 32 it would become 0, the reader would not move and no
    // overrun would be noted.
    reader.SkipBits(uint64_t{1} << 40);  // far past the end, at once
    EXPECT_TRUE(reader.Overrun());
    EXPECT_EQ(reader.ReadBits(32), 0u);
}

}  // namespace
