/*
 * Checks CMakeCRC32 against known digests, and checks that cutting the input into pieces does not
 * change the result. Input goes in through Update, and GetHexDigest or CompareHexDigest then
 * finishes the run. Finishing also resets the object, so one instance can take several inputs in a
 * row. The last test covers ParseHex, the hex reader of the base class.
 */
#include "shared/MakeCRC32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the base class, so it works for another algorithm too. The size is narrowed to 32 bits, so
// one call must stay below 4 GiB.
void Feed(CMakeHashAlgorithm& hash, const std::string& data)
{
    hash.Update(data.data(), static_cast<uint32_t>(data.size()));
}

struct VectorCase {
    std::string input;
    std::string hex;
};

class CRC32Vectors : public ::testing::TestWithParam<VectorCase> {};

} // namespace

TEST_P(CRC32Vectors, GivesThePublishedDigest)
{
    CMakeCRC32 crc;
    Feed(crc, GetParam().input);
    // Passing true asks for lower-case digits; false gives capitals.
    EXPECT_EQ(crc.GetHexDigest(true), GetParam().hex);
}

// The million-byte input is exactly 15,625 blocks of 64, so it ends with no partial block, while
// "abc" never fills one.
INSTANTIATE_TEST_SUITE_P(Published, CRC32Vectors, ::testing::Values(
    VectorCase{"", "00000000"},
    VectorCase{"abc", "352441c2"},
    VectorCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "171a3f5f"},
    VectorCase{std::string(1000000, 'a'), "dc25bfbc"}));

TEST(CMakeCRC32, SelfTestPassesAndLeavesTheObjectReady)
{
    CMakeCRC32 crc;
    EXPECT_TRUE(crc.SelfTest());
    // Feeding the same object shows that the self-test left none of its own input behind.
    Feed(crc, "abc");
    EXPECT_EQ(crc.GetHexDigest(true), "352441c2");
}

TEST(CMakeCRC32, DescribesItself)
{
    CMakeCRC32 crc;
    EXPECT_STREQ(crc.GetName(), "CRC32");
    EXPECT_EQ(crc.GetDigestSize(), 4u);
    EXPECT_EQ(crc.GetBlockSize(), 64u);
}

// Pieces around the block size exercise every path of the block buffer:
// filling it, completing it exactly, and spilling over into the next block.
TEST(CMakeCRC32, PiecesGiveTheSameDigestAsOneFeed)
{
    std::string data;
    // The cast keeps the low eight bits, so the values wrap around. 1000 bytes are 15 blocks and
    // 40 bytes, which leaves a partial block at the end.
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>(i * 7 + 3);
    CMakeCRC32 whole;
    Feed(whole, data);
    const std::string expected = whole.GetHexDigest(true);

    // With 63, the second piece fills the one free byte and carries 62 over. With 65, the first
    // piece already spills one byte. substr shortens the last piece to what is left.
    for (size_t piece : {1u, 63u, 64u, 65u}) {
        CMakeCRC32 crc;
        for (size_t at = 0; at < data.size(); at += piece)
            Feed(crc, data.substr(at, piece));
        EXPECT_EQ(crc.GetHexDigest(true), expected) << "pieces of " << piece;
    }
}

TEST(CMakeCRC32, FinalResetsForTheNextInput)
{
    CMakeCRC32 crc;
    Feed(crc, "something else entirely");
    // Called only for its reset; the digest itself is not needed.
    crc.GetHexDigest(true);
    Feed(crc, "abc");
    EXPECT_EQ(crc.GetHexDigest(false), "352441C2");
}

TEST(CMakeCRC32, CompareHexDigestAcceptsCapitals)
{
    CMakeCRC32 crc;
    Feed(crc, "abc");
    EXPECT_EQ(crc.CompareHexDigest("352441C2"), 0);
}

TEST(CMakeCRC32, CompareHexDigestRefusesAWrongLengthWithoutFinishing)
{
    CMakeCRC32 crc;
    Feed(crc, "abc");
    EXPECT_EQ(crc.CompareHexDigest("352441c"), -10000);   // 7 digits: 3 bytes
    // Ten digits make five bytes, one more than the digest has.
    EXPECT_EQ(crc.CompareHexDigest("352441c200"), -10000);
    EXPECT_EQ(crc.CompareHexDigest("352441c2"), 0);       // "abc" still fed
}

TEST(CMakeCRC32, CompareHexDigestReportsADifference)
{
    CMakeCRC32 crc;
    Feed(crc, "abc");
    // Differs from the right digest in the last digit only.
    EXPECT_NE(crc.CompareHexDigest("352441c3"), 0);
}

TEST(CMakeHashAlgorithm, ParseHexStopsAtTheFirstBadPair)
{
    using Bytes = std::vector<uint8_t>;
    EXPECT_EQ(CMakeHashAlgorithm::ParseHex("0aFf"), (Bytes{0x0A, 0xFF}));
    // A single digit left at the end is dropped.
    EXPECT_EQ(CMakeHashAlgorithm::ParseHex("0a1"), (Bytes{0x0A}));
    // The pairs are 0a, g1 and ff. Parsing ends at g1, so the valid ff after it is not used.
    EXPECT_EQ(CMakeHashAlgorithm::ParseHex("0ag1ff"), (Bytes{0x0A}));
    EXPECT_EQ(CMakeHashAlgorithm::ParseHex(""), Bytes{});
    // 4000 digits would make 2000 bytes, but the result is capped at 1024.
    EXPECT_EQ(CMakeHashAlgorithm::ParseHex(std::string(4000, 'e')).size(), 1024u);
}
