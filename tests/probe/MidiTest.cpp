/*
 * Checks ParseMidiHeader on small files built in memory. Each row's bytes are written to disk
 * behind a three-byte prefix, parsed from offset 3, and compared either as a whole text or field
 * by field. The expected values go through the machine-readable templates, so UseMachineTemplates
 * has to run before the parser.
 */
#include "probe/Midi.h"
#include "probe/ProbeReader.h"

#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/MediaFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Header(uint16_t format, uint16_t tracks, uint16_t division)
{
    // The explicit length 4 keeps the zero bytes, which would otherwise end the literal. The value
    // 6 covers the three 16-bit words, making the header 14 bytes.
    return "MThd" + std::string("\0\0\0\x06", 4) + BE16(format) + BE16(tracks) + BE16(division);
}

struct MidiRow {
    const char* name;
    std::string bytes;
    const char* entry;  // the whole text, or null to check fields
    Fields expected;
};

class MidiHeader : public ::testing::TestWithParam<MidiRow> {};

TEST_P(MidiHeader, WritesTheEntryAndReturnsTheReader)
{
    const MidiRow& row = GetParam();
    TempDir dir;
    CProbeReader reader;
    // The prefix puts the header away from the start of the file, so a parser that read from
    // offset 0 or failed to restore the position would be noticed.
    ASSERT_TRUE(reader.Open(dir.write("a.mid", "pre" + row.bytes)));
    reader.Seek(3, 0);
    UseMachineTemplates();
    const std::string entry = ParseMidiHeader(reader);
    EXPECT_EQ(reader.Tell(), 3u);
    if (row.entry) {
        EXPECT_EQ(entry, row.entry);
        return;
    }
    const Fields fields = EntryFields(entry);
    // Fields that the row does not name are not compared.
    for (const auto& [name, value] : row.expected)
        EXPECT_EQ(Get(fields, name), value) << name << " in " << entry;
}

// The expected track value is one below the header's count: 5 gives 4, and 1 gives 0. In
// long-title, 256 - 14 - 220 - 3 leaves room for 19 of the 64 letters. In header-beyond-256 the
// name starts at 253, so just three of its four letters fit and it is not found.
INSTANTIATE_TEST_SUITE_P(
    Rows, MidiHeader,
    ::testing::Values(
        MidiRow{"titled", Header(1, 5, 480) + "MTrk" + std::string("\0\0\0\x10\0\xFF\x03\x08Song A  \0", 17), nullptr,
                {{"key", "AUDIO1"}, {"format", "1"}, {"track", "4"}, {"delta", "480"}, {"title", "Song A"}}},
        MidiRow{"untitled", Header(0, 1, 96) + "MTrk" + std::string("\0\0\0\x04\0\xFF\x2F\0", 8), nullptr,
                {{"key", "AUDIO2"}, {"format", "0"}, {"track", "0"}, {"delta", "96"}}},
        MidiRow{"header-after-junk", std::string(100, 'x') + Header(2, 3, 24), nullptr, {{"format", "2"}, {"track", "2"}}},
        MidiRow{"lower-case-name", "mthd" + std::string("\0\0\0\x06\0\x01\0\x02\x01\xE0", 10), nullptr,
                {{"format", "1"}, {"track", "1"}, {"delta", "480"}}},
        // Without tracks the count shows none rather than a wrapped number.
        MidiRow{"no-tracks", Header(1, 0, 480), nullptr, {{"track", "0"}}},
        // A header at the end of the 256 bytes reads zeros past them.
        MidiRow{"header-at-251", std::string(251, 'x') + "MThd\0\0\0\x06\x01\x01", nullptr,
                {{"format", "0"}, {"track", "0"}, {"delta", "0"}}},
        // A name running past the 256 bytes is cut there.
        MidiRow{"long-title", Header(1, 2, 480) + std::string(220, 'x') + "\xFF\x03\x40" + std::string(64, 'N'), nullptr,
                {{"title", std::string(256 - 14 - 220 - 3, 'N')}}},
        MidiRow{"no-header", std::string(300, 'x'), "[MIDI] MThdが見つかりません", {}},
        MidiRow{"header-beyond-256", std::string(253, 'x') + Header(1, 2, 3), "[MIDI] MThdが見つかりません", {}}),
    [](const auto& p) { return RowName(p.param.name); });

} // namespace
