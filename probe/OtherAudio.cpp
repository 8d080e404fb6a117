/*
 * Opens each file, decodes the fixed fields at its head and turns them into one audio entry, with
 * a running time where the header allows one. Three formats share a pattern: a Probe function sets
 * up an info struct, a Parse function fills it from the reader, and a Write function renders the
 * line. The other two hand header parsing to the MIDI and MPEG audio code. Inputs such as
 * byteCount and computeDuration must be set before parsing, because lengths and bit rates are
 * worked out there.
 */
#include "probe/OtherAudio.h"

#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/Midi.h"
#include "probe/MpegAudio.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "probe/TagScan.h"
#include "probe/ValueDecoding.h"

#include <cstdio>

namespace {

// A size field with all bits set stands for a length the writer did not know.
constexpr uint64_t kUnknownAuSize = 0xFFFFFFFFu;

// Maps the encoding number to the stored bits of one sample, which ParseAuHeader needs to turn
// bytes into seconds. Packed encodings give 3, 4 or 5 bits; unlisted ones count as 8, so a length
// still results.
int AuBitsPerSample(int encoding)
{
    switch (encoding) {
    case 1: case 2: case 11: case 27: return 8;
    case 3: case 12: case 18: case 19: case 20: return 16;
    case 4: case 13: return 24;
    case 5: case 6: case 14: return 32;
    case 7: return 64;
    case 23: return 4;
    case 25: return 3;
    case 26: return 5;
    default: return 8;
    }
}

} // namespace

// Expects byteCount to run from the header to the end of the file. A short read leaves zeros in
// the buffer, and a frame count of zero then keeps the duration at -1.
bool ParseMusePackHeader(MusePackInfo& info, CProbeReader& reader)
{
    uint8_t bytes[30] = {};
    reader.Read(bytes, sizeof bytes, true);
    const ByteView header(bytes, sizeof bytes);
    // The header's own 30 bytes are no audio and would raise the bit rate; a smaller count becomes
    // 0 instead of wrapping.
    info.byteCount = info.byteCount > 30 ? info.byteCount - 30 : 0;
    info.versionMajor = bytes[3] & 0x0F;
    info.versionMinor = bytes[3] >> 4;
    info.channels = 2;
    const uint32_t flags = ReadU32LE(header, 8);
    const bool intensity = (flags & 0x80000000u) != 0;
    const bool midSide = (flags & 0x40000000u) != 0;
    info.stereoText = intensity && midSide ? "/I+MS" : midSide ? "/MS" : intensity ? "/I" : "";
    static constexpr int32_t kRates[4] = {44100, 48000, 37800, 32000};
    // Two bits pick the rate, so the index cannot leave the table: a value of 2 gives 37800.
    info.sampleRate = kRates[(flags >> 16) & 3];
    const int64_t frames = ReadU32LE(header, 4);
    const int64_t lastFrame = (ReadU32LE(header, 20) >> 20) & 0x7FF;
    // Without frames the sample total would go negative: no length then.
    if (info.computeDuration && frames > 0) {
        // Every frame but the last holds 1152 samples. With 1000 frames and 576 in the last, 999 *
        // 1152 + 576 = 1151424 per channel, or about 26.1 s at 44100 Hz. The 64-bit frame count
        // keeps the product from overflowing.
        const int64_t samples = (frames * 1152 - 1152 + lastFrame) * info.channels;
        info.duration = static_cast<double>(samples) / info.channels / info.sampleRate;
        // A single frame with a last-frame count of 0 gives a duration of 0, which must not become
        // a divisor.
        info.bitRate = info.duration > 0.0 ? static_cast<double>(info.byteCount) * 8.0 / info.duration : 0.0;
    }
    return true;
}

