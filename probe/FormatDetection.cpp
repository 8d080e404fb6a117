/*
 * Chooses a file's format code from three sources in a fixed order: a playlist extension, the
 * bytes at the head, and last the ordinary extension. DetectFileFormat runs this chain and stores
 * the result in the record. The head tests form an ordered list in which the first match wins, so
 * stricter tests stand ahead of looser ones that would take the same bytes. An ASF signature does
 * not tell audio from video, so DetectAsfStreams opens the file again and walks its objects.
 * OpenRecordFile gives the analysers one common way to open the record's file and report a
 * failure.
 */
#include "probe/FormatDetection.h"

#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "probe/ValueDecoding.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Has to cover the furthest byte tested, index 196 in the transport stream check, because such
// fixed indexes are used without a bounds check.
constexpr std::size_t kHeadSize = 256;
constexpr uint64_t kMinimumSize = 40;
using Head = std::array<uint8_t, kHeadSize>;

// Changes A to Z alone, whatever the locale, so other byte values in the head compare unchanged.
char AsciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters compared without regard to ASCII case, over the pattern's length.
bool TextAt(const Head& head, std::size_t offset, std::string_view pattern)
{
    if (offset + pattern.size() > head.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (AsciiLowerChar(static_cast<char>(head[offset + i])) != AsciiLowerChar(pattern[i]))
            return false;
    return true;
}

bool BytesAt(const Head& head, std::size_t offset, std::initializer_list<uint8_t> bytes)
{
    std::size_t i = offset;
    for (uint8_t b : bytes) {
        if (i >= head.size() || head[i] != b)
            return false;
        ++i;
    }
    return true;
}

// Tests a prefix, not the whole extension: ".m3u" accepts ".m3u8" and ".mp4" accepts ".mp4v".
// Where one pattern begins another, the order of the table rows decides.
bool ExtensionIs(std::string_view ext, std::string_view pattern)
{
    if (ext.size() < pattern.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (AsciiLowerChar(ext[i]) != AsciiLowerChar(pattern[i]))
            return false;
    return true;
}

// The tail of the path from its last '.', the first character not examined; the
// whole path when there is none. Cut to 255 characters.
std::string ExtensionText(const std::string& path)
{
    std::size_t start = 0;
    // "/v/clip.m3u8" gives ".m3u8". When the last dot is in a folder name, as in "/a.b/clip", the
    // result is ".b/clip", which matches no table row.
    for (std::size_t i = path.size(); i-- > 1;)
        if (path[i] == '.') {
            start = i;
            break;
        }
    return path.substr(start, 255);
}

uint32_t PlayListCode(std::string_view ext)
{
    struct Row { std::string_view ext; ProbeFormat code; };
    static constexpr Row kRows[] = {
        {".vdlst", ProbeFormat::ListVdlst}, {".pls", ProbeFormat::ListPls}, {".lst", ProbeFormat::ListLst},
        {".zpl", ProbeFormat::ListZpl},     {".bsl", ProbeFormat::ListBsl}, {".m3u", ProbeFormat::ListM3u},
    };
    for (const Row& r : kRows)
        if (ExtensionIs(ext, r.ext))
            return Code(r.code);
    // 0 means that the name is not a playlist's, and detection goes on to the file itself.
    return 0;
}

uint32_t CodeFromExtension(std::string_view ext)
{
    // ".ts" is compared with its terminating NUL, so only ".ts" itself matches.
    if (ext.size() == 3 && ExtensionIs(ext, ".ts"))
        return Code(ProbeFormat::Mpeg2Transport);
    struct Row { std::string_view ext; ProbeFormat code; };
    // ".mpga" comes before ".mpg", which would otherwise take it over its first four letters.
    static constexpr Row kRows[] = {
        {".mpga", ProbeFormat::MpegAudio},
        {".mpeg", ProbeFormat::Mpeg1Program}, {".m1v", ProbeFormat::Mpeg1Program}, {".mpg", ProbeFormat::Mpeg1Program},
        {".m2v", ProbeFormat::Mpeg2Program},  {".vob", ProbeFormat::Mpeg2Program},
        {".m2t", ProbeFormat::Mpeg2Transport},
        {".rmp", ProbeFormat::RiffWave},
        {".mp3", ProbeFormat::MpegAudio},     {".mp2", ProbeFormat::MpegAudio},    {".mpa", ProbeFormat::MpegAudio},
        {".ac3", ProbeFormat::Ac3},
        {".aac", ProbeFormat::Aac},
        {".mov", ProbeFormat::QuickTime},     {".qt", ProbeFormat::QuickTime},
        {".3gp", ProbeFormat::Mp4},           {".3g2", ProbeFormat::Mp4},          {".amc", ProbeFormat::Mp4},
        {".mp4", ProbeFormat::Mp4},           {".m4a", ProbeFormat::Mp4},          {".m4v", ProbeFormat::Mp4},
    };
    for (const Row& r : kRows)
        if (ExtensionIs(ext, r.ext))
            return Code(r.code);
    return Code(ProbeFormat::Unknown);
}

uint32_t RiffFormCode(const Head& h)
{
    struct Row { std::string_view form; ProbeFormat code; };
    static constexpr Row kRows[] = {
        {"AVI ", ProbeFormat::RiffAvi},   {"WAVE", ProbeFormat::RiffWave}, {"CDDA", ProbeFormat::RiffCdda},
        {"RMP3", ProbeFormat::RiffRmp3},  {"CDXA", ProbeFormat::RiffCdxa}, {"RMID", ProbeFormat::RiffRmid},
    };
    // The form type stands at offset 8, behind "RIFF" and a four-byte size.
    for (const Row& r : kRows)
        if (TextAt(h, 8, r.form))
            return Code(r.code);
    return Code(ProbeFormat::Unknown);
}

uint32_t OggCode(const Head& h)
{
    // An Ogg page header with one segment takes 27 + 1 bytes, so the first packet starts at 28. A
    // Vorbis packet has a type byte ahead of its name, hence 29.
    if (TextAt(h, 29, "vorbis"))
        return Code(ProbeFormat::OggVorbis);
    if (TextAt(h, 28, "Speex"))
        return Code(ProbeFormat::OggSpeex);
    // Older writers put "fLaC" first; the current mapping starts its first packet with 0x7F "FLAC".
    if (TextAt(h, 28, "fLaC") || (h[28] == 0x7F && TextAt(h, 29, "FLAC")))
        return Code(ProbeFormat::OggFlac);
    return Code(ProbeFormat::OggOther);
}

// The tests on the head, in their order; 0 when none holds.
uint32_t CodeFromHead(const Head& h, const ProbeInfo& info)
{
    // The names stand at 6, behind the start marker, the segment marker and the segment length,
    // two bytes each.
    if (TextAt(h, 6, "JFIF") || TextAt(h, 6, "Exif"))
        return Code(ProbeFormat::Jpeg);
    if (TextAt(h, 0, "BM"))
        return Code(ProbeFormat::Bmp);
    if (TextAt(h, 0, "GIF"))
        return Code(ProbeFormat::Gif);
    // Compared exactly, unlike the TextAt signatures: a lower-case "riff" goes on to the later
    // tests.
    if (std::memcmp(h.data(), "RIFF", 4) == 0)
        return RiffFormCode(h);
    if (BytesAt(h, 0, {0x00, 0x00, 0x01, 0xBA})) {
        // The top two bits after the pack start code tell the versions apart. MPEG-1 continues
        // with 0010, so 0x21 >> 6 is 0; MPEG-2 continues with 01, so 0x44 >> 6 is 1.
        switch (h[4] >> 6) {
        case 0: return Code(ProbeFormat::Mpeg1Program);
        case 1: return Code(ProbeFormat::Mpeg2Program);
        default: return Code(ProbeFormat::Unknown);
        }
    }
    // The box type stands at 4, behind the four-byte box size.
    if (TextAt(h, 4, "moov"))
        return Code(ProbeFormat::QuickTime);
    if (TextAt(h, 4, "ftyp"))
        return Code(ProbeFormat::Mp4);
    if (TextAt(h, 0, "OggS"))
        return OggCode(h);
    if (TextAt(h, 0, ".RMF"))
        return Code(ProbeFormat::RealMedia);
    if (BytesAt(h, 0, {0x2E, 0x72, 0x61, 0xFD}))
        return Code(ProbeFormat::RealAudio);
    // This is the one test whose answer needs more than the head; it goes back to the file by its
    // path.
    if (BytesAt(h, 0, {0x30, 0x26, 0xB2, 0x75}))
        return DetectAsfStreams(info);
    if (BytesAt(h, 0, {0x1A, 0x45, 0xDF, 0xA3}))
        return Code(ProbeFormat::Matroska);
    if (TextAt(h, 0, "FLV"))
        return Code(ProbeFormat::FlashVideo);
    if (TextAt(h, 0, "MThd"))
        return Code(ProbeFormat::Midi);
    if (TextAt(h, 0, ".snd"))
        return Code(ProbeFormat::Au);
    if (TextAt(h, 8, "AIFF") || TextAt(h, 8, "AIFC"))
        return Code(ProbeFormat::Aiff);
    if (TextAt(h, 0, "ADIF"))
        return Code(ProbeFormat::Aac);
    // A JPEG that starts with another segment than JFIF or Exif (quantisation
    // tables, Adobe, ICC) would otherwise pass the MPEG audio sync test below.
    if (BytesAt(h, 0, {0xFF, 0xD8, 0xFF}))
        return Code(ProbeFormat::Jpeg);
    // DTS in 14-bit little-endian words starts FF 1F, which the MPEG audio test
    // below would take; its own, stricter test comes first.
    if (BytesAt(h, 0, {0xFF, 0x1F, 0x00, 0xE8}) && (h[4] & 0xF0) == 0xF0 && h[5] == 0x07)
        return Code(ProbeFormat::Dts14Le);
    // Accepts FF followed by F0, F1, F8 or F9. It must precede the next test, which would take
    // them too; FF FB, a common MP3 start, fails here and reaches that one.
    if (h[0] == 0xFF && ((h[1] & 0xFE) == 0xF0 || (h[1] & 0xFE) == 0xF8))
        return Code(ProbeFormat::Aac);
    // A loose test: FF and a second byte of 0x10 or more are enough, so other formats that start
    // with FF have to be recognised above.
    if (h[0] == 0xFF && (h[1] & 0xF0) != 0)
        return Code(ProbeFormat::MpegAudio);
    if (BytesAt(h, 0, {0x0B, 0x77}))
        return Code(ProbeFormat::Ac3);
    if (TextAt(h, 0, "MAC"))
        return Code(ProbeFormat::MonkeysAudio);
    if (TextAt(h, 0, "MP+"))
        return Code(ProbeFormat::MusePack);
    if (TextAt(h, 0, "fLaC"))
        return Code(ProbeFormat::Flac);
    if (TextAt(h, 0, "TTA"))
        return Code(ProbeFormat::Tta);
    if (TextAt(h, 0, "wvpk"))
        return Code(ProbeFormat::WavPack);
    if (TextAt(h, 0, "OFR") || TextAt(h, 0, "*RIFF"))
        return Code(ProbeFormat::OptimFrog);
    // The remaining DTS packings start with 1F, FE or 7F, which the FF tests cannot take, so their
    // place after those tests does no harm.
    if (BytesAt(h, 0, {0x1F, 0xFF, 0xE8, 0x00, 0x07}) && (h[5] & 0xF0) == 0xF0)
        return Code(ProbeFormat::Dts14Be);
    if (BytesAt(h, 0, {0xFE, 0x7F, 0x01, 0x80}))
        return Code(ProbeFormat::Dts16Le);
    if (BytesAt(h, 0, {0x7F, 0xFE, 0x80, 0x01}))
        return Code(ProbeFormat::Dts16Be);
    if (TextAt(h, 0, "TWIN"))
        return Code(ProbeFormat::TwinVq);
    // Transport packets are 188 bytes long and start with 0x47. In the second form four extra
    // bytes precede each packet, so the sync bytes stand at 4 and 4 + 192 = 196.
    if ((h[0] == 0x47 && h[188] == 0x47) || (h[4] == 0x47 && h[196] == 0x47))
        return Code(ProbeFormat::Mpeg2Transport);
    if (TextAt(h, 36, "MACRZ"))
        return Code(ProbeFormat::ShockwaveAudio);
    // 0 hands the decision to the extension in DetectFileFormat.
    return 0;
}

} // namespace

std::string RecordPath(const ProbeInfo& info)
{
    const std::size_t n = ::strnlen(info.path, sizeof info.path);
    // A path array without a terminating NUL gives an empty path and is not read past its end.
    return n == sizeof info.path ? std::string() : std::string(info.path, n);
}

bool OpenRecordFile(ProbeInfo& record, CProbeReader& reader)
{
    // On failure the message is already in the record, so a caller can simply return; on success
    // the record also has the file size.
    if (!reader.Open(RecordPath(record))) {
        SetMessage(record, "ファイルのオープンに失敗");
        return false;
    }
    record.fileSize = reader.Size();
    return true;
}

void DetectFileFormat(ProbeInfo& info)
{
    const std::string path = RecordPath(info);
    const std::string ext = ExtensionText(path);
    // Playlists are decided by name before the file is opened, so even one that cannot be opened
    // gets its code. fileSize is left untouched.
    if (const uint32_t list = PlayListCode(ext)) {
        info.format = list;
        return;
    }
    CProbeReader reader;
    if (!reader.Open(path)) {
        info.format = Code(ProbeFormat::OpenFailed);
        return;
    }
    info.fileSize = reader.Size();
    // A file under 40 bytes is Unknown without a look at its head or extension.
    if (reader.Size() < kMinimumSize) {
        info.format = Code(ProbeFormat::Unknown);
        return;
    }
    // Zero-filled, so for a file under 256 bytes the tests see zeros behind its last byte.
    Head head{};
    reader.Seek(0, 0);
    reader.Read(head.data(), head.size(), true);
    // An ID3v2 tag stands in front of the real signature, so the head is read again from behind
    // the tag.
    if (TextAt(head, 0, "ID3")) {
        // Only one tag is skipped; a short second read leaves the first read's
        // bytes behind what it read.
        reader.Rewind();
        SkipId3v2Tag(reader);
        reader.Read(head.data(), head.size(), true);
    }
    reader.Close();
    const uint32_t code = CodeFromHead(head, info);
    // Content outranks the name: JPEG data in a file called "a.mp3" is reported as Jpeg.
    info.format = code != 0 ? code : CodeFromExtension(ext);
}

uint32_t DetectAsfStreams(const ProbeInfo& info)
{
    static constexpr std::string_view kDataObject = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
    static constexpr std::string_view kHeaderObject = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
    static constexpr std::string_view kHeaderExtension = "5FBF03B5-A92E-11CF-8EE3-00C00C205365";
    static constexpr std::string_view kFileProperties = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
    static constexpr std::string_view kStreamProperties = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
    static constexpr std::string_view kAudioMedia = "F8699E40-5B4D-11CF-A8FD-00805F5C442B";
    static constexpr std::string_view kVideoMedia = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B";

    CProbeReader reader;
    if (!reader.Open(RecordPath(info)))
        return Code(ProbeFormat::OpenFailed);
    bool fileProperties = false, video = false, audio = false;
    // An object starts with a 16-byte GUID and an 8-byte little-endian size that counts those 24
    // bytes too. The walk stops early once the file properties, a video stream and an audio stream
    // have been seen.
    while (reader.Tell() < reader.Size() && !(fileProperties && video && audio)) {
        uint8_t object[24] = {};
        reader.Read(object, sizeof object, true);
        const std::string id = GuidToText(object);
        const uint64_t size = ReadU64LE(object, 16);
        // The stream descriptions lie in the header, ahead of the media data, so the walk can end
        // here.
        if (id == kDataObject)
            break;
        if (id == kHeaderObject) {
            // The header object is entered, not skipped: six bytes of its own, a four-byte object
            // count and two reserved bytes, precede its first child.
            reader.Seek(6, 1);
            continue;
        }
        if (id == kHeaderExtension) {
            // Entered in the same way; a 16-byte GUID, two reserved bytes and a four-byte size
            // precede the children.
            reader.Seek(22, 1);
            continue;
        }
        // A size below the object's own header would move the walk backwards.
        if (size < 24)
            break;
        const uint64_t body = size - 24;
        if (id == kFileProperties) {
            fileProperties = true;
        } else if (id == kStreamProperties) {
            // Only the stream type is needed; the rest of the object is skipped.
            uint8_t type[16] = {};
            // The skip by `body` below counts from the end of the 24-byte object header, so this
            // read must leave the reader where it is.
            reader.Read(type, sizeof type, false);
            const std::string kind = GuidToText(type);
            // The flags accumulate over the stream objects, so a later stream of another kind does
            // not clear them.
            audio = audio || kind == kAudioMedia;
            video = video || kind == kVideoMedia;
        }
        // Tested before the cast, so the offset given to Seek stays within the file. An object
        // that claims more ends the walk, and the answer rests on what was found so far.
        if (body > reader.Remaining())
            break;
        reader.Seek(static_cast<int64_t>(body), 1);
    }
    if (!fileProperties)
        return Code(ProbeFormat::Unknown);
    // Video outranks audio, so a film with a sound track is AsfVideo. A file whose streams are of
    // other kinds, such as script commands, sets neither flag and is Unknown.
    if (video)
        return Code(ProbeFormat::AsfVideo);
    return audio ? Code(ProbeFormat::AsfAudio) : Code(ProbeFormat::Unknown);
}
