/*
 * Searches a block of bytes for the first MPEG audio, AC-3 or DTS frame whose header decodes, and
 * describes it. ProbeAudioPayload turns a format tag into a codec, FindFirstFrame alternates
 * between the sync search in memory and the header parser on the file, and WritePayloadEntry
 * renders the result. The bytes must be those at the reader's position, since an index in them is
 * added to that position to place the reader.
 */
#include "probe/AudioPayload.h"

#include "probe/ProbeReader.h"

bool FindFirstFrame(ByteView bytes, CProbeReader& reader, PayloadFrame& frame)
{
    const uint64_t position = reader.Tell();
    // Saved inputs: a parser may fill fields before it fails, and the next candidate must not
    // inherit them.
    const MpegAudioInfo mpegInput = frame.mpeg;
    const Ac3Info ac3Input = frame.ac3;
    const DtsInfo dtsInput = frame.dts;
    bool found = false;
    for (int64_t index = 0; !found;) {
        switch (frame.codec) {
        case PayloadCodec::MpegAudio: index = FindMpegAudioSync(bytes, index); break;
        case PayloadCodec::Ac3: index = FindAc3Sync(bytes, index); break;
        case PayloadCodec::Dts: index = FindDtsSync(bytes, index); break;
        }
        if (index < 0)
            break;
        const uint64_t at = position + static_cast<uint64_t>(index);
        reader.Seek(static_cast<int64_t>(at), 0);
        switch (frame.codec) {
        case PayloadCodec::MpegAudio:
            frame.mpeg = mpegInput;
            found = ParseMpegAudioVbrHeader(frame.mpeg, reader);
            break;
        case PayloadCodec::Ac3:
            frame.ac3 = ac3Input;
            found = ParseAc3SyncInfo(frame.ac3, reader);
            break;
        case PayloadCodec::Dts:
            frame.dts = dtsInput;
            found = ParseDtsFrameHeader(frame.dts, reader);
            break;
        }
        if (found)
            frame.position = at;
        // Without this step the search would return the same index again and the loop would not
        // end.
        ++index;
    }
    reader.Seek(static_cast<int64_t>(position), 0);
    return found;
}

std::string WritePayloadEntry(const PayloadFrame& frame, std::size_t maxLen)
{
    switch (frame.codec) {
    case PayloadCodec::MpegAudio: return WriteMpegAudioEntry(frame.mpeg, maxLen);
    case PayloadCodec::Ac3: return WriteAc3Entry(frame.ac3, maxLen);
    case PayloadCodec::Dts: break;
    }
    return WriteDtsEntry(frame.dts, maxLen);
}

bool ProbeAudioPayload(ByteView bytes, uint16_t formatTag, std::string& entry, CProbeReader& reader)
{
    PayloadFrame frame;
    switch (formatTag) {
    case 0x0001:
    case 0x0008:
    case 0x2001: frame.codec = PayloadCodec::Dts; break;
    case 0x0050:
    case 0x0055:
        frame.codec = PayloadCodec::MpegAudio;
        // Tags are the container's business; the payload is audio only.
        frame.mpeg.tags.scanned = true;
        break;
    case 0x2000: frame.codec = PayloadCodec::Ac3; break;
    // entry keeps its old text on this exit and when no frame decodes.
    default: return false;
    }
    if (!FindFirstFrame(bytes, reader, frame))
        return false;
    entry = WritePayloadEntry(frame);
    return true;
}
