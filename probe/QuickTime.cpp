/*
 * Describes a QuickTime or MP4 file from its atoms. A top-level walk finds moov and mdat, a walk
 * of moov collects the duration and the extent of each track, and a walk of each track gathers its
 * sample tables before its sample description is decoded. The walks share one QtMovieInfo and read
 * what earlier ones stored, so their order is fixed. The codec parsers fill the track's video or
 * audio fields, or leave a finished text in payloadEntry that replaces the generic audio entry.
 * Atom reads seek to absolute positions, so no walk depends on where the reader was left.
 */
#include "probe/QuickTime.h"

#include "probe/Aac.h"
#include "probe/Ac3.h"
#include "probe/AudioPayload.h"
#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/MpegStream.h"
#include "probe/Ogg.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "probe/TagScan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace {

// A byte-wise resync that finds no known atom within this many bytes gives up,
// so that a large file that only looks like MP4 by name does not scan to its
// end.
constexpr uint64_t kMaxTopLevelResync = 16ull << 20;
// Caps of the atoms read whole: sample tables and descriptions.
constexpr uint64_t kMaxTableAtom = 64ull << 20;
constexpr uint64_t kMaxStsdAtom = 1ull << 20;
// Enough for ProbeFirstSample to hand over the start of a sample without loading a sample whose
// size the file claims to be huge.
constexpr std::size_t kMaxFirstSample = 4096;
constexpr std::size_t kScanChunk = 64 * 1024;

// One atom as ReadAtom found it. After AtomRead::Ok, size is at least header, so stepping by
// either always moves a walk forward and size minus header cannot wrap.
struct Atom {
    uint64_t pos = 0;
    uint64_t size = 0;    // header included, cut to the walk's end
    uint64_t header = 8;  // 16 with a 64-bit size
    std::array<uint8_t, 4> type{};
};

// End stops a walk, because fewer than eight bytes are left or readable. Corrupt means a header is
// there but its size is impossible, and the walks answer it with a byte-wise resync. Ok fills the
// atom.
enum class AtomRead { End, Corrupt, Ok };

// Size 0 runs to the end of the walk, size 1 takes the 64-bit size, any other
// size below the header is corrupt; a size past the walk's end is cut to it.
AtomRead ReadAtom(CProbeReader& reader, uint64_t pos, uint64_t end, Atom& atom)
{
    // Compares by subtraction, because pos + 8 could wrap for a position near the top of the
    // range.
    if (pos >= end || end - pos < 8)
        return AtomRead::End;
    uint8_t head[16] = {};
    reader.Seek(static_cast<int64_t>(pos), 0);
    const std::size_t n = reader.Read(head, static_cast<std::size_t>(std::min<uint64_t>(16, end - pos)), false);
    if (n < 8)
        return AtomRead::End;
    const ByteView bytes(head, n);
    atom.pos = pos;
    std::copy(head + 4, head + 8, atom.type.begin());
    const uint32_t size32 = ReadU32BE(bytes, 0);
    if (size32 == 0) {
        atom.size = end - pos;
        atom.header = 8;
    } else if (size32 == 1) {
        // The 64-bit size sits in bytes 8 to 15, so a header with fewer than 16 bytes before the
        // walk's end cannot be complete.
        if (n < 16)
            return AtomRead::Corrupt;
        atom.size = ReadU64BE(bytes, 8);
        atom.header = 16;
        if (atom.size < 16)
            return AtomRead::Corrupt;
    } else if (size32 < 8) {
        return AtomRead::Corrupt;
    } else {
        atom.size = size32;
        atom.header = 8;
    }
    // A file cut short still yields its last atom: with 100 bytes left, a claimed size of 5000
    // becomes 100, and the walk ends after it.
    atom.size = std::min(atom.size, end - pos);
    return AtomRead::Ok;
}

// Compares without regard to case, which FindNextKnownAtom has to match in its first-byte table.
bool IsType(const Atom& atom, std::string_view type)
{
    return MatchNoCase(ByteView(atom.type.data(), atom.type.size()), 0, type);
}

bool IsAnyType(const Atom& atom, std::span<const std::string_view> types)
{
    for (std::string_view t : types)
        if (IsType(atom, t))
            return true;
    return false;
}

// The first position from `from` below `end - 7` whose type field holds one
// of `types`, or `end`: the byte-wise resync of the walks, done in chunks.
uint64_t FindNextKnownAtom(CProbeReader& reader, uint64_t from, uint64_t end, std::span<const std::string_view> types)
{
    // A quick filter on the first type byte, so the full comparison runs for few positions. Both
    // cases of a letter are marked, since MatchNoCase would accept either and an unmarked one
    // would be passed over.
    bool firstByte[256] = {};
    for (std::string_view t : types) {
        // The unsigned cast keeps types that begin with 0xA9 from giving a negative index where
        // char is signed.
        const auto c = static_cast<unsigned char>(t[0]);
        firstByte[c] = true;
        if (c >= 'a' && c <= 'z')
            firstByte[c - 'a' + 'A'] = true;
        if (c >= 'A' && c <= 'Z')
            firstByte[c - 'A' + 'a'] = true;
    }
    // The eight extra bytes let a header that starts at the end of one chunk be tested whole.
    std::vector<uint8_t> chunk(kScanChunk + 8);
    for (uint64_t at = from; at < end && end - at >= 8;) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), end - at));
        reader.Seek(static_cast<int64_t>(at), 0);
        const std::size_t n = reader.Read(chunk.data(), want, false);
        if (n < 8)
            return end;
        const ByteView bytes(chunk.data(), n);
        for (std::size_t i = 0; i + 8 <= n; ++i)
            if (firstByte[bytes[i + 4]])
                for (std::string_view t : types)
                    if (MatchNoCase(bytes, i + 4, t))
                        return at + i;
        // The last seven bytes could not be tested as a start, so the next chunk begins with them.
        // A full read of 65544 bytes tests starts 0 to 65536 and moves on by 65537; the smallest
        // accepted read, 8 bytes, still moves on by 1.
        at += n - 7;
    }
    return end;
}

