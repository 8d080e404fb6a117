/*
 * Finds and decodes the start of an AC-3 frame and renders it as an entry text. ProbeAc3 searches
 * the head of a file for the sync word, puts the reader on it and lets ParseAc3SyncInfo hand up to
 * 16 bytes to ParseAc3SyncBytes. ParseAc3SpecificBox fills the same record from an MP4 box whose
 * fields lie in another order. Both decoders check their codes against the shared rate tables and
 * leave the channel texts to DescribeAc3Layout.
 */
#include "probe/Ac3.h"

#include "probe/BitReader.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"

#include <algorithm>

namespace {

// Nominal bit rates in kbit/s by frmsizecod / 2 (ATSC A/52 Table 5.18).
constexpr int kAc3BitRates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr int32_t kAc3SampleRates[3] = {48000, 44100, 32000};
constexpr const char* kServiceTypes[7] = {"CM", "ME", "VI", "HI", "D", "C", "E"};

struct Mode {
    const char* config;
    double channels;
    const char* order;
};
constexpr Mode kModes[8] = {{"1+1", 2, "Ch1+Ch2"}, {"1/0", 1, "C"},       {"2/0", 2, "L+R"},       {"3/0", 3, "L+C+R"},
                            {"2/1", 3, "L+R+S"},   {"3/1", 4, "L+C+R+S"}, {"2/2", 4, "L+R+SL+SR"}, {"3/2", 5, "L+C+R+SL+SR"}};

// E-AC-3 shares the sync word; its bsid of 11 to 16 has another frame layout,
// which read as AC-3 gives a wrong rate and channel layout, so it is refused.
constexpr uint32_t kMaxAc3Bsid = 10;

// Service type, channel configuration, channels and order from the bit-stream
// mode, the audio coding mode and the LFE flag.
void DescribeAc3Layout(Ac3Info& info, uint32_t bsmod, uint32_t acmod, bool lfe)
{
    // Mode 7 has two meanings, voice-over for a single channel and karaoke for the rest.
    info.serviceType = bsmod < 7 ? kServiceTypes[bsmod] : acmod == 1 ? "VO" : "Karaoke";
    info.channelConfig = kModes[acmod & 7].config;
    info.channels = kModes[acmod & 7].channels;
    info.channelOrder = kModes[acmod & 7].order;
    if (lfe) {
        // So 3/2 with LFE gives 5.1 channels and L+C+R+SL+SR+LFE.
        info.channels += 0.1;
        info.channelOrder += "+LFE";
    }
}

} // namespace

int64_t FindAc3Sync(ByteView buffer, int64_t start)
{
    // Signed, so that a buffer under five bytes gives a negative limit and no iteration instead of
    // a huge unsigned one.
    const auto length = static_cast<int64_t>(buffer.size());
    int64_t i = std::max<int64_t>(start, 0);
    for (; i <= length - 5; ++i)
        if (buffer[static_cast<std::size_t>(i)] == 0x0B && buffer[static_cast<std::size_t>(i) + 1] == 0x77)
            break;
    // In a buffer of 10 bytes a sync word at index 4 has six bytes and counts; at index 5 it ends
    // the loop but gives -1.
    return i < length - 5 ? i : -1;
}