// Returns false with the message in info.error for a wrong signature or an unknown rate code.
// Without a "COMM" chunk it still succeeds, with rate and channels at 0 and duration at -1.
bool ParseTwinVqHeader(TwinVqInfo& info, CProbeReader& reader)
{
    uint8_t head[16] = {};
    reader.Read(head, sizeof head, true);
    const ByteView view(head, sizeof head);
    if (!MatchExact(view, 0, "TWIN")) {
        info.error = "[VQ] TwinVQファイルではありません";
        return false;
    }
    info.versionText = CleanOutsideText(std::string_view(reinterpret_cast<const char*>(head) + 4, 8));
    info.codecName = LookupCodecName("VQ", info.versionText);
    const uint64_t end = info.byteCount < reader.Size() ? info.byteCount : reader.Size();
    uint64_t pos = 16;
    // Testing pos < end first keeps the unsigned subtraction from wrapping.
    while (pos < end && end - pos >= 8) {
        reader.Seek(static_cast<int64_t>(pos), 0);
        uint8_t chunk[8] = {};
        reader.Read(chunk, sizeof chunk, true);
        const ByteView id(chunk, sizeof chunk);
        const uint64_t size = ReadU32BE(id, 4);
        if (MatchExact(id, 0, "DATA"))
            break;
        if (MatchExact(id, 0, "COMM")) {
            // Only the chunk's own bytes count; a short chunk reads zeros.
            uint8_t body[16] = {};
            reader.Read(body, size < sizeof body ? static_cast<std::size_t>(size) : sizeof body, true);
            const ByteView comm(body, sizeof body);
            // The channel field counts from 0, so a stored 1 means two channels.
            info.channels = static_cast<int32_t>(ReadU32BE(comm, 0) + 1);
            info.bitRate = static_cast<int32_t>(ReadU32BE(comm, 4) * 1000u);
            const uint32_t code = ReadU32BE(comm, 8);
            info.fourth = ReadU32BE(comm, 12);
            switch (code) {
            case 11: info.sampleRate = 11025; break;
            case 16: info.sampleRate = 16000; break;
            case 22: info.sampleRate = 22050; break;
            case 44: info.sampleRate = 44100; break;
            default:
                info.error = "[VQ] 不明なサンプリングレート(" + std::to_string(static_cast<int32_t>(code)) + ")";
                return false;
            }
            // The whole file size stands in for the audio size: 1,200,000 bytes at a stored 96,
            // thus 96000 bit/s, give 100 s.
            info.duration = info.bitRate > 0 ? static_cast<double>(info.byteCount) * 8.0 / info.bitRate : -1.0;
        }
        // The step relies on the chunk's stated size, not on how much was read; the absolute seek
        // at the loop's top makes the reader's position irrelevant. Being 64-bit, the sum does not
        // wrap at 4 GB.
        pos += 8 + size;
    }
    return true;
}

bool ParseAuHeader(AuInfo& info, CProbeReader& reader)
{
    uint8_t bytes[32] = {};
    reader.Read(bytes, sizeof bytes, true);
    const ByteView header(bytes, sizeof bytes);
    const uint64_t dataOffset = ReadU32BE(header, 4);
    info.dataSize = ReadU32BE(header, 8);
    // The low byte of the big-endian field at offset 12; the channel count is likewise the low
    // byte of the field at 20.
    const int encoding = bytes[15];
    // The whole 32-bit field: 96 kHz does not fit 16 bits.
    info.sampleRate = static_cast<int32_t>(ReadU32BE(header, 16) & 0x7FFFFFFFu);
    info.channels = bytes[23];
    char key[8];
    std::snprintf(key, sizeof key, "%02X", encoding);
    info.codecName = LookupCodecName("AU", key);
    info.bitsPerSample = AuBitsPerSample(encoding);
    // Streaming writers leave the size unknown; the data then runs to the end.
    const uint64_t fileSize = reader.Size();
    // The offset is compared before it is subtracted, so the difference cannot wrap. In a
    // 1000-byte file with offset 24, a stated size of 2000 is cut to 976.
    if (info.dataSize == kUnknownAuSize || dataOffset > fileSize || info.dataSize > fileSize - dataOffset)
        info.dataSize = fileSize > dataOffset ? fileSize - dataOffset : 0;
    // Converting to double first avoids integer overflow and keeps fractions for packed samples.
    // 44100 Hz, 2 channels and 16 bits give 176400 bytes per second.
    const double bytesPerSecond = static_cast<double>(info.sampleRate) * info.channels * info.bitsPerSample / 8.0;
    if (bytesPerSecond <= 0.0) {
        info.duration = -1.0;
        info.bitRate = 0.0;
        return true;
    }
    info.duration = static_cast<double>(info.dataSize) / bytesPerSecond;
    // Empty data would make the next division 0 / 0; one second yields a bit rate of 0 instead.
    if (info.duration == 0.0)
        info.duration = 1.0;
    info.bitRate = static_cast<double>(info.dataSize) * 8.0 / info.duration;
    return true;
}