// The atom's bytes laid out as if its header were 8 bytes long, so that the
// offsets of the tables hold for 64-bit sizes too; at most `cap` bytes.
std::vector<uint8_t> ReadAtomBytes(CProbeReader& reader, const Atom& atom, uint64_t cap)
{
    // For a 16-byte header this is 8: the copy then begins with the 64-bit size, and the payload
    // stands at offset 8 as usual. The first eight bytes of the result therefore are not a size
    // and type in that case, and callers read only from offset 8 on.
    const uint64_t skip = atom.header - 8;
    const uint64_t length = std::min(atom.size - skip, cap);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
    reader.Seek(static_cast<int64_t>(atom.pos + skip), 0);
    // A short read shrinks the result, so its size is what the file really gave and not what the
    // atom claimed.
    bytes.resize(reader.Read(bytes.data(), bytes.size(), false));
    return bytes;
}

std::string Hex2(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// False until a hdlr atom has been read, because the handler is still empty then.
bool HandlerIs(const QtTrackInfo& track, std::string_view handler)
{
    return track.handler.size() == 4 && MatchNoCase(ByteView(reinterpret_cast<const uint8_t*>(track.handler.data()), 4), 0, handler);
}

// Saturates instead of wrapping negative: 3,000,000,000 becomes 2,147,483,647.
int32_t ClampToInt32(uint64_t value)
{
    return static_cast<int32_t>(std::min<uint64_t>(value, std::numeric_limits<int32_t>::max()));
}

// Four characters of a file as a CODECS.INI key: NUL bytes become blanks.
std::string FourCcKey(ByteView bytes, std::size_t offset, bool keepNul)
{
    // The key has four characters whatever the input; bytes past the end of the view count as NUL.
    // An empty key string in the movie or track therefore means that its atom was not met.
    std::string key;
    for (std::size_t i = offset; i < offset + 4; ++i) {
        const char c = i < bytes.size() ? static_cast<char>(bytes[i]) : '\0';
        key += (c == '\0' && !keepNul) ? ' ' : c;
    }
    return key;
}

// The first sample of the track, at most 4,096 bytes, through the payload
// probe of RIFF audio; the entry it writes becomes the track's audio entry.
void ProbeFirstSample(QtTrackInfo& track, uint16_t formatTag, CProbeReader* reader)
{
    // Needs the sizes and offsets of stsz and stco or co64, so it must run after the track walk.
    // Without a reader or a sample size it leaves the track as it was.
    if (reader == nullptr || track.firstSampleSize <= 0)
        return;
    std::vector<uint8_t> sample(std::min<std::size_t>(static_cast<std::size_t>(track.firstSampleSize), kMaxFirstSample));
    reader->Seek(static_cast<int64_t>(track.firstChunkOffset), 0);
    sample.resize(reader->Read(sample.data(), sample.size(), false));
    std::string entry;
    // Only a successful probe sets payloadEntry; otherwise the generic audio entry is written
    // later from the sample entry's fields.
    if (ProbeAudioPayload(ByteView(sample), formatTag, entry, *reader))
        track.payloadEntry = entry;
}

// Looks for start codes of the form 00 00 01 xx in the decoder configuration. The byte behind code
// B0 is the profile and level indication, so 00 00 01 B0 F5 gives "Adv Simple@L5". If several are
// present before the scan ends, the last one stays.
void ScanVisualStartCodes(ByteView dsi, QtTrackInfo& track)
{
    for (std::size_t i = 0; i + 3 < dsi.size();) {
        if (dsi[i] == 0x06)
            break;
        if (dsi[i] == 0 && dsi[i + 1] == 0 && dsi[i + 2] == 1) {
            const uint8_t code = dsi[i + 3];
            if (code == 0xB0) {
                if (i + 4 < dsi.size())
                    track.video.profile = MpegVisualProfileName(dsi[i + 4]);
                i += 5;
                continue;
            }
            if (code == 0xB5) {
                i += (i + 5 < dsi.size() && (dsi[i + 5] & 0x40)) ? 9 : 8;
                continue;
            }
            if (code == 0x20) {
                i += 4;
                continue;
            }
        }
        ++i;
    }
}

// Interprets the configuration bytes by the object type of the decoder configuration that came
// before them. Type 0x20 is MPEG-4 video, 0x40 and 0x66 to 0x68 are AAC, and 0xDD is treated as
// Vorbis; the audio cases write a finished payloadEntry.
void DescribeDecoderSpecificInfo(ByteView dsi, int objectType, uint32_t maxBitRate, uint32_t avgBitRate,
                                 QtTrackInfo& track)
{
    switch (objectType) {
    case 0x20: ScanVisualStartCodes(dsi, track); break;
    case 0x40:
    case 0x66:
    case 0x67:
    case 0x68: {
        AacInfo aac;
        ParseAacAudioSpecificConfig(dsi, aac);
        aac.maxBitRate = maxBitRate;
        aac.avgBitRate = avgBitRate;
        // The first nonzero rate wins: average, then maximum, then the rate computed from the
        // sample sizes. With an average of 0 and a maximum of 128000, the entry shows 128000.
        aac.bitRate = avgBitRate != 0 ? avgBitRate : maxBitRate != 0 ? maxBitRate : track.bitRate;
        track.payloadEntry = WriteAacEntry(aac, kProbeTextSize);
        break;
    }
    case 0xDD: {
        // The three Vorbis headers stand behind their Xiph lacing, whose
        // length depends on the sizes laced: the identification header is
        // found by its packet type and name.
        std::size_t at = 0;
        while (at + 7 <= dsi.size() && !(dsi[at] == 0x01 && MatchExact(dsi, at + 1, "vorbis")))
            ++at;
        VorbisIdHeader vorbis;
        // If the search ran to the end, the parser gets an empty view and not a tail that merely
        // happens to be left.
        ParseVorbisIdHeader(at + 7 <= dsi.size() ? dsi.subspan(at) : ByteView(), vorbis);
        char text[256];
        std::snprintf(text, sizeof text, "Vorbis %.2fkHz %.2fkb/s %s %dch", vorbis.sampleRate * 0.001,
                      vorbis.meanBitRate * 0.001, vorbis.bitRateMode.c_str(), static_cast<int>(vorbis.channels));
        track.payloadEntry = text;
        break;
    }
    // Replaces the name ParseEsDescriptor stored for the same unlisted object type, so the name
    // tells whether configuration bytes followed. A payloadEntry from the first sample still takes
    // precedence in the output.
    default: track.audio.codecName = "UnknownESSpecificDescriptor(" + Hex2(static_cast<unsigned>(objectType)) + ")";
    }
}

// An ALAC magic cookie: the 24-byte configuration, alone or behind the four
// bytes of version and flags of its box (36 bytes with the box header). Bit
// depth, channels and the rate as a 32-bit number, which the 16.16 rate field
// of the sample entry cannot hold above 65535 Hz.
void DescribeAlacCookie(ByteView payload, QtAudioInfo& audio)
{
    constexpr std::size_t kConfig = 24;
    // Takes exactly the 24 bytes behind version and flags and ignores what follows. A payload of
    // 25 to 27 bytes fits neither layout and is left alone.
    if (payload.size() >= kConfig + 4)
        payload = payload.subspan(4, kConfig);
    else if (payload.size() != kConfig)
        return;
    const uint8_t depth = payload[5];
    const uint8_t channels = payload[9];
    const uint32_t rate = ReadU32BE(payload, 20);
    // A zero in one of the three rejects the whole cookie, so the sample entry's values are kept
    // together and not mixed with the cookie's.
    if (depth == 0 || channels == 0 || rate == 0)
        return;
    audio.sampleSize = depth;
    audio.channels = channels;
    audio.sampleRate = rate;
}

// An AC-3 track of an MP4 file is described from its "dac3" box as a raw
// AC-3 stream would be: the sample entry's channel count is fixed at 2.
void DescribeAc3Box(ByteView payload, QtTrackInfo& track)
{
    Ac3Info ac3;
    if (ParseAc3SpecificBox(ac3, payload))
        track.payloadEntry = WriteAc3Entry(ac3);
}

// Searches the description byte by byte for the boxes it understands, from the given offset to the
// end. That finds a box nested in another, such as esds inside wave, without knowing the outer
// box, and it passes over fields whose length depends on the entry version.
void ReadBoxes(ByteView stsd, std::size_t from, QtSampleKind kind, QtTrackInfo& track, CProbeReader* reader)
{
    const bool sound = kind == QtSampleKind::Sound;
    // The ALAC cookie box bears the same name as the sample format, and the format at offset 20
    // lies before the start of the scan, so it is not taken for its own cookie. The name counts as
    // a cookie only in an ALAC track.
    const bool alac = sound && MatchNoCase(stsd, 20, "alac");
    const bool ac3 = sound && MatchNoCase(stsd, 20, "ac-3");
    for (std::size_t p = from; p + 8 <= stsd.size();) {
        // Cut to the bytes left, so the payload view below cannot reach past the description.
        const uint64_t size = std::min<uint64_t>(ReadU32BE(stsd, p), stsd.size() - p);
        const bool esds = MatchNoCase(stsd, p + 4, "esds");
        const bool avcc = MatchNoCase(stsd, p + 4, "avcC");
        const bool cookie = alac && MatchNoCase(stsd, p + 4, "alac");
        const bool dac3 = ac3 && MatchNoCase(stsd, p + 4, "dac3");
        // A size below 8 cannot hold its own header; subtracting 8 from it would wrap, so such a
        // match is passed byte by byte.
        if ((esds || avcc || cookie || dac3) && size >= 8) {
            const ByteView payload = stsd.subspan(p + 8, static_cast<std::size_t>(size - 8));
            if (esds)
                ParseEsDescriptor(payload, kind, track, reader);
            else if (avcc)
                DescribeAvcConfig(payload, track);
            else if (cookie)
                DescribeAlacCookie(payload, track.audio);
            else
                DescribeAc3Box(payload, track);
            // A handled box is stepped over whole, so bytes of its payload are not searched for
            // further boxes.
            p += static_cast<std::size_t>(size);
        } else {
            ++p;
        }
    }
}

// Bits per sample of the sound formats whose sample size the format itself
// fixes; 0 for the others.
int16_t FixedSampleSize(ByteView stsd)
{
    struct Fixed {
        std::string_view format;
        int16_t bits;
    };
    static constexpr Fixed kFixed[] = {{"in24", 24}, {"in32", 32}, {"fl32", 32}, {"fl64", 64}};
    for (const Fixed& f : kFixed)
        if (MatchNoCase(stsd, 20, f.format))
            return f.bits;
    return 0;
}

// The fields of a sound sample entry by its version. Version 0 holds
// channels, sample size and the 16.16 rate; version 1 adds four packet fields
// behind them; version 2 keeps fixed values in the version-0 places and holds
// the rate as a 64-bit float, the channels and the bits per channel further
// on.
void ReadSoundFields(ByteView stsd, QtAudioInfo& audio)
{
    audio.channels = static_cast<int16_t>(ReadU16BE(stsd, 40));
    audio.sampleSize = static_cast<int16_t>(ReadU16BE(stsd, 42));
    audio.compressionId = static_cast<int16_t>(ReadU16BE(stsd, 44));
    audio.packetSize = static_cast<int16_t>(ReadU16BE(stsd, 46));
    // The 16.16 rate as whole part and fraction: 11025 with a fraction field of 0x8000 is 11025.5.
    audio.sampleRate = ReadU16BE(stsd, 48) + ReadU16BE(stsd, 50) / 65536.0;
    const uint16_t version = ReadU16BE(stsd, 32);
    // The extended fields reach to offset 88; a shorter description keeps the version-0 values
    // read above.
    if (version == 2 && stsd.size() >= 88) {
        const double rate = DecodeIeeeDouble(stsd, 56);
        const uint32_t channels = ReadU32BE(stsd, 64);
        const uint32_t bits = ReadU32BE(stsd, 72);
        // The rate comes as raw float bits and may be NaN, infinite or absurd; such values become
        // 0, which also keeps the later conversion to an integer defined.
        audio.sampleRate = std::isfinite(rate) && rate > 0.0 && rate < 1.0e9 ? rate : 0.0;
        // Limited before narrowing, because a larger count would turn into a negative or unrelated
        // 16-bit value.
        audio.channels = static_cast<int16_t>(std::min<uint32_t>(channels, INT16_MAX));
        audio.sampleSize = static_cast<int16_t>(std::min<uint32_t>(bits, INT16_MAX));
    } else if (version == 1 && stsd.size() >= 68 && audio.compressionId == 0) {
        // Uncompressed samples: the bytes of one sample of one channel.
        const uint32_t bytesPerPacket = ReadU32BE(stsd, 56);
        // Three bytes give 24 bits. Values above 8 bytes, more than a 64-bit sample, are ignored
        // and the stated sample size stays.
        if (bytesPerPacket > 0 && bytesPerPacket <= 8)
            audio.sampleSize = static_cast<int16_t>(bytesPerPacket * 8);
    }
    if (const int16_t fixed = FixedSampleSize(stsd); fixed != 0)
        audio.sampleSize = fixed;
}

// A run of consecutive indication values that belong to one profile, both ends included.
struct ProfileRange {
    int first;
    int last;
    const char* name;
    // Level of the first value; each further value is one level higher. 0x33 in the range from
    // 0x32 with first level 2 gives "Main@L3".
    int firstLevel;
};

constexpr ProfileRange kVisualProfiles[] = {
    {0x01, 0x03, "Simple", 1},
    {0x08, 0x08, "Simple", 0},
    {0x11, 0x12, "Simple Scalable", 1},
    {0x21, 0x22, "Core", 1},
    {0x32, 0x34, "Main", 2},
    {0x42, 0x42, "N-bit", 2},
    {0x51, 0x51, "Scalable Texture", 1},
    {0x61, 0x62, "Simple Face Anim", 1},
    {0x63, 0x64, "Simple FBA", 1},
    {0x71, 0x72, "Basic Anim Text", 1},
    {0x81, 0x82, "Hybrid", 1},
    {0x91, 0x94, "Adv RT Simple", 1},
    {0xA1, 0xA3, "Core Scalable", 1},
    {0xB1, 0xB4, "Adv Coding Efficieny", 1},
    {0xC1, 0xC2, "Adv Core Profile", 1},
    {0xD1, 0xD3, "Adv Scalable Texture", 1},
    {0xE1, 0xE4, "Simple Studio", 1},
    {0xE5, 0xE8, "Core Studio", 1},
    {0xF0, 0xF5, "Adv Simple", 0},
    {0xF8, 0xFD, "FGS", 0},
};

// The types each walk knows (entered, handled or skipped by size); every other
// type moves the walk on by one byte.
constexpr std::string_view kTopLevelTypes[] = {"free", "wide", "pnot", "PICT", "uuid", "____",
                                                                    "ftyp", "moov", "mdat"};
// Containers whose children the same loop visits. Each type here must also stand in kMoovKnown,
// which is tested first; otherwise the container would be treated as unknown and resynced over.
constexpr std::string_view kMoovEntered[] = {"moov", "udta", "tseg", "fulm", "mvex", "____"};
// The literals with \xA9 are split because a hexadecimal escape takes every hex digit that
// follows: in one piece, the f of "fmt" or the E of "ENC" would become part of the escape.
constexpr std::string_view kMoovKnown[] = {
    "moov", "udta", "tseg", "fulm", "mvex", "____", "iods", "ctab", "drm ", "cprt", "auth", "titl", "dscp",
    "tags", "ndrm", "WLOC", "@PRM", "@PRQ", "\xA9" "fmt", "\xA9" "inf", "TAGS", "free", "OleS", "FllA", "fmif",
    "fmsp", "fmji", "fmli", "uuid", "hnti", "mehd", "trex", "CNCV", "\xA9" "REQ", "\xA9" "ENC", "hinv", "cmov",
    "mvhd", "meta", "chpl", "trak"};
// Subject to the same rule with kTrakKnown. A meta atom may have four bytes of version and flags
// before its children; read as a header they form an unknown type, and the resync four bytes later
// lands on the first child.
constexpr std::string_view kTrakEntered[] = {"trak", "mdia", "minf", "dinf", "stbl",
                                                                  "udta", "meta", "gmhd", "____"};
constexpr std::string_view kTrakKnown[] = {
    "trak", "mdia", "minf", "dinf", "stbl", "udta", "meta", "gmhd", "____", "alis", "cslg", "ctts",
    "dref", "edts", "elst", "free", "gmin", "hinf", "hnti", "ilst", "iods", "keys", "load", "mdat",
    "mdhd", "mvex", "name", "nmhd", "sdtp", "smhd", "stps", "stss", "stsc", "tapt", "text", "tkhd",
    "tref", "uuid", "vmhd", "\xA9" "SEP", "hdlr", "stts", "stsz", "stco", "co64", "stsd"};

// True when a moov atom was seen.
bool WalkTopLevel(CProbeReader& reader, QtMovieInfo& movie)
{
    const uint64_t end = reader.Size();
    bool moovSeen = false;
    uint64_t resync = 0;
    // Stops as soon as both atoms are known, whichever comes first, so the atoms behind them are
    // not read.
    for (uint64_t pos = 0; pos < end && !(moovSeen && movie.mdatSeen);) {
        Atom atom;
        const AtomRead read = ReadAtom(reader, pos, end, atom);
        if (read == AtomRead::End)
            break;
        if (read == AtomRead::Ok && IsAnyType(atom, kTopLevelTypes)) {
            resync = 0;
            if (IsType(atom, "ftyp")) {
                // Sixteen bytes cover the header and the major brand at offset 8; the compatible
                // brands are not read.
                const std::vector<uint8_t> bytes = ReadAtomBytes(reader, atom, 16);
                movie.majorBrand = FourCcKey(ByteView(bytes), 8, false);
            } else if (IsType(atom, "moov")) {
                moovSeen = true;
                movie.moovPos = atom.pos;
                movie.moovSize = atom.size;
            } else if (IsType(atom, "mdat")) {
                movie.mdatSeen = true;
                movie.mdatPos = atom.pos;
                movie.mdatSize = atom.size;
            }
            // Steps by the size alone, so a large mdat costs one header read.
            pos += atom.size;
            continue;
        }
        // The scan itself stops where the resync's budget ends.
        const uint64_t budget = kMaxTopLevelResync - resync;
        const uint64_t limit = end - pos > budget + 8 ? pos + budget + 8 : end;
        const uint64_t next = FindNextKnownAtom(reader, pos + 1, limit, kTopLevelTypes);
        // Nothing was found within the budget although the file goes on. Where limit equals end,
        // the position moves to the end instead and the loop finishes by itself.
        if (next >= limit && limit < end)
            break;
        resync += next - pos;
        if (resync > kMaxTopLevelResync)
            break;
        pos = next;
    }
    return moovSeen;
}

// Walks the atom tree as a flat list: it starts on the moov header itself, steps into a container
// by passing just its header, and steps over other known atoms whole. No stack of container ends
// is kept; the end of moov bounds everything. Tracks are only noted here and read later.
void WalkMoov(CProbeReader& reader, QtMovieInfo& movie)
{
    const uint64_t end = movie.moovPos + movie.moovSize;
    for (uint64_t pos = movie.moovPos; pos < end;) {
        Atom atom;
        const AtomRead read = ReadAtom(reader, pos, end, atom);
        if (read == AtomRead::End)
            break;
        if (read == AtomRead::Corrupt || !IsAnyType(atom, kMoovKnown)) {
            pos = FindNextKnownAtom(reader, pos + 1, end, kMoovKnown);
            continue;
        }
        if (IsAnyType(atom, kMoovEntered)) {
            pos += atom.header;
            continue;
        }
        if (IsType(atom, "cmov")) {
            // With a compressed header the tracks cannot be read from here, so the walk ends and
            // ProbeQuickTime reports it from this flag.
            movie.compressedHeader = true;
            return;
        }
        if (IsType(atom, "mvhd")) {
            const std::vector<uint8_t> bytes = ReadAtomBytes(reader, atom, 64);
            const ByteView mvhd = ByteView(bytes);
            // Version 1 widens the two dates before the timescale to 64 bits each, which moves the
            // timescale from offset 20 to 28, and the duration, itself 64 bits wide then, from 24
            // to 32.
            const bool version1 = mvhd.size() > 8 && mvhd[8] == 1;
            uint64_t timescale = version1 ? ReadU32BE(mvhd, 28) : ReadU32BE(mvhd, 20);
            const uint64_t duration = version1 ? ReadU64BE(mvhd, 32) : ReadU32BE(mvhd, 24);
            // Avoids a division by zero. In the usual case a timescale of 600 and a duration of
            // 6000 give 10 seconds.
            if (timescale == 0)
                timescale = 1000000;
            movie.movieDuration = static_cast<double>(duration) / static_cast<double>(timescale);
        } else if (IsType(atom, "meta")) {
            movie.tags.hasMetaData = true;
        } else if (IsType(atom, "chpl")) {
            // The chapter count is the single byte at offset 16, the last of the 17 bytes
            // requested.
            const std::vector<uint8_t> bytes = ReadAtomBytes(reader, atom, 17);
            movie.tags.hasChapters2 = true;
            movie.tags.chapterCount2 = bytes.size() > 16 ? bytes[16] : 0;
        } else if (IsType(atom, "trak")) {
            // Tracks beyond the array's capacity are stepped over and do not appear in the output.
            if (movie.trackCount < kQtMaxTracks) {
                QtTrackInfo& track = movie.tracks[movie.trackCount++];
                track.trakPos = atom.pos;
                track.trakSize = atom.size;
            }
        }
        pos += atom.size;
    }
}

// Collects one track's tables in the same flat manner as WalkMoov. It must run after that walk has
// finished, since frame rate and bit rate use the movie's duration, and mvhd may stand behind a
// trak atom in the file.
void WalkTrak(CProbeReader& reader, ProbeInfo& record, QtMovieInfo& movie, QtTrackInfo& track)
{
    const uint64_t end = track.trakPos + track.trakSize;
    const double duration = movie.movieDuration;
    std::vector<uint8_t> stsd;
    for (uint64_t pos = track.trakPos; pos < end;) {
        Atom atom;
        const AtomRead read = ReadAtom(reader, pos, end, atom);
        if (read == AtomRead::End)
            break;
        if (read == AtomRead::Corrupt || !IsAnyType(atom, kTrakKnown)) {
            pos = FindNextKnownAtom(reader, pos + 1, end, kTrakKnown);
            continue;
        }
        if (IsAnyType(atom, kTrakEntered)) {
            pos += atom.header;
            continue;
        }
        if (IsType(atom, "hdlr")) {
            const std::vector<uint8_t> bytes = ReadAtomBytes(reader, atom, 20);
            // The first handler counts: a QuickTime track can hold a second hdlr for its data
            // handler, which must not replace the media type.
            if (track.handler.empty()) {
                track.handler = FourCcKey(ByteView(bytes), 16, true);
                // The program-stream parser runs only over an mdat that holds data.
                if (HandlerIs(track, "mpeg") && movie.mdatSeen && movie.mdatSize > 8)
                    ParseMpeg1ProgramStream(reader, record, movie.mdatPos + 8, movie.mdatSize - 8);
            }
        } else if (IsType(atom, "stts")) {
            const std::vector<uint8_t> bytes = ReadAtomBytes(reader, atom, kMaxTableAtom);
            const ByteView stts = ByteView(bytes);
            const uint64_t count = ReadU32BE(stts, 12);
            uint64_t samples = 0;
            // Each entry is a sample count and a duration, 8 bytes from offset 16; only the counts
            // are summed. The second test bounds the loop by the bytes really read, whatever count
            // the file claims. Counts of 100 and 50 give 150 samples, over 5 seconds 30 frames per
            // second.
            for (uint64_t i = 0; i < count && 16 + 8 * i + 4 <= stts.size(); ++i)
                samples += ReadU32BE(stts, static_cast<std::size_t>(16 + 8 * i));
            track.sampleCount = ClampToInt32(samples);
            if (duration > 0.0)
                track.frameRate = track.sampleCount / duration;
        } else if (IsType(atom, "stsz")) {
            const std::vector<uint8_t> bytes = ReadAtomBytes(reader, atom, kMaxTableAtom);
            const ByteView stsz = ByteView(bytes);
            const uint32_t sampleSize = ReadU32BE(stsz, 12);
            const uint64_t count = ReadU32BE(stsz, 16);
            // Zero means that the sizes differ and are listed from offset 20; any other value is
            // the size of every sample and no list is needed.
            if (sampleSize == 0) {
                track.totalBytes = 0;
                for (uint64_t i = 0; i < count && 20 + 4 * i + 4 <= stsz.size(); ++i) {
                    const uint32_t size = ReadU32BE(stsz, static_cast<std::size_t>(20 + 4 * i));
                    if (i == 0)
                        track.firstSampleSize = ClampToInt32(size);
                    track.totalBytes += size;
                }
            } else {
                // The count is held in 64 bits, so the product of two 32-bit numbers cannot
                // overflow.
                track.totalBytes = sampleSize * count;
                track.firstSampleSize = ClampToInt32(sampleSize);
            }
            // 1,250,000 bytes over 10 seconds give 1,000,000 bits per second. Without a duration
            // the rate is left as it was.
            if (duration > 0.0)
                track.bitRate = static_cast<double>(track.totalBytes) / duration * 8.0;
        } else if (IsType(atom, "stco")) {
            // Twenty bytes end with the first table entry at offset 16; later chunks are not
            // needed, since only the first sample is probed.
            const std::vector<uint8_t> bytes = ReadAtomBytes(reader, atom, 20);
            track.firstChunkOffset = ReadU32BE(ByteView(bytes), 16);
        } else if (IsType(atom, "co64")) {
            const std::vector<uint8_t> bytes = ReadAtomBytes(reader, atom, 24);
            track.firstChunkOffset = ReadU64BE(ByteView(bytes), 16);
        } else if (IsType(atom, "stsd")) {
            // Only kept here. Decoding it needs the handler, the first sample's place and size and
            // the bit rate, and those atoms may follow stsd, so it waits until the walk is done.
            stsd = ReadAtomBytes(reader, atom, kMaxStsdAtom);
        }
        pos += atom.size;
    }
    if (stsd.empty())
        return;
    // The handler decides how the fields behind the format are laid out; descriptions of other
    // handlers are not decoded.
    if (HandlerIs(track, "vide"))
        ParseQtSampleDescription(ByteView(stsd), QtSampleKind::Video, track, &reader);
    else if (HandlerIs(track, "soun"))
        ParseQtSampleDescription(ByteView(stsd), QtSampleKind::Sound, track, &reader);
}

} // namespace

