/*
 * Tests the decoders that turn raw bytes into floats, integers, bit texts, times, grouped numbers
 * and GUID text. The floating-point tests lay out a bit pattern as big-endian bytes, decode it and
 * compare the result with the value the machine itself gives those bits. Fixed edge patterns come
 * with thousands of random ones from constant seeds, so a failure can be repeated. The remaining
 * tests use worked values, many of them for short, oversized or invalid input.
 */
#include "probe/ValueDecoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Emits the low n bytes of raw, highest first, so 0x400E with n = 2 gives 40 0E. n must not exceed
// 8, as a shift by 64 or more bits is undefined.
std::vector<uint8_t> BigEndianBytes(uint64_t raw, int n)
{
    std::vector<uint8_t> out;
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    return out;
}

// Comparing bits instead of values tells -0.0 from 0.0, which == treats as equal.
uint64_t DoubleBits(double d)
{
    uint64_t raw;
    std::memcpy(&raw, &d, 8);
    return raw;
}

// The machine's own reading of the bits, the reference for the decoders.
double MachineSingle(uint32_t raw)
{
    float f;
    std::memcpy(&f, &raw, 4);
    // Widening a float to double is exact, so the reference loses nothing.
    return f;
}

double MachineDouble(uint64_t raw)
{
    double d;
    std::memcpy(&d, &raw, 8);
    return d;
}

void ExpectSameValue(double actual, double expected, uint64_t raw)
{
    // NaN matches any NaN, since payload and sign bits may change when a value is converted.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << std::hex << raw;
        return;
    }
    EXPECT_EQ(DoubleBits(actual), DoubleBits(expected)) << std::hex << raw << " " << actual << " " << expected;
}

} // namespace

TEST(ValueDecoding, SingleIsBitExactAgainstTheMachine)
{
    // The fixed patterns cover both zeros, subnormals, 1.0, the largest finite value, both
    // infinities and several NaNs, which random bits would rarely hit.
    std::vector<uint32_t> cases = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00400000, 0x3F800000,
                                   0x7F7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFFFFFFF, 0x7F800001};
    std::mt19937 rng(1234);
    for (int i = 0; i < 20000; ++i)
        cases.push_back(static_cast<uint32_t>(rng()));
    for (uint32_t raw : cases)
        ExpectSameValue(DecodeIeeeSingle(BigEndianBytes(raw, 4), 0), MachineSingle(raw), raw);
}

TEST(ValueDecoding, DoubleIsBitExactAgainstTheMachine)
{
    std::vector<uint64_t> cases = {0, 0x8000000000000000ull, 1, 0x000FFFFFFFFFFFFFull, 0x0010000000000000ull,
                                   0x7FEFFFFFFFFFFFFFull, 0x7FF0000000000000ull, 0xFFF0000000000000ull,
                                   0x7FF8000000000000ull, 0x7FF0000000000001ull, 0x403E000000000000ull};
    std::mt19937_64 rng(5678);
    for (int i = 0; i < 20000; ++i)
        cases.push_back(rng());
    for (uint64_t raw : cases)
        ExpectSameValue(DecodeIeeeDouble(BigEndianBytes(raw, 8), 0), MachineDouble(raw), raw);
    // The exponent field 0x403 is 1027, less the bias 1023 gives 4; the fraction digit E makes
    // 1.875, and 1.875 * 16 = 30.
    EXPECT_EQ(DecodeIeeeDouble(std::vector<uint8_t>{0x40, 0x3E, 0, 0, 0, 0, 0, 0}, 0), 30.0);
}

