/*
 * Turns raw bytes into integers, floating-point values and display texts without ever reading
 * outside the given view. The integer, GUID and floating-point readers go through ReadBE or
 * ReadLE, which fetch single bytes through ByteAt, so a truncated buffer yields zeros instead of
 * an error. Callers that must tell a missing field from a zero one have to check the size of the
 * view themselves. The functions share no state and can be called in any order.
 */
#include "probe/ValueDecoding.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace {

uint8_t ByteAt(ByteView bytes, std::size_t index)
{
    return index < bytes.size() ? bytes[index] : 0;
}

// The first byte ends up highest: 01 02 gives 258. Bytes missing at the end become low zeros, so a
// lone 34 read as two bytes is 0x3400. `n` must not exceed 8, or the first bytes are shifted out.
uint64_t ReadBE(ByteView bytes, std::size_t offset, std::size_t n)
{
    uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | ByteAt(bytes, offset + i);
    return v;
}

// Walks from the last byte down so that the first one ends up lowest. Missing bytes are high zeros
// here: a lone 34 read as two bytes stays 0x0034.
uint64_t ReadLE(ByteView bytes, std::size_t offset, std::size_t n)
{
    uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;)
        v = (v << 8) | ByteAt(bytes, offset + i);
    return v;
}

// A count of 0 stays 0 and reads as the number 0; a count of 12 becomes 8, the width of the
// result.
std::size_t ClampCount(std::size_t n) { return n < 1 ? 0 : n > 8 ? 8 : n; }

// Offsets from a file may be anything; an offset whose sum overflows reads zero.
std::size_t SafeOffset(ByteView bytes, std::size_t offset)
{
    return offset > bytes.size() ? bytes.size() : offset;
}

// Writes a fixed width with leading zeros, highest digit first: 0x1A with 4 digits gives "001A".
// Higher digits of a larger value are dropped.
void AppendHex(std::string& out, uint64_t value, int digits)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        out += kHex[(value >> (4 * i)) & 0xF];
}

// value = mantissa x 2^exponent, rounded once to the nearest double (ties to
// even), with subnormal results and overflow to infinity as the machine does.
double ScaleRounded(uint64_t mantissa, int exponent, bool negative)
{
    if (mantissa == 0)
        return negative ? -0.0 : 0.0;
    // Moves the top set bit to bit 63 and lowers the exponent by the same amount, which leaves the
    // value unchanged. The zero test above is needed because zero has no such bit.
    const int lz = std::countl_zero(mantissa);
    mantissa <<= lz;
    exponent -= lz;
    // Now mantissa has its top bit set: value = (mantissa / 2^63) x 2^(exponent + 63).
    const int unbiased = exponent + 63;
    // A normal double keeps 53 bits. Below 2^-1022 one bit is lost for each further power of two:
    // an unbiased exponent of -1030 leaves 45 bits, and -1075 leaves none.
    int bits = 53;
    if (unbiased < -1022)
        bits = 53 - (-1022 - unbiased);
    double result;
    if (bits <= 0) {
        // Below half of the smallest subnormal: zero; exactly half: ties to even (zero).
        const bool aboveHalf = bits == 0 && mantissa > (uint64_t{1} << 63);
        result = aboveHalf ? std::ldexp(1.0, -1074) : 0.0;
    } else {
        // `bits` is at least 1 here, so `drop` is between 11 and 63 and the shifts are defined.
        const int drop = 64 - bits;
        uint64_t q = mantissa >> drop;
        const uint64_t rem = mantissa & ((uint64_t{1} << drop) - 1);
        const uint64_t half = uint64_t{1} << (drop - 1);
        // Rounds up above half, and at exactly half only if that makes `q` even. A carry can raise
        // `q` to 2^53, which a double still holds exactly, so ldexp does not round a second time.
        if (rem > half || (rem == half && (q & 1)))
            ++q;
        result = std::ldexp(static_cast<double>(q), exponent + drop);
    }
    return negative ? -result : result;
}

} // namespace

uint64_t ReadUIntBE(ByteView bytes, std::size_t n) { return ReadBE(bytes, 0, ClampCount(n)); }
uint64_t ReadUIntLE(ByteView bytes, std::size_t n) { return ReadLE(bytes, 0, ClampCount(n)); }