// Offsets count from the stsd atom's header: the first sample entry starts at 16, its format is at
// 20, and the media fields begin at 32. The fields come from that first entry only.
void ParseQtSampleDescription(ByteView stsd, QtSampleKind kind, QtTrackInfo& track, CProbeReader* reader)
{
    // Formats that begin with "MS" carry a wave format tag in their last two bytes, so a NUL there
    // is part of a number and stays. 4D 53 00 55 is tag 0x55, MP3.
    const bool ms = MatchNoCase(stsd, 20, "MS");
    const std::string format = FourCcKey(stsd, 20, ms);
    // For sound this lies within the fixed fields; ReadBoxes moves through the remaining ones byte
    // by byte for every version.
    std::size_t boxes = 48;
    if (kind == QtSampleKind::Video) {
        track.video.width = ReadU16BE(stsd, 48);
        track.video.height = ReadU16BE(stsd, 50);
        track.video.depth = static_cast<int16_t>(ReadU16BE(stsd, 98));
        track.video.codecName = LookupCodecName("QT-VIDEO", format);
        boxes = 102;
        const auto colourTable = static_cast<int16_t>(ReadU16BE(stsd, 100));
        if (colourTable > 0)
            boxes = static_cast<std::size_t>(std::min<uint64_t>(102 + uint64_t{ReadU32BE(stsd, 102)}, stsd.size()));
    } else {
        ReadSoundFields(stsd, track.audio);
        if (ms) {
            const uint16_t tag = ReadU16BE(stsd, 22);
            track.audio.codecName = LookupWaveCodecName(tag);
            // May set payloadEntry, which then replaces the generic entry that would show the
            // codec name looked up above.
            ProbeFirstSample(track, tag, reader);
        } else {
            track.audio.codecName = LookupCodecName("QT-AUDIO", format);
        }
    }
    ReadBoxes(stsd, boxes, kind, track, reader);
}

