#include "probe/Pictures.h"

#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kJpegHead = 5120;

std::vector<uint8_t> ReadHead(CProbeReader& reader, std::size_t count)
{
    std::vector<uint8_t> bytes(count);
    bytes.resize(reader.Read(bytes.data(), count, true));
    return bytes;
}

bool IsStartOfFrame(uint8_t marker)
{
    return (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF);
}

struct FrameSize {
    int width = 0;
    int height = 0;
};

// The first frame marker anywhere in the bytes with a size that is not 0.
std::optional<FrameSize> SearchFrameMarker(ByteView head)
{
    for (std::size_t at = 0; at + 9 <= head.size(); ++at)
        if (head[at] == 0xFF && IsStartOfFrame(head[at + 1])) {
            const FrameSize size{ReadU16BE(head, at + 7), ReadU16BE(head, at + 5)};
            if (size.width != 0 || size.height != 0)
                return size;
        }
    return std::nullopt;
}

enum class WalkEnd { Found, LeftHead, Broken };

// Walks the segments by their lengths from offset 2, so that a thumbnail
// inside an application segment is never taken for the picture's frame.
WalkEnd WalkSegments(ByteView head, FrameSize& size)
{
    std::size_t at = 2;
    while (true) {
        if (at + 2 > head.size())
            return WalkEnd::LeftHead;
        if (head[at] != 0xFF)
            return WalkEnd::Broken;
        const uint8_t marker = head[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length follows
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)  // no frame before the scan
            return WalkEnd::Broken;
        if (at + 4 > head.size())
            return WalkEnd::LeftHead;
        const uint16_t length = ReadU16BE(head, at + 2);
        if (length < 2)
            return WalkEnd::Broken;
        if (IsStartOfFrame(marker)) {
            if (at + 9 > head.size())
                return WalkEnd::LeftHead;
            size = {ReadU16BE(head, at + 7), ReadU16BE(head, at + 5)};
            if (size.width != 0 || size.height != 0)
                return WalkEnd::Found;
        }
        at += 2u + length;
    }
}

// Reads 16 or 32 bits at an offset of the TIFF block in its byte order.
struct TiffView {
    ByteView bytes;
    bool bigEndian = false;

    bool Has(std::size_t at, std::size_t n) const { return at <= bytes.size() && bytes.size() - at >= n; }
    uint16_t U16(std::size_t at) const { return bigEndian ? ReadU16BE(bytes, at) : ReadU16LE(bytes, at); }
    uint32_t U32(std::size_t at) const { return bigEndian ? ReadU32BE(bytes, at) : ReadU32LE(bytes, at); }

    // The offset of the tag's 12-byte entry in the directory at `ifd`.
    std::optional<std::size_t> FindTag(uint32_t ifd, uint16_t tag) const
    {
        if (!Has(ifd, 2))
            return std::nullopt;
        const uint16_t count = U16(ifd);
        for (uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = ifd + 2u + 12u * i;
            if (!Has(entry, 12))
                return std::nullopt;
            if (U16(entry) == tag)
                return entry;
        }
        return std::nullopt;
    }

    // A SHORT or LONG value of one element.
    std::optional<uint32_t> Dimension(std::optional<std::size_t> entry) const
    {
        if (!entry)
            return std::nullopt;
        const uint16_t type = U16(*entry + 2);
        if (type == 3)
            return U16(*entry + 8);
        if (type == 4)
            return U32(*entry + 8);
        return std::nullopt;
    }
};

} // namespace

std::string DescribeBmp(ByteView header)
{
    const uint32_t infoSize = ReadU32LE(header, 14);
    // These header versions share the fields read here; today's writers use
    // the longer ones for alpha and colour spaces, so they are pictures too.
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return {};
    const int32_t width = static_cast<int32_t>(ReadU32LE(header, 18));
    const int64_t height = static_cast<int32_t>(ReadU32LE(header, 22));
    const int bits = ReadU16LE(header, 28) == 0 ? 32 : ReadU16LE(header, 28);
    const char* compression = ReadU32LE(header, 30) == 0 ? "RAW" : "RLE";
    // A top-down picture stores its height negated.
    return "Windows " + FormatInt(bits) + "Bit " + FormatInt(width) + "x" + FormatInt(std::llabs(height)) + " " + compression;
}