uint16_t ReadU16LE(ByteView b, std::size_t o) { return static_cast<uint16_t>(ReadLE(b, SafeOffset(b, o), 2)); }
uint16_t ReadU16BE(ByteView b, std::size_t o) { return static_cast<uint16_t>(ReadBE(b, SafeOffset(b, o), 2)); }
uint32_t ReadU24LE(ByteView b, std::size_t o) { return static_cast<uint32_t>(ReadLE(b, SafeOffset(b, o), 3)); }
uint32_t ReadU24BE(ByteView b, std::size_t o) { return static_cast<uint32_t>(ReadBE(b, SafeOffset(b, o), 3)); }
uint32_t ReadU32LE(ByteView b, std::size_t o) { return static_cast<uint32_t>(ReadLE(b, SafeOffset(b, o), 4)); }
uint32_t ReadU32BE(ByteView b, std::size_t o) { return static_cast<uint32_t>(ReadBE(b, SafeOffset(b, o), 4)); }
uint64_t ReadU64LE(ByteView b, std::size_t o) { return ReadLE(b, SafeOffset(b, o), 8); }
uint64_t ReadU64BE(ByteView b, std::size_t o) { return ReadBE(b, SafeOffset(b, o), 8); }

// Missing bytes show as zeros, so the text always has 36 characters. Bytes after the sixteenth are
// ignored, which lets callers pass a whole object body that begins with the GUID.
std::string GuidToText(ByteView bytes)
{
    std::string out;
    out.reserve(36);
    AppendHex(out, ReadLE(bytes, 0, 4), 8);
    out += '-';
    AppendHex(out, ReadLE(bytes, 4, 2), 4);
    out += '-';
    AppendHex(out, ReadLE(bytes, 6, 2), 4);
    out += '-';
    AppendHex(out, ReadBE(bytes, 8, 2), 4);
    out += '-';
    AppendHex(out, ReadBE(bytes, 10, 6), 12);
    return out;
}

std::string ByteToBitText(uint8_t byte)
{
    std::string out(8, '0');
    for (int i = 0; i < 8; ++i)
        if (byte & (0x80 >> i))
            out[static_cast<std::size_t>(i)] = '1';
    return out;
}

std::string BytesToBitText(ByteView bytes)
{
    std::string out;
    out.reserve(bytes.size() * 8);
    for (uint8_t b : bytes)
        out += ByteToBitText(b);
    return out;
}

// Adds up in a double, so a long bit text cannot overflow an integer; beyond 53 significant bits
// the low ones are rounded away. "101" gives 5.
double BitTextToNumber(std::string_view bits, std::size_t length)
{
    double v = 0;
    for (std::size_t i = 0; i < length && i < bits.size(); ++i)
        v = v * 2 + (bits[i] == '1' ? 1 : 0);
    return v;
}

// Rebuilds the value as an integer times a power of two, which a double holds exactly. 3FC00000
// has exponent 127 and fraction 0x400000; with the implied bit that is 0xC00000 x 2^-23 = 1.5.
// Exponent 0 marks zero and subnormals, which have no implied bit.
double DecodeIeeeSingle(ByteView bytes, std::size_t offset)
{
    const uint32_t raw = static_cast<uint32_t>(ReadBE(bytes, SafeOffset(bytes, offset), 4));
    const bool negative = raw >> 31;
    const uint32_t exponent = (raw >> 23) & 0xFF;
    const uint32_t fraction = raw & 0x7FFFFF;
    double v;
    if (exponent == 0xFF)
        v = fraction != 0 ? std::nan("") : HUGE_VAL;
    else if (exponent == 0)
        v = std::ldexp(static_cast<double>(fraction), -126 - 23);
    else
        v = std::ldexp(static_cast<double>(fraction | 0x800000), static_cast<int>(exponent) - 127 - 23);
    return negative ? -v : v;
}

