/*
 * Recognises a DTS core frame header in one of four packings, decodes its fields and renders them
 * as one audio entry. Whatever the packing, the first bytes are rewritten as one plain big-endian
 * bit string, so the parser uses the same field offsets for all four. ProbeDts finds the first
 * sync pattern near the start of the file, sets byteCount and computeDuration, and has the frame
 * parser fill the DtsInfo that the writer renders. On failure the parser leaves its reason in
 * `error`, which ProbeDts passes on to the record.
 */
#include "probe/Dts.h"

#include "probe/BitReader.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Enough for either word size: CoreBits looks at 16 bytes of a 16-bit stream and at 18 bytes of a
// 14-bit one.
constexpr std::size_t kHeaderBytes = 20;

struct Arrangement {
    const char* order;
    double channels;
};
// Indexed by AMODE, so the bit stream fixes the row order. Row 16 states no channel count and
// gives 0; the parser refuses larger codes before it indexes.
constexpr Arrangement kArrangements[17] = {
    {"A", 1},
    {"A+B", 2},
    {"L+R", 2},
    {"(L+R)+(L-R)", 2},
    {"LT+RT", 2},
    {"C+L+R", 3},
    {"L+R+S", 3},
    {"C+L+R+S", 4},
    {"L+R+SL+SR", 4},
    {"C+L+R+SL+SR", 5},
    {"CL+CR+L+R+SL+SR", 6},
    {"C+L+R+LR+RR+OV", 6},
    {"CF+CR+LF+RF+LR+RR", 6},
    {"CL+C+CR+L+R+SL+SR", 7},
    {"CL+CR+L+R+SL1+SL2+SR1+SR2", 8},
    {"CL+C+CR+L+R+SL+S+SR", 8},
    {"User defined", 0},
};

// Core audio sampling frequencies in Hz by SFREQ; 0 is no rate.
constexpr int32_t kDtsSampleRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};

// Transmission bit rates in bit/s by RATE 0 to 28 (ETSI TS 102 114, Table
// 5-7); 29 to 31 are the open, variable and lossless rates.
constexpr int32_t kDtsBitRates[29] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                                   256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
                                   960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                                   1536000, 1920000, 2048000, 3072000, 3840000};

// A view shorter than the pattern does not match, so callers may pass whatever is left of a
// buffer.
bool Starts(ByteView bytes, std::initializer_list<uint8_t> pattern)
{
    std::size_t i = 0;
    for (uint8_t b : pattern) {
        if (i >= bytes.size() || bytes[i] != b)
            return false;
        ++i;
    }
    return true;
}

// Bytes past the end read as 0, so a short header decodes without a bounds check at each use.
uint8_t At(ByteView bytes, std::size_t i) { return i < bytes.size() ? bytes[i] : 0; }

// The core header as one bit string in stream order: 16-bit words as they
// stand, byte-swapped, or the low 14 bits of each word packed together.
std::vector<uint8_t> CoreBits(ByteView bytes, const std::string& endian)
{
    std::vector<uint8_t> out;
    if (endian == "16BitBE" || endian == "16BitLE") {
        const bool swap = endian == "16BitLE";
        // Sixteen bytes give 128 bits; the last field the parser reads ends at bit 113.
        for (std::size_t i = 0; i < 16; i += 2) {
            out.push_back(At(bytes, swap ? i + 1 : i));
            out.push_back(At(bytes, swap ? i : i + 1));
        }
        return out;
    }
    const bool little = endian == "14BitLE";
    uint32_t accumulator = 0;
    int held = 0;
    // Nine 14-bit words give 126 bits, that is 15 whole bytes and 6 bits over. The first two
    // words, 1FFF and E800, pack to the 28 bits 7FFE800, the start of the 16-bit sync 7FFE8001.
    for (std::size_t i = 0; i < 18; i += 2) {
        const uint32_t word = little ? At(bytes, i) | (At(bytes, i + 1) << 8) : (At(bytes, i) << 8) | At(bytes, i + 1);
        accumulator = (accumulator << 14) | (word & 0x3FFF);
        held += 14;
        // At most 6 bits wait from the word before, so no more than 20 are held and the 32-bit
        // accumulator cannot overflow. The mask drops the bits already written.
        while (held >= 8) {
            out.push_back(static_cast<uint8_t>(accumulator >> (held - 8)));
            held -= 8;
            accumulator &= (1u << held) - 1;
        }
    }
    // The bits left over move to the top of a last byte with zeros below them, which keeps their
    // offsets right.
    if (held > 0)
        out.push_back(static_cast<uint8_t>(accumulator << (8 - held)));
    return out;
}

} // namespace