std::string WriteMusePackEntry(const MusePackInfo& info, std::size_t maxLen)
{
    return RenderTemplate("MUSEPACK", "AUDIO",
                          {{"version", FormatInt(info.versionMajor) + "." + FormatInt(info.versionMinor)},
                           {"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(info.sampleRate)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)},
                           {"channel", "Stereo" + info.stereoText}},
                          maxLen);
}

std::string WriteTwinVqEntry(const TwinVqInfo& info, std::size_t maxLen)
{
    return RenderTemplate("VQ", "AUDIO",
                          {{"codec", info.codecName},
                           {"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(info.sampleRate)},
                           {"channel", FormatInt(info.channels)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

std::string WriteAuEntry(const AuInfo& info, std::size_t maxLen)
{
    return RenderAudioEntry("AU", info.codecName, info.sampleRate, info.bitsPerSample, info.channels,
                            info.bitRate, maxLen);
}

void ProbeMusePack(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    // Detection looks behind leading ID3v2 tags, so the header is read there.
    for (int i = 0; i < 16; ++i) {
        uint8_t id[3] = {};
        // Peeks without advancing, so that the reader still stands on the header when no tag is
        // found.
        reader.Read(id, sizeof id, false);
        if (!MatchExact(ByteView(id, sizeof id), 0, "ID3"))
            break;
        SkipId3v2Tag(reader);
    }
    MusePackInfo info;
    const uint64_t start = reader.Tell();
    info.byteCount = reader.Size() > start ? reader.Size() - start : 0;
    info.computeDuration = true;
    ParseMusePackHeader(info, reader);
    SetDuration(record, info.duration);
    AppendEntry(record, ProbeList::Audio, WriteMusePackEntry(info));
}

void ProbeTwinVq(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    uint8_t head[4] = {};
    // The signature is read without advancing because ParseTwinVqHeader reads it again from offset
    // 0.
    reader.Read(head, sizeof head, false);
    if (!MatchExact(ByteView(head, sizeof head), 0, "TWIN")) {
        SetMessage(record, "[VQ] TwinVQファイルではありません");
        return;
    }
    TwinVqInfo info;
    info.byteCount = reader.Size();
    if (!ParseTwinVqHeader(info, reader)) {
        SetMessage(record, info.error);
        return;
    }
    SetDuration(record, info.duration);
    AppendEntry(record, ProbeList::Audio, WriteTwinVqEntry(info));
}

void ProbeAu(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    AuInfo info;
    ParseAuHeader(info, reader);
    SetDuration(record, info.duration);
    AppendEntry(record, ProbeList::Audio, WriteAuEntry(info));
}

void ProbeMidi(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    AppendEntry(record, ProbeList::Audio, ParseMidiHeader(reader));
    // The header tells no running time.
    SetDuration(record, -1.0);
}

void ProbeShockwaveAudio(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    SetContainer(record, "Shockwave Audio");
    uint8_t length[4] = {};
    reader.Read(length, sizeof length, true);
    // The first four bytes give the length of a block to pass over: a stored 256 puts the audio at
    // 260. The sum is 64-bit, so a huge length does not wrap.
    const uint64_t audioStart = 4u + static_cast<uint64_t>(ReadU32BE(ByteView(length, sizeof length), 0));
    reader.Seek(static_cast<int64_t>(audioStart), 0);
    MpegAudioInfo info;
    info.tags.scanEnd = true;
    ScanTags(reader, info.tags);
    // An ID3v2 tag found by the scan moves the start of the frames behind it.
    const uint64_t framesStart = info.tags.hasId3v2 ? info.tags.id3v2Pos + info.tags.id3v2Size : audioStart;
    reader.Seek(static_cast<int64_t>(framesStart), 0);
    uint8_t head[2048] = {};
    // The sync must lie within these 2048 bytes. The view ends at the bytes really read, so the
    // zero filling of a short file is not searched.
    const std::size_t n = reader.Read(head, sizeof head, false);
    const int64_t found = FindMpegAudioSync(ByteView(head, n), 0);
    if (found < 0) {
        SetMessage(record, "[ShockwaveAudio-MP3] シーケンスヘッダが見つかりません");
        return;
    }
    // The sync's distance from framesStart is kept here, while the reader goes back to framesStart
    // itself for the header parser.
    info.junk = static_cast<int32_t>(found);
    info.computeDuration = true;
    info.byteCount = reader.Size();
    reader.Seek(static_cast<int64_t>(framesStart), 0);
    if (!ParseMpegAudioVbrHeader(info, reader)) {
        SetMessage(record, "[ShockwaveAudio-MP3] 不正なシーケンスヘッダです");
        return;
    }
    AppendEntry(record, ProbeList::Audio, WriteMpegAudioEntry(info, 256));
    WriteTagList(record, info.tags);
    // The stream's length is not taken over for this container.
    SetDuration(record, -1.0);
}