double DecodeIeeeDouble(ByteView bytes, std::size_t offset)
{
    const uint64_t raw = ReadBE(bytes, SafeOffset(bytes, offset), 8);
    const bool negative = raw >> 63;
    const uint64_t exponent = (raw >> 52) & 0x7FF;
    const uint64_t fraction = raw & ((uint64_t{1} << 52) - 1);
    double v;
    if (exponent == 0x7FF)
        v = fraction != 0 ? std::nan("") : HUGE_VAL;
    else if (exponent == 0)
        v = std::ldexp(static_cast<double>(fraction), -1022 - 52);
    else
        v = std::ldexp(static_cast<double>(fraction | (uint64_t{1} << 52)), static_cast<int>(exponent) - 1023 - 52);
    return negative ? -v : v;
}

// The mantissa carries its integer bit itself, so none is added. 44100 Hz is stored as 400E AC44
// and zeros: the exponent 16398 gives a scale of 2^-48, and the mantissa is 44100 x 2^48. Its 64
// bits do not fit a double, hence ScaleRounded.
double DecodeIeeeExtended(ByteView bytes, std::size_t offset)
{
    offset = SafeOffset(bytes, offset);
    const uint32_t head = static_cast<uint32_t>(ReadBE(bytes, offset, 2));
    const uint64_t mantissa = ReadBE(bytes, offset + 2, 8);
    const bool negative = head >> 15;
    const int exponent = static_cast<int>(head & 0x7FFF);
    if (exponent == 0x7FFF) {
        // Infinity has only its integer bit set; everything else there is NaN.
        const double v = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
        return negative ? -v : v;
    }
    // value = mantissa / 2^64 x 2^(exponent - 16382)
    return ScaleRounded(mantissa, exponent - 16382 - 64, negative);
}

double DecodeIeeeFloat(ByteView bytes, std::size_t offset, std::size_t size)
{
    switch (size) {
    case 4: return DecodeIeeeSingle(bytes, offset);
    case 8: return DecodeIeeeDouble(bytes, offset);
    case 10: return DecodeIeeeExtended(bytes, offset);
    default: return 0;
    }
}

bool SplitSeconds(double x, SplitTime& out)
{
    out = {};
    // Must come before the casts below, since converting an out-of-range double to an integer is
    // undefined. `out` is already cleared, so a refused length leaves zeros.
    if (!std::isfinite(x) || x < 0.0 || x >= kMaxSplitSeconds)
        return false;
    // Taken before the hours are subtracted. For 3725.5 the hours are 1, the remaining 125.5 gives
    // 2 minutes and 5 seconds, and the fraction gives 500 milliseconds.
    const double fraction = x - std::trunc(x);
    if (x >= 3600) {
        const int64_t hours = static_cast<int64_t>(x) / 3600;
        out.hours = static_cast<int32_t>(hours);
        x -= static_cast<double>(hours) * 3600;
    }
    const int64_t whole = static_cast<int64_t>(x);
    out.minutes = static_cast<int32_t>(whole / 60);
    out.seconds = static_cast<int32_t>(whole % 60);
    out.milliseconds = static_cast<int32_t>(fraction * 1000);
    return true;
}

std::string CopyEveryNthByte(ByteView source, std::size_t count, std::size_t step)
{
    std::string out;
    if (step == 0)
        return out;
    if (count > source.size())
        count = source.size();
    for (std::size_t i = 0; i < count; i += step)
        out += static_cast<char>(source[i]);
    // The signed comparison makes bytes from 0x80 up negative, so they are trimmed together with
    // blanks and control characters. Such bytes inside the text stay.
    while (!out.empty() && static_cast<signed char>(out.back()) <= 0x20)
        out.pop_back();
    return out;
}

std::string FormatThousands(uint64_t n)
{
    // The largest 64-bit number has 20 digits, so the conversion cannot run out of room.
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, n);
    const std::string_view text(digits, static_cast<std::size_t>(res.ptr - digits));
    if (text.size() < 4)
        return std::string(text);
    std::string out;
    // The digits left over in front of the groups of three: 1234567 has one, giving "1", "234",
    // "567". With 123456 there are none, and the empty test below prevents a leading comma.
    const std::size_t lead = text.size() % 3;
    out.append(text.substr(0, lead));
    for (std::size_t i = lead; i < text.size(); i += 3) {
        if (!out.empty())
            out += ',';
        out.append(text.substr(i, 3));
    }
    return out;
}