TEST(ValueDecoding, ExtendedMatchesLongDouble)
{
    static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended long double expected");
    // 0x400E less the bias 16383 is 15, so the top 16 mantissa bits are the integer part: 0xAC44 =
    // 44100.
    EXPECT_EQ(DecodeIeeeExtended(std::vector<uint8_t>{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0), 44100.0);
    std::mt19937_64 rng(91011);
    for (int i = 0; i < 20000; ++i) {
        uint64_t mantissa = rng() | (uint64_t{1} << 63);  // normal numbers carry their integer bit
        uint16_t head = static_cast<uint16_t>(rng());
        // The unbiased exponents run from -1100 to 1099, past both ends of a double's range (-1074
        // for the smallest subnormal, 1023 at the top), so underflow and overflow are tested too.
        if (i % 4 == 0)  // keep many in the range of a double, and near its edges
            head = static_cast<uint16_t>((head & 0x8000) | (16383 - 1100 + (rng() % 2200)));
        if (i % 97 == 0)
            mantissa &= ~(uint64_t{1} << 63), head &= 0x8000;  // extended subnormals
        // An exponent of all ones means infinity or NaN; these are checked with fixed bytes after
        // the loop.
        if ((head & 0x7FFF) == 0x7FFF)
            continue;
        long double reference;
        unsigned char bytes[16] = {};
        // In memory the x87 format has the 64-bit mantissa first and the sign and exponent after
        // it, each little-endian. The decoder's input is the reverse, with the head in front.
        std::memcpy(bytes, &mantissa, 8);
        std::memcpy(bytes + 8, &head, 2);
        std::memcpy(&reference, bytes, sizeof bytes < sizeof reference ? sizeof bytes : sizeof reference);
        std::vector<uint8_t> be = BigEndianBytes(head, 2);
        const std::vector<uint8_t> m = BigEndianBytes(mantissa, 8);
        be.insert(be.end(), m.begin(), m.end());
        // The cast rounds 64 mantissa bits to the 53 of a double, so the decoder has to round the
        // same way to match bit for bit.
        ExpectSameValue(DecodeIeeeExtended(be, 0), static_cast<double>(reference), mantissa);
    }
    const std::vector<uint8_t> infinity = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DecodeIeeeExtended(infinity, 0), std::numeric_limits<double>::infinity());
    const std::vector<uint8_t> nan = {0xFF, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(std::isnan(DecodeIeeeExtended(nan, 0)));
}

TEST(ValueDecoding, FloatDispatchAndReadsPastTheEndGiveZero)
{
    const std::vector<uint8_t> one = {0x3F, 0x80, 0, 0};
    EXPECT_EQ(DecodeIeeeFloat(one, 0, 4), 1.0);
    // Five is not a float width, so the result is 0.
    EXPECT_EQ(DecodeIeeeFloat(one, 0, 5), 0.0);
    // A float that does not fit whole gives 0, even though two of its bytes exist.
    EXPECT_EQ(DecodeIeeeFloat(one, 2, 4), 0.0);
    EXPECT_EQ(DecodeIeeeFloat(one, std::size_t(-1), 10), 0.0);
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56};
    // Integer readers treat each missing byte as zero in its own place, so the big-endian value
    // ends in 00 and the little-endian one starts with 00.
    EXPECT_EQ(ReadU32BE(bytes, 0), 0x12345600u);
    EXPECT_EQ(ReadU32LE(bytes, 0), 0x00563412u);
    EXPECT_EQ(ReadU16BE(bytes, 2), 0x5600u);
    // Four bytes on from this offset the index wraps to 0; a reader that let it wrap would pick up
    // 0x12 instead of giving 0.
    EXPECT_EQ(ReadU64LE(bytes, std::size_t(-4)), 0u);
    EXPECT_EQ(ReadU24BE(bytes, 0), 0x123456u);
    EXPECT_EQ(ReadU24LE(bytes, 0), 0x563412u);
    EXPECT_EQ(ReadUIntBE(bytes, 2), 0x1234u);
    // A count beyond the data is cut to the three bytes present.
    EXPECT_EQ(ReadUIntLE(bytes, 9), 0x563412u);
    EXPECT_EQ(ReadU64BE(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, 0), 0x0102030405060708ull);
}

TEST(ValueDecoding, BitTexts)
{
    EXPECT_EQ(ByteToBitText(0xA5), "10100101");
    EXPECT_EQ(BytesToBitText(std::vector<uint8_t>{0x01, 0x80}), "0000000110000000");
    EXPECT_EQ(BitTextToNumber("10100101", 8), 165.0);
    EXPECT_EQ(BitTextToNumber("1010", 2), 2.0);
    // A character other than 1 counts as a zero bit, so 1x1 reads as 101.
    EXPECT_EQ(BitTextToNumber("1x1", 3), 5.0);
}

// known is the expected return value; when it is false, the cases expect all four fields to be
// zero.
struct SplitCase {
    double seconds;
    bool known;
    int32_t h, m, s, ms;
};

class SplitSecondsCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSecondsCases, TruncatesEveryField)
{
    const SplitCase& c = GetParam();
    SplitTime t;
    EXPECT_EQ(SplitSeconds(c.seconds, t), c.known);
    EXPECT_EQ(t.hours, c.h);
    EXPECT_EQ(t.minutes, c.m);
    EXPECT_EQ(t.seconds, c.s);
    EXPECT_EQ(t.milliseconds, c.ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitSecondsCases, ::testing::Values(
    SplitCase{3725.5, true, 1, 2, 5, 500},
    SplitCase{59.9999, true, 0, 0, 59, 999},
    SplitCase{0.0, true, 0, 0, 0, 0},
    SplitCase{3600.0, true, 1, 0, 0, 0},
    SplitCase{7200.0, true, 2, 0, 0, 0},
    SplitCase{2147483647.0 * 3600.0 - 1.0, true, 2147483646, 59, 59, 0},
    SplitCase{2147483647.0 * 3600.0, false, 0, 0, 0, 0},
    SplitCase{1e300, false, 0, 0, 0, 0},
    SplitCase{-1.0, false, 0, 0, 0, 0},
    SplitCase{-0.5, false, 0, 0, 0, 0},
    SplitCase{std::numeric_limits<double>::quiet_NaN(), false, 0, 0, 0, 0},
    SplitCase{std::numeric_limits<double>::infinity(), false, 0, 0, 0, 0},
    SplitCase{-std::numeric_limits<double>::infinity(), false, 0, 0, 0, 0}));

TEST(ValueDecoding, FormatThousandsGroupsDigits)
{
    EXPECT_EQ(FormatThousands(0), "0");
    EXPECT_EQ(FormatThousands(999), "999");
    EXPECT_EQ(FormatThousands(1000), "1,000");
    EXPECT_EQ(FormatThousands(123456), "123,456");
    EXPECT_EQ(FormatThousands(1234567), "1,234,567");
    EXPECT_EQ(FormatThousands(~uint64_t{0}), "18,446,744,073,709,551,615");
    std::mt19937_64 rng(42);
    for (int i = 0; i < 5000; ++i) {
        // The random shift spreads the values over all lengths, from one digit to twenty.
        const uint64_t n = rng() >> (rng() % 64);
        const std::string text = FormatThousands(n);
        std::string digits;
        for (std::size_t k = 0; k < text.size(); ++k) {
            const std::size_t fromEnd = text.size() - k;
            // Counted from the end, each fourth character is a comma: in 1,234 the comma has
            // fromEnd 4.
            if (fromEnd % 4 == 0) {
                ASSERT_EQ(text[k], ',') << text;
            } else {
                ASSERT_TRUE(text[k] >= '0' && text[k] <= '9') << text;
                digits += text[k];
            }
        }
        ASSERT_EQ(digits, std::to_string(n));
    }
}

TEST(ValueDecoding, GuidText)
{
    const std::vector<uint8_t> header = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    // The first three groups are stored little-endian and come out reversed, 30 26 B2 75 as
    // 75B22630; the last eight bytes keep their order.
    EXPECT_EQ(GuidToText(header), "75B22630-668E-11CF-A6D9-00AA0062CE6C");
    // Missing bytes count as zero, and the single byte is the lowest of the first group.
    EXPECT_EQ(GuidToText(std::vector<uint8_t>{0xAB}), "000000AB-0000-0000-0000-000000000000");
}

TEST(ValueDecoding, EveryOtherByteOfUtf16)
{
    // The length is given because the literal holds zero bytes. A space follows the terminating
    // pair, to show that copying stops there.
    const std::string utf16("H\0e\0l\0l\0o\0\0\0 \0", 14);
    const std::vector<uint8_t> bytes(utf16.begin(), utf16.end());
    EXPECT_EQ(CopyEveryNthByte(bytes, bytes.size(), 2), "Hello");
    EXPECT_EQ(CopyEveryNthByte(bytes, 1000, 2), "Hello");
    // A step of 0 gives empty text instead of looping on the same byte.
    EXPECT_EQ(CopyEveryNthByte(bytes, bytes.size(), 0), "");
    const std::vector<uint8_t> high = {'A', 0, 0xE9, 0};
    // The byte 0xE9 lies outside ASCII and does not reach the text.
    EXPECT_EQ(CopyEveryNthByte(high, 4, 2), "A");
}
