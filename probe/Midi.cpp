/*
 * Turns the start of a MIDI stream into one line of report text. ParseMidiHeader searches a
 * 256-byte window for the header chunk, fills a MidiInfo and passes it to WriteMidiEntry, which
 * renders it through the MIDI templates. Without a header chunk a fixed message is returned
 * instead. The reader is put back before the search begins, so both ways out leave it at its start
 * position.
 */
#include "probe/Midi.h"

#include "probe/ByteMatch.h"
#include "probe/IniLookup.h"
#include "probe/ProbeReader.h"

#include <algorithm>

namespace {

constexpr std::size_t kHeadBytes = 256;
// From 251 a name event's length byte (253) and the start of its text (254) still lie inside the
// window.
constexpr std::size_t kLastPatternStart = 251;

} // namespace

std::string ParseMidiHeader(CProbeReader& reader)
{
    const uint64_t start = reader.Tell();
    uint8_t head[kHeadBytes] = {};
    reader.Read(head, sizeof head, true);
    reader.Seek(static_cast<int64_t>(start), 0);
    const ByteView bytes(head);

    std::size_t mthd = 0;
    while (mthd <= kLastPatternStart && !MatchNoCase(bytes, mthd, "MThd"))
        ++mthd;
    if (mthd > kLastPatternStart)
        return "[MIDI] MThdが見つかりません";

    // A header near the end of the 256 bytes reads zeros past them.
    const auto at = [&](std::size_t i) -> int { return i < kHeadBytes ? head[i] : 0; };
    MidiInfo info;
    info.format = static_cast<uint16_t>(at(mthd + 9));
    // A header without tracks shows none rather than a wrapped count.
    info.tracks = static_cast<uint16_t>(std::max(0, at(mthd + 11) - 1));
    info.division = ReadU16BE(bytes, mthd + 12);

    for (std::size_t i = mthd; i <= kLastPatternStart; ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0x03)
            continue;
        const std::size_t length = bytes[i + 2];
        const std::size_t from = i + 3;
        // Text that runs past the window is cut: a length of 40 at `from` 230 leaves 26 bytes.
        const std::size_t to = std::min(from + length, kHeadBytes);
        std::string title(reinterpret_cast<const char*>(head + from), to - from);
        title = title.substr(0, title.find('\0'));
        while (!title.empty() && title.back() == ' ')
            title.pop_back();
        info.title = std::move(title);
        break;
    }
    return WriteMidiEntry(info);
}

std::string WriteMidiEntry(const MidiInfo& info, std::size_t maxLen)
{
    return RenderTemplate("MIDI", info.title.empty() ? "AUDIO2" : "AUDIO1",
                          {{"format", FormatInt(info.format)},
                           {"track", FormatInt(info.tracks)},
                           {"delta", FormatInt(info.division)},
                           {"title", info.title}},
                          maxLen);
}
