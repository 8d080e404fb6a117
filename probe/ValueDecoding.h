// Numbers and texts taken out of byte buffers by every analyser: integers in
// either byte order, IEEE floating-point values, GUID and bit texts, a length
// split into hours to milliseconds, and byte counts with thousands separators.
// Readers take a bounded view; bytes past its end read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using ByteView = std::span<const uint8_t>;

// The n bytes (1 to 8) from the start of `bytes` as an unsigned number.
uint64_t ReadUIntBE(ByteView bytes, std::size_t n);
uint64_t ReadUIntLE(ByteView bytes, std::size_t n);

uint16_t ReadU16LE(ByteView bytes, std::size_t offset);
uint16_t ReadU16BE(ByteView bytes, std::size_t offset);
uint32_t ReadU24LE(ByteView bytes, std::size_t offset);
uint32_t ReadU24BE(ByteView bytes, std::size_t offset);
uint32_t ReadU32LE(ByteView bytes, std::size_t offset);
uint32_t ReadU32BE(ByteView bytes, std::size_t offset);
uint64_t ReadU64LE(ByteView bytes, std::size_t offset);
uint64_t ReadU64BE(ByteView bytes, std::size_t offset);

// "75B22630-668E-11CF-A6D9-00AA0062CE6C": the first three fields little-endian,
// the last two big-endian, upper-case hexadecimal.
std::string GuidToText(ByteView bytes);

// Eight '0' and '1' characters, most significant bit first.
std::string ByteToBitText(uint8_t byte);
std::string BytesToBitText(ByteView bytes);
// The first `length` characters of a bit text as a base-2 number ('1' counts,
// anything else is 0).
double BitTextToNumber(std::string_view bits, std::size_t length);

// Big-endian IEEE 754 values at `offset`: size 4 single, 8 double, 10 the
// 80-bit extended form (AIFF sampling rates); any other size gives 0.
double DecodeIeeeFloat(ByteView bytes, std::size_t offset, std::size_t size);
double DecodeIeeeSingle(ByteView bytes, std::size_t offset);
double DecodeIeeeDouble(ByteView bytes, std::size_t offset);
double DecodeIeeeExtended(ByteView bytes, std::size_t offset);

struct SplitTime {
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t milliseconds = 0;
};

// Longest length, in seconds, whose hours still fit their field.
inline constexpr double kMaxSplitSeconds = 2147483647.0 * 3600.0;

// True when `seconds` is a length that can be shown: finite, not negative and
// below kMaxSplitSeconds. Every field is truncated; nothing is rounded.
bool SplitSeconds(double seconds, SplitTime& out);

// Bytes at offsets 0, step, 2 x step, ... below `count` (the low bytes of a
// UTF-16LE text), less every trailing byte that is a blank, a control
// character or 0x80 and above. A step of 0 gives an empty text.
std::string CopyEveryNthByte(ByteView source, std::size_t count, std::size_t step);

// 1234567 -> "1,234,567".
std::string FormatThousands(uint64_t n);