// Reads the MPEG-4 descriptors of an esds box in a flat loop that starts behind version and flags.
// Outer descriptors are stepped into by passing only their fixed fields, so that the nested ones
// come up next; bytes that are not a tag from 0x03 to 0x06 are skipped singly.
void ParseEsDescriptor(ByteView payload, QtSampleKind, QtTrackInfo& track, CProbeReader* reader)
{
    // Stays -1 until a decoder configuration (0x04) is met; specific info (0x05) before that has
    // no meaning and is skipped.
    int objectType = -1;
    uint32_t maxBitRate = 0;
    uint32_t avgBitRate = 0;
    for (std::size_t pos = 4; pos < payload.size();) {
        const uint8_t tag = payload[pos];
        if (tag < 0x03 || tag > 0x06) {
            ++pos;
            continue;
        }
        std::size_t at = pos + 1;
        uint64_t length = 0;
        // The length holds seven bits per byte, and a set top bit says that another byte follows,
        // up to four. 82 10 is 2 * 128 + 16 = 272, and the padded form 80 80 80 22 is 34.
        for (int i = 0; i < 4 && at < payload.size(); ++i) {
            const uint8_t b = payload[at++];
            length = (length << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0)
                break;
        }
        const std::size_t left = payload.size() - std::min(at, payload.size());
        switch (tag) {
        // Passes the two-byte identifier and the flags byte; the decoder configuration nested
        // behind them is then found by its tag.
        case 0x03: pos = at + 3; break;
        case 0x04: {
            const ByteView config = payload.subspan(std::min(at, payload.size()));
            objectType = config.empty() ? 0 : config[0];
            maxBitRate = ReadU32BE(config, 5);
            avgBitRate = ReadU32BE(config, 9);
            // The fixed part is 13 bytes: object type, stream type, three bytes of buffer size and
            // the two 32-bit rates. The specific info follows inside this descriptor.
            pos = at + 13;
            // MPEG-1 and MPEG-2 audio describe themselves in their frame headers, so the first
            // sample is probed as if it were tagged MP3.
            if (objectType == 0x69 || objectType == 0x6B)
                ProbeFirstSample(track, 0x55, reader);
            else if (objectType != 0x20 && objectType != 0x40 && objectType != 0x66 && objectType != 0x67
                     && objectType != 0x68 && objectType != 0xDD)
                track.audio.codecName = "UnknownESConfigDescriptor(" + Hex2(static_cast<unsigned>(objectType)) + ")";
            break;
        }
        case 0x05: {
            const std::size_t size = static_cast<std::size_t>(std::min<uint64_t>(length, left));
            const ByteView dsi = payload.subspan(std::min(at, payload.size()), size);
            if (objectType >= 0)
                DescribeDecoderSpecificInfo(dsi, objectType, maxBitRate, avgBitRate, track);
            // Steps over the whole content, unlike the outer tags, because configuration bytes
            // could look like tags.
            pos = at + size;
            break;
        }
        default: pos = at + 1; break;  // 0x06, the SL configuration
        }
    }
}