std::string DescribeJfif(ByteView head)
{
    const char* unit = head.size() > 13 && head[13] == 1 ? "inch" : head.size() > 13 && head[13] == 2 ? "cm" : "normal";
    FrameSize size;
    const WalkEnd end = WalkSegments(head, size);
    if (end == WalkEnd::LeftHead)
        return "[JPEG] マーカが見つかりません";
    if (end == WalkEnd::Broken) {
        const std::optional<FrameSize> found = SearchFrameMarker(head);
        if (!found)
            return "[JPEG] マーカが見つかりません";
        size = *found;
    }
    return "JFIF 24Bit " + FormatInt(size.width) + "x" + FormatInt(size.height) + " " + unit;
}

// The size is read from the Exif directory in the file's byte order: a search
// for the tags' bytes finds nothing in little-endian files, which many cameras
// write, and may hit other data.
std::string DescribeExif(ByteView head)
{
    // APP1 at 2: marker, length, "Exif" and two zero bytes, then the TIFF block.
    constexpr std::size_t kTiffStart = 12;
    std::optional<uint32_t> width;
    std::optional<uint32_t> height;
    if (head.size() > kTiffStart) {
        TiffView tiff{head.subspan(kTiffStart)};
        const bool valid = MatchExact(tiff.bytes, 0, "MM") || MatchExact(tiff.bytes, 0, "II");
        tiff.bigEndian = MatchExact(tiff.bytes, 0, "MM");
        if (valid) {
            const std::optional<uint32_t> exifIfd = tiff.Dimension(tiff.FindTag(tiff.U32(4), 0x8769));
            if (exifIfd) {
                width = tiff.Dimension(tiff.FindTag(*exifIfd, 0xA002));
                height = tiff.Dimension(tiff.FindTag(*exifIfd, 0xA003));
            }
        }
    }
    if (!width)
        return "[Exif] PixelXDimensionが見つかりません";
    if (!height)
        return "[Exif] PixelYDimensionが見つかりません";
    return "Exif 24Bit " + FormatInt(*width) + "x" + FormatInt(*height);
}

void ProbeBmp(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    const std::vector<uint8_t> head = ReadHead(reader, 100);
    reader.Close();
    const std::string line = DescribeBmp(head);
    if (line.empty())
        SetMessage(record, "[BMP] 不明なフォーマット");
    else
        AppendEntry(record, ProbeList::Video, line);
}

void ProbeGif(ProbeInfo& record)
{
    CProbeReader reader;
    if (!reader.Open(RecordPath(record))) {
        SetMessage(record, "ファイルのオープンに失敗");
        return;
    }
    const std::vector<uint8_t> head = ReadHead(reader, 100);
    reader.Close();
    const ByteView view(head);
    // "%c" of a NUL byte ends the text there, as the version field is printed.
    std::string version;
    for (std::size_t i = 3; i < 6 && i < view.size() && view[i] != 0; ++i)
        version += static_cast<char>(view[i]);
    std::string line = "GIF" + version;
    if (version.size() == 3)
        line += " " + FormatInt(ReadU16LE(view, 6)) + "x" + FormatInt(ReadU16LE(view, 8));
    AppendEntry(record, ProbeList::Video, line);
}

void ProbeJpeg(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    uint8_t first[16] = {};
    reader.Read(first, sizeof first, false);
    const ByteView view(first, sizeof first);
    if (MatchNoCase(view, 6, "JFIF"))
        AppendEntry(record, ProbeList::Video, DescribeJfif(ReadHead(reader, kJpegHead)));
    else if (MatchNoCase(view, 6, "Exif"))
        AppendEntry(record, ProbeList::Video, DescribeExif(ReadHead(reader, kJpegHead)));
    else
        SetMessage(record, "[JPEG] JFIFかExif以外のJPEGです");
}
