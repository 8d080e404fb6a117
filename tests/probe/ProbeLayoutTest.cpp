/*
 * Pins the binary layout of ProbeInfo, which other programs read as raw bytes. One test compares
 * the compiler's offsets and sizes with a handwritten table and walks it to prove there are no
 * gaps; the other stores known values and looks for their bytes at those offsets. A change to the
 * record has to be made in the table and in the literal offsets too.
 */
#include "probe/ProbeInfo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

struct FieldLayout {
    const char* name;
    std::size_t offset;
    std::size_t size;
};

// The record as other programs see it, written down independently of the header.
constexpr FieldLayout kLayout[] = {
    {"path", 0, 512},          {"format", 512, 4},        {"container", 516, 32},
    {"message", 548, 512},     {"video", 1060, 5120},     {"videoCount", 6180, 4},
    {"audio", 6184, 5120},     {"audioCount", 11304, 4},  {"extra", 11308, 2560},
    {"extraCount", 13868, 4},  {"duration", 13872, 8},    {"fileSize", 13880, 8},
};

// Takes name, offset and size from one token, so a row cannot mix two fields.
#define QZ_FIELD(f) FieldLayout{#f, offsetof(ProbeInfo, f), sizeof(ProbeInfo::f)}

} // namespace

TEST(ProbeLayout, MatchesTheTableByteForByte)
{
    const FieldLayout actual[] = {
        QZ_FIELD(path),       QZ_FIELD(format),     QZ_FIELD(container),  QZ_FIELD(message),
        QZ_FIELD(video),      QZ_FIELD(videoCount), QZ_FIELD(audio),      QZ_FIELD(audioCount),
        QZ_FIELD(extra),      QZ_FIELD(extraCount), QZ_FIELD(duration),   QZ_FIELD(fileSize),
    };
    // Where the previous field stopped, and so where the next must start: video at 1060 plus 5120
    // bytes gives 6180, the offset of videoCount.
    std::size_t end = 0;
    for (std::size_t i = 0; i < std::size(kLayout); ++i) {
        SCOPED_TRACE(kLayout[i].name);
        EXPECT_STREQ(actual[i].name, kLayout[i].name);
        EXPECT_EQ(actual[i].offset, kLayout[i].offset);
        EXPECT_EQ(actual[i].size, kLayout[i].size);
        EXPECT_EQ(kLayout[i].offset, end) << "no gap before the field";
        end = kLayout[i].offset + kLayout[i].size;
    }
    EXPECT_EQ(end, 13888u);
    // Equal to the end of the last field, so there is no padding at the tail either.
    EXPECT_EQ(sizeof(ProbeInfo), 13888u);
}

TEST(ProbeLayout, ValuesSitLittleEndianAtTheirOffsets)
{
    ProbeInfo info{};
    info.format = 0x01020304;
    info.duration = 1.5;
    info.fileSize = 0x1122334455667788ull;
    info.extraCount = 5;
    unsigned char bytes[sizeof info];
    std::memcpy(bytes, &info, sizeof info);
    // The lowest byte of 0x01020304 comes first.
    EXPECT_EQ(bytes[512], 0x04);
    EXPECT_EQ(bytes[515], 0x01);
    EXPECT_EQ(bytes[13868], 5);
    EXPECT_EQ(bytes[13880], 0x88);
    EXPECT_EQ(bytes[13887], 0x11);
    double d;
    std::memcpy(&d, bytes + 13872, 8);
    EXPECT_EQ(d, 1.5);
}