// Byte 0 is the configuration version and byte 2 the compatibility flags. Missing bytes count as 0
// and give "UnknownProfile(0)@UnknownLevel(0)", so the profile is never empty after this call and
// the video entry uses the MPEG4 template.
void DescribeAvcConfig(ByteView payload, QtTrackInfo& track)
{
    const int profile = payload.size() > 1 ? payload[1] : 0;
    const int level = payload.size() > 3 ? payload[3] : 0;
    track.video.profile = AvcProfileLevelName(profile, level);
}

std::string AvcProfileLevelName(int profileIdc, int levelIdc)
{
    std::string profile;
    switch (profileIdc) {
    case 66: profile = "Baseline"; break;
    case 77: profile = "Main"; break;
    case 88: profile = "Extended"; break;
    case 100: profile = "High"; break;
    case 110: profile = "High 10"; break;
    case 122: profile = "High 4:2:2"; break;
    case 144: profile = "High 4:4:4"; break;
    default: profile = "UnknownProfile(" + FormatInt(profileIdc) + ")";
    }
    std::string level;
    switch (levelIdc) {
    case 10:
    case 20:
    case 30:
    case 40:
    case 50: level = FormatInt(levelIdc / 10); break;
    case 11:
    case 12:
    case 13:
    case 21:
    case 22:
    case 31:
    case 32:
    case 41:
    case 42:
    case 51: level = FormatInt(levelIdc / 10) + "." + FormatInt(levelIdc % 10); break;
    default: level = "UnknownLevel(" + FormatInt(levelIdc) + ")";
    }
    return profile + "@" + level;
}