std::string DtsPacking(ByteView bytes)
{
    // The two 14-bit tests reach beyond the sync word: once unpacked, the extra bytes require the
    // six bits after it to be ones.
    if (Starts(bytes, {0xFF, 0x1F, 0x00, 0xE8}) && (At(bytes, 4) & 0xF0) == 0xF0 && At(bytes, 5) == 0x07)
        return "14BitLE";
    if (Starts(bytes, {0x1F, 0xFF, 0xE8, 0x00, 0x07}) && (At(bytes, 5) & 0xF0) == 0xF0)
        return "14BitBE";
    if (Starts(bytes, {0xFE, 0x7F, 0x01, 0x80}))
        return "16BitLE";
    if (Starts(bytes, {0x7F, 0xFE, 0x80, 0x01}))
        return "16BitBE";
    return {};
}

int64_t FindDtsSync(ByteView buffer, int64_t start)
{
    const auto length = static_cast<int64_t>(buffer.size());
    int64_t i = std::max<int64_t>(start, 0);
    // The limit is signed, so a buffer under 20 bytes gives a negative one and no pass, where an
    // unsigned difference would wrap.
    for (; i <= length - static_cast<int64_t>(kHeaderBytes); ++i)
        if (!DtsPacking(buffer.subspan(static_cast<std::size_t>(i))).empty())
            break;
    // A match that leaves exactly 20 bytes counts as none. With 2048 bytes the last index that can
    // be returned is 2027.
    return i < length - static_cast<int64_t>(kHeaderBytes) ? i : -1;
}

// Fields are stored as they are decoded, so a false return leaves those set before the failing
// check.
bool ParseDtsHeaderBytes(DtsInfo& info, ByteView header)
{
    info.endian = DtsPacking(header);
    if (info.endian.empty()) {
        info.error = "[DTS] 不明なエンディアン形式又はDTSではありません";
        return false;
    }
    const std::vector<uint8_t> core = CoreBits(header, info.endian);
    const ByteView bits(core);

    // Offsets count from the first bit of the sync word. Six bits can hold 0 to 63, more than the
    // table's 17 rows, hence the range check.
    const uint32_t amode = CBitReader::Bits(bits, 60, 6);
    if (amode > 16) {
        info.error = "[DTS] 不明なChannel arrangement(" + FormatInt(amode) + ")";
        return false;
    }
    info.channelOrder = kArrangements[amode].order;
    info.channels = kArrangements[amode].channels;
    // Four bits cannot exceed the sixteen entries, so only the zero entries need refusing.
    const uint32_t sfreq = CBitReader::Bits(bits, 66, 4);
    info.sampleRate = kDtsSampleRates[sfreq];
    if (info.sampleRate == 0) {
        info.error = "[DTS] 不明なCore Audio Sampling Frequency(" + FormatInt(sfreq) + ")";
        return false;
    }
    const uint32_t rate = CBitReader::Bits(bits, 70, 5);
    if (rate < 29) {
        info.bitRate = kDtsBitRates[rate];
    } else {
        // Codes 29 to 31 have no number: bitRate 0 suppresses the duration, and the text selects
        // the other template in WriteDtsEntry.
        info.bitRate = 0;
        info.bitRateText = rate == 29 ? "Open" : rate == 30 ? "VBR" : "LossLess";
    }

    const uint32_t extensionId = CBitReader::Bits(bits, 80, 3);
    const bool extension = CBitReader::Bits(bits, 83, 1) != 0;
    // Both flags come from the extension id alone; the presence bit is applied further down, where
    // the label and the rate change.
    info.xch = extensionId == 0 || extensionId == 3;
    info.x96 = extensionId == 2 || extensionId == 3;
    const uint32_t lff = CBitReader::Bits(bits, 85, 2);
    // AMODE 9 with an LFE channel becomes "C+L+R+SL+SR+LFE" with 5.1 channels.
    if (lff == 1 || lff == 2) {
        info.channelOrder += "+LFE";
        info.channels += 0.1;
    }
    // When this flag is set, a 16-bit check word stands ahead of the resolution field and moves it
    // from bit 95 to bit 111.
    const bool crc = CBitReader::Bits(bits, 38, 1) != 0;
    const uint32_t pcmr = CBitReader::Bits(bits, crc ? 111 : 95, 3);
    // Codes 4 and 7 are refused; the odd codes accepted here also mark the stream as ES.
    switch (pcmr) {
    case 0: info.bitDepth = 16; break;
    case 1: info.bitDepth = 16; info.es = true; break;
    case 2: info.bitDepth = 20; break;
    case 3: info.bitDepth = 20; info.es = true; break;
    case 5: info.bitDepth = 24; info.es = true; break;
    case 6: info.bitDepth = 24; break;
    default:
        info.error = "[DTS] 不明なSource PCM Resolution(" + FormatInt(pcmr) + ")";
        return false;
    }
    if (extension && info.xch)
        info.channelOrder += ":XCh";
    if (extension && info.x96)
        info.sampleRate *= 2;

    // The rate test keeps the division valid for the rates without a number. For example, 9431250
    // bytes at 768000 bit/s give 75450000 / 754500 = 100 seconds.
    if (info.computeDuration && info.bitRate != 0) {
        // The two common rates carry slightly less audio than their names.
        const double effective = info.bitRate == 768000 ? 754500.0 : info.bitRate == 1536000 ? 1509750.0 : info.bitRate;
        info.duration = static_cast<double>(info.byteCount) * 8.0 / effective;
    }
    return true;
}