bool ParseAc3SyncBytes(Ac3Info& info, ByteView frame)
{
    const auto byte = [&](std::size_t i) -> uint32_t { return i < frame.size() ? frame[i] : 0; };
    // The bit-stream information starts after two sync bytes, two checksum bytes and the rate
    // byte. A shorter frame gives an empty view, whose bits read as 0.
    const ByteView bsi = frame.size() > 5 ? frame.subspan(5) : ByteView();
    const uint32_t bsid = CBitReader::Bits(bsi, 0, 5);
    if (bsid > kMaxAc3Bsid) {
        info.error = "[AC3] 不明なbsid(" + FormatInt(bsid) + ")";
        return false;
    }
    const uint32_t fscod = byte(4) >> 6;
    if (fscod == 3) {
        info.error = "[AC3] 不明なfscod(" + FormatInt(fscod) + ")";
        return false;
    }
    info.sampleRate = kAc3SampleRates[fscod];
    // Two neighbouring size codes share one bit rate. A fifth byte of 1C in hex means 48000 Hz and
    // code 28, so index 14 and 384 kbit/s.
    const uint32_t rateIndex = (byte(4) & 0x3F) / 2;
    if (rateIndex > 18) {
        info.error = "[AC3] 不明なbitrate(" + FormatInt(rateIndex) + ")";
        return false;
    }
    info.bitRate = kAc3BitRates[rateIndex] * 1000;

    const uint32_t bsmod = CBitReader::Bits(bsi, 5, 3);
    const uint32_t acmod = CBitReader::Bits(bsi, 8, 3);
    // Bits 0 to 10 held bsid, bsmod and acmod. The optional fields after them shift the LFE flag:
    // it is at bit 15 for acmod 7, at 13 for acmod 2 and at 11 for acmod 1.
    std::size_t at = 11;
    if ((acmod & 1) && acmod != 1)
        at += 2;  // cmixlev
    if (acmod & 4)
        at += 2;  // surmixlev
    uint32_t dsurmod = 0;
    if (acmod == 2) {
        dsurmod = CBitReader::Bits(bsi, at, 2);
        at += 2;
    }
    DescribeAc3Layout(info, bsmod, acmod, CBitReader::Bits(bsi, at, 1) != 0);
    // Must follow DescribeAc3Layout, which assigns the order text anew.
    if (acmod == 2 && dsurmod == 2)
        info.channelOrder += ":Dolby Surround";

    if (info.computeDuration)
        info.duration = static_cast<double>(info.byteCount) * 8.0 / info.bitRate;
    return true;
}

bool ParseAc3SpecificBox(Ac3Info& info, ByteView payload)
{
    if (payload.size() < 3)
        return false;
    const uint32_t fscod = CBitReader::Bits(payload, 0, 2);
    const uint32_t bsid = CBitReader::Bits(payload, 2, 5);
    const uint32_t rateCode = CBitReader::Bits(payload, 14, 5);
    // The checks come before the first write. Here the rate code is the table index itself and is
    // not halved.
    if (fscod == 3 || bsid > kMaxAc3Bsid || rateCode > 18)
        return false;
    info.sampleRate = kAc3SampleRates[fscod];
    info.bitRate = kAc3BitRates[rateCode] * 1000;
    DescribeAc3Layout(info, CBitReader::Bits(payload, 7, 3), CBitReader::Bits(payload, 10, 3),
                      CBitReader::Bits(payload, 13, 1) != 0);
    return true;
}

bool ParseAc3SyncInfo(Ac3Info& info, CProbeReader& reader)
{
    uint8_t frame[16] = {};
    const std::size_t n = reader.Read(frame, sizeof frame, false);
    return ParseAc3SyncBytes(info, ByteView(frame, n));
}

std::string WriteAc3Entry(const Ac3Info& info, std::size_t maxLen)
{
    return RenderTemplate("AC3", "AUDIO",
                          {{"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(info.sampleRate)},
                           {"channel", FormatFixed(info.channels, 1)},
                           {"channelconfig", info.channelConfig},
                           {"channelorder", info.channelOrder},
                           {"servicetype", info.serviceType},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

void ProbeAc3(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    uint8_t head[2048] = {};
    const std::size_t n = reader.Read(head, sizeof head, false);
    // One candidate within the first 2048 bytes is tried; if it does not decode, the probe reports
    // that error and searches no further.
    const int64_t found = FindAc3Sync(ByteView(head, n), 0);
    if (found < 0) {
        SetMessage(record, "[AC3] SyncInfoが見つかりません");
        return;
    }
    Ac3Info info;
    info.computeDuration = true;
    info.byteCount = reader.Size() - static_cast<uint64_t>(found);
    reader.Seek(found, 0);
    if (!ParseAc3SyncInfo(info, reader)) {
        SetMessage(record, info.error);
        return;
    }
    AppendEntry(record, ProbeList::Audio, WriteAc3Entry(info));
    SetDuration(record, info.duration);
}