std::string MpegVisualProfileName(int indication)
{
    // 0xF7 does not follow the counting of its neighbours: it lies in the gap between two table
    // ranges and would otherwise come out as unknown.
    if (indication == 0xF7)
        return "Adv Simple@L3b";
    for (const ProfileRange& r : kVisualProfiles)
        if (indication >= r.first && indication <= r.last)
            return std::string(r.name) + "@L" + FormatInt(r.firstLevel + indication - r.first);
    return "UnknownProfile(" + FormatInt(indication) + ")";
}

std::string WriteQtVideoEntry(const QtVideoInfo& info, std::size_t maxLen)
{
    // A profile is set only by the MPEG-4 video and AVC parsers, so its presence selects the
    // template; a plain QuickTime codec leaves it empty.
    return RenderTemplate(info.profile.empty() ? "QUICKTIME" : "MPEG4", "VIDEO",
                          {{"width", FormatInt(info.width)},
                           {"height", FormatInt(info.height)},
                           {"bitdepth", FormatInt(info.depth)},
                           {"codec", info.codecName},
                           {"profile", info.profile},
                           {"framerate", FormatFixed(info.frameRate)},
                           {"frame", FormatInt(info.frameCount)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

std::string WriteQtAudioEntry(const QtAudioInfo& info, std::size_t maxLen)
{
    const double rate = info.sampleRate;
    return RenderTemplate("QUICKTIME", "AUDIO",
                          {{"codec", info.codecName},
                           {"sampleratek", FormatFixed(rate * 0.001)},
                           {"samplerate", FormatInt(static_cast<int64_t>(rate))},
                           {"bitdepth", FormatInt(info.sampleSize)},
                           {"channel", FormatInt(info.channels)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

// Runs the walks in order and writes the record. A missing moov, a compressed header and a movie
// without tracks each end the run with their own message, before any list entry is written here.
void ProbeQuickTime(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    SetContainer(record, record.format == Code(ProbeFormat::QuickTime) ? "QuickTime" : "MPEG4");

    // Large: ten tracks with their texts; kept off the stack.
    auto movie = std::make_unique<QtMovieInfo>();
    if (!WalkTopLevel(reader, *movie)) {
        SetMessage(record, "[QuickTime] moovが見つかりません");
        return;
    }
    WalkMoov(reader, *movie);
    if (movie->compressedHeader) {
        SetMessage(record, "[QuickTime] ヘッダ圧縮がかかっているので解析できません");
        return;
    }
    if (movie->trackCount == 0) {
        SetMessage(record, "[QuickTime] trakが1つもありません");
        return;
    }
    if (!movie->majorBrand.empty())
        AppendEntry(record, ProbeList::Extra, LookupCodecName("QT-BRAND", movie->majorBrand));
    // All tracks are read before the first track entry is written; the second loop below works
    // from memory, so the reader can be closed in between.
    for (int i = 0; i < movie->trackCount; ++i)
        WalkTrak(reader, record, *movie, movie->tracks[i]);
    reader.Close();

    WriteTagList(record, movie->tags);
    // A fragmented movie leaves the movie header's duration 0: its length
    // lies in fragments that are not read.
    SetDuration(record, movie->movieDuration > 0.0 ? movie->movieDuration : -1.0);
    for (int i = 0; i < movie->trackCount; ++i) {
        QtTrackInfo& track = movie->tracks[i];
        if (HandlerIs(track, "vide")) {
            // WriteQtVideoEntry sees only the video part, so the values computed from the sample
            // tables are copied into it first.
            track.video.frameRate = track.frameRate;
            track.video.frameCount = track.sampleCount;
            track.video.bitRate = track.bitRate;
            AppendEntry(record, ProbeList::Video, WriteQtVideoEntry(track.video));
        } else if (HandlerIs(track, "soun")) {
            // A text made from the codec's own data is preferred, as it describes the stream more
            // exactly than the sample entry. Tracks with other handlers get no entry in this loop.
            if (!track.payloadEntry.empty()) {
                AppendEntry(record, ProbeList::Audio, track.payloadEntry);
            } else {
                track.audio.bitRate = track.bitRate;
                AppendEntry(record, ProbeList::Audio, WriteQtAudioEntry(track.audio));
            }
        }
    }
}