bool ParseDtsFrameHeader(DtsInfo& info, CProbeReader& reader)
{
    const uint64_t start = reader.Tell();
    std::array<uint8_t, kHeaderBytes> header{};
    // A file that ends early gives a shorter view: either the sync test fails or the absent bytes
    // count as 0.
    const std::size_t n = reader.Read(header.data(), header.size(), true);
    if (!ParseDtsHeaderBytes(info, ByteView(header.data(), n)))
        return false;
    reader.Seek(static_cast<int64_t>(start), 0);
    return true;
}

std::string WriteDtsEntry(const DtsInfo& info, std::size_t maxLen)
{
    // A rate without a number has its own template, and its text fills both bit rate fields in
    // place of a 0.
    const bool numeric = info.bitRateText.empty();
    return RenderTemplate("DTS", numeric ? "AUDIO1" : "AUDIO2",
                          {{"version", info.es ? "DTS-ES" : "DTS"},
                           {"endian", info.endian},
                           {"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(info.sampleRate)},
                           {"bitdepth", FormatInt(info.bitDepth)},
                           {"channel", FormatFixed(info.channels, 1)},
                           {"channelorder", info.channelOrder},
                           {"bitrate", numeric ? FormatFixed(info.bitRate) : info.bitRateText},
                           {"bitratek", numeric ? FormatFixed(info.bitRate * 0.001) : info.bitRateText}},
                          maxLen);
}

void ProbeDts(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    uint8_t head[2048] = {};
    const std::size_t n = reader.Read(head, sizeof head, false);
    // Other bytes may precede the first frame, as long as its sync lies within this first read.
    const int64_t found = FindDtsSync(ByteView(head, n), 0);
    if (found < 0) {
        SetMessage(record, "[DTS] SYNCが見つかりません");
        return;
    }
    DtsInfo info;
    info.computeDuration = true;
    // Bytes ahead of the sync are left out, so that they do not lengthen the duration.
    info.byteCount = reader.Size() - static_cast<uint64_t>(found);
    reader.Seek(found, 0);
    if (!ParseDtsFrameHeader(info, reader)) {
        SetMessage(record, info.error);
        return;
    }
    AppendEntry(record, ProbeList::Audio, WriteDtsEntry(info));
    // Without a numeric rate `duration` still holds its initial 0.0, so -1.0 is passed to mark the
    // length as unknown.
    SetDuration(record, info.bitRate != 0 ? info.duration : -1.0);
}
