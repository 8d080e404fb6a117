/*
 * Probes media files and byte strings and asserts that every resulting record is well formed.
 * ExpectRecordInvariants is the common gate: fixture rows, single byte strings and damaged copies
 * all pass through it. CheckFixtureRow then compares one entry with literal values and, where the
 * row asks for it, with ffprobe's numbers, while ProbeCutAndPatchedCopies only requires that the
 * probe returns a valid record. Fatal assertions inside helpers leave just the helper, so the
 * loops over copies ask gtest whether to stop.
 */
#include "tests/probe/ContainerTestSupport.h"

#include "probe/Renderers.h"
#include "shared/TextConvert.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

void ExpectText(const char* field, std::size_t size, const char* what)
{
    // strnlen returns `size` when it finds no NUL, so the search stays inside the field and the
    // next assertion catches the missing terminator before the text is read.
    const std::size_t n = ::strnlen(field, size);
    ASSERT_LT(n, size) << what << " is not NUL-terminated";
    ASSERT_TRUE(IsValidUtf8(std::string_view(field, n))) << what;
}

// Overwrites the size field in place and keeps the length of `bytes`; a field that runs past the
// end is written only as far as it fits.
void PutSize(std::string& bytes, const Boundary& b, uint64_t value)
{
    for (int i = 0; i < b.sizeBytes; ++i) {
        const std::size_t at = static_cast<std::size_t>(b.sizeAt) + static_cast<std::size_t>(i);
        if (at >= bytes.size())
            return;
        // For a 4-byte field set to 7, big-endian shifts run 24, 16, 8, 0 and give 00 00 00 07;
        // little-endian gives 07 00 00 00.
        const int shift = b.bigEndian ? 8 * (b.sizeBytes - 1 - i) : 8 * i;
        bytes[at] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// Picks up to `count` items spread evenly over the list.
template <class T>
std::vector<T> Spread(const std::vector<T>& items, std::size_t count)
{
    if (items.size() <= count)
        return items;
    std::vector<T> picked;
    // With 100 items and a count of 16 this picks indexes 0, 6, 12, 18, 25 and so on up to 93.
    // There are more items than picks here, so no index repeats.
    for (std::size_t i = 0; i < count; ++i)
        picked.push_back(items[i * items.size() / count]);
    return picked;
}

} // namespace

double Ratio(const std::string& text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::strtod(text.c_str(), nullptr);
    // strtod stops at the slash, so "30000/1001" yields 30000 and 1001, about 29.97. A zero
    // denominator, as in "0/0", gives 0 instead of a division by zero.
    const double denominator = std::strtod(text.c_str() + slash + 1, nullptr);
    return denominator != 0.0 ? std::strtod(text.c_str(), nullptr) / denominator : 0.0;
}

std::string BE16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

std::string BE32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Bits(uint64_t value, int count)
{
    // Bits(5, 4) gives "0101". `count` must not exceed 64, since a wider shift of a 64-bit value
    // is undefined.
    std::string text;
    for (int i = count - 1; i >= 0; --i)
        text += (value >> i) & 1 ? '1' : '0';
    return text;
}

ByteView View(const std::string& bytes)
{
    return ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string RowName(const std::string& text)
{
    std::string n = text;
    // "ac3-5.1.mp4" becomes "ac3_5_1_mp4". The cast matters because isalnum is undefined for
    // negative char values, which UTF-8 bytes can be.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

void ExpectRecordInvariants(const ProbeInfo& info)
{
    // The counts are checked first because the loops below use them to index the fixed-size lists.
    ASSERT_GE(info.videoCount, 0);
    ASSERT_LE(info.videoCount, kProbeVideoCapacity);
    ASSERT_GE(info.audioCount, 0);
    ASSERT_LE(info.audioCount, kProbeAudioCapacity);
    ASSERT_GE(info.extraCount, 0);
    ASSERT_LE(info.extraCount, kProbeExtraCapacity);
    ExpectText(info.container, sizeof info.container, "container");
    ExpectText(info.message, sizeof info.message, "message");
    for (int i = 0; i < info.videoCount; ++i)
        ExpectText(info.video[i], kProbeTextSize, "video entry");
    for (int i = 0; i < info.audioCount; ++i)
        ExpectText(info.audio[i], kProbeTextSize, "audio entry");
    for (int i = 0; i < info.extraCount; ++i)
        ExpectText(info.extra[i], kProbeTextSize, "extra entry");
    // Exactly -1 marks an unknown length; NaN, infinity and other negative values fail.
    ASSERT_TRUE(info.duration == -1.0 || (std::isfinite(info.duration) && info.duration >= 0.0)) << info.duration;
    std::string one, full;
    RenderRecordOneLine(info, one);
    RenderRecordFull(info, full);
    ASSERT_TRUE(IsValidUtf8(one));
    ASSERT_TRUE(IsValidUtf8(full));
}

void CheckFixtureRow(const FixtureRow& row)
{
    const std::string path = FixturePath(row.file);
    const ProbeInfo info = ProbeMachine(path);
    ExpectRecordInvariants(info);
    ASSERT_STREQ(info.message, "") << row.file;
    // Guards the ListEntry call below against an index the probe did not fill.
    ASSERT_LT(row.index, ListCount(info, row.list)) << row.file;
    const std::string_view entry = ListEntry(info, row.list, row.index);
    const Fields ours = EntryFields(entry);
    for (const auto& [name, value] : row.expected)
        EXPECT_EQ(Get(ours, name), value) << name << " in " << entry;
    if (row.ffType != nullptr) {
        const Fields theirs = FfprobeStream(path, row.ffType, row.ffIndex);
        ASSERT_FALSE(theirs.empty()) << "ffprobe has no " << row.ffType << " stream in " << row.file;
        for (const FieldCompare& c : row.compare)
            EXPECT_NEAR(Number(ours, c.ours), Ratio(Get(theirs, c.theirs)), c.tolerance)
                << c.ours << " against ffprobe's " << c.theirs << " in " << entry;
    }
    // A tolerance of 0 still compares and demands equality; only a negative one skips the ffprobe
    // call.
    if (row.lengthTolerance >= 0.0) {
        EXPECT_NEAR(info.duration, Number(FfprobeFormat(path), "duration"), row.lengthTolerance) << row.file;
    }
}

ProbeInfo ProbeBytes(const std::string& name, const std::string& bytes, uint32_t forcedCode)
{
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write(name, bytes), forcedCode);
    ExpectRecordInvariants(info);
    return info;
}

// Runs three stages: cuts, patched sizes, bit flips. One alarm of 600 seconds covers them all, and
// its signal ends the process by default. The loops leave with break, not return, so that the
// final alarm(0) is reached.
void ProbeCutAndPatchedCopies(const std::string& name, const std::string& bytes, const std::vector<Boundary>& boundaries)
{
    ::alarm(600);
    TempDir dir;
    const std::string path = dir.path() + "/" + name;
    // Every copy reuses one path; "wb" truncates it, so a shorter copy keeps no tail of the
    // previous one. The file is closed before probing so that buffered bytes are on disk.
    auto probe = [&](const std::string& copy, const std::string& what) {
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(copy.data(), 1, copy.size(), f);
            std::fclose(f);
        }
        const ProbeInfo info = ProbeMachine(path);
        SCOPED_TRACE(what);
        ExpectRecordInvariants(info);
    };
    for (const Boundary& b : Spread(boundaries, 64)) {
        // An offset equal to the size would only reproduce the whole file; offset 0 probes an
        // empty one.
        if (b.offset < bytes.size())
            probe(bytes.substr(0, static_cast<std::size_t>(b.offset)), "cut at " + std::to_string(b.offset));
        if (::testing::Test::HasFatalFailure())
            break;
    }
    // Filtering before spreading keeps the 16 picks for boundaries that have a size field. Callers
    // that pass only cut points, with sizeBytes 0, skip this stage.
    std::vector<Boundary> sized;
    for (const Boundary& b : boundaries)
        if (b.sizeBytes > 0)
            sized.push_back(b);
    for (const Boundary& b : Spread(sized, 16)) {
        // A 2-byte field gives 0xFFFF. Eight bytes need their own case because shifting by 64 is
        // undefined; the min below then limits the value to 32 bits.
        const uint64_t allOnes = b.sizeBytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * b.sizeBytes)) - 1;
        for (uint64_t value : {uint64_t{0}, uint64_t{1}, uint64_t{7}, std::min<uint64_t>(allOnes, 0xFFFFFFFFu)}) {
            std::string copy = bytes;
            PutSize(copy, b, value);
            probe(copy, "size at " + std::to_string(b.sizeAt) + " set to " + std::to_string(value));
            if (::testing::Test::HasFatalFailure())
                break;
        }
    }
    // Bit flips, most of them in the head, where the structures are.
    std::mt19937 rng(static_cast<unsigned>(bytes.size()));
    // The seed is the file size, so the same input gets the same flips on each run. Empty input is
    // skipped because `span` would be 0 in the modulo.
    for (int variant = 0; variant < 16 && !bytes.empty(); ++variant) {
        std::string copy = bytes;
        for (int flip = 0; flip < 8; ++flip) {
            // Six of the eight flips land in the first 8192 bytes, the other two anywhere in the
            // file.
            const std::size_t span = flip < 6 ? std::min<std::size_t>(copy.size(), 8192) : copy.size();
            copy[rng() % span] ^= static_cast<char>(1u << (rng() % 8));
        }
        probe(copy, "bit flips, variant " + std::to_string(variant));
        if (::testing::Test::HasFatalFailure())
            break;
    }
    ::alarm(0);
}
