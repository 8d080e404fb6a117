// Finding the first decodable frame of MPEG audio, AC-3 or DTS in a block of
// bytes read from a file, and describing it: the one sync-then-decode loop of
// the WAVE and AVI payload probe, also used by the Matroska, OGM, QuickTime
// and Flash Video analysers.
#pragma once

#include "probe/Ac3.h"
#include "probe/Dts.h"
#include "probe/MpegAudio.h"
#include "probe/ValueDecoding.h"

#include <cstdint>
#include <string>

class CProbeReader;

enum class PayloadCodec { MpegAudio, Ac3, Dts };

// The description records of one payload search. The caller sets the input
// fields of the record of its codec (byte count, duration wanted); each
// candidate frame is decoded into a fresh copy of them.
struct PayloadFrame {
    PayloadCodec codec = PayloadCodec::MpegAudio;
    MpegAudioInfo mpeg;
    Ac3Info ac3;
    DtsInfo dts;
    uint64_t position = 0;  // file offset of the frame that decoded
};

// `bytes` were read at the reader's position. Searches them for sync words of
// frame.codec, decodes each candidate from the file and stops at the first
// that decodes; a failed candidate moves the search one byte on. The reader
// is back at its position afterwards.
bool FindFirstFrame(ByteView bytes, CProbeReader& reader, PayloadFrame& frame);

// The description of a found frame by its codec's writer.
std::string WritePayloadEntry(const PayloadFrame& frame, std::size_t maxLen = kProbeTextSize);

// The payload probe of RIFF audio: format tags 1, 8 and 0x2001 are searched
// for DTS, 0x50 and 0x55 for MPEG audio, 0x2000 for AC-3. True when `entry`
// received a description. The reader is back at its position afterwards.
bool ProbeAudioPayload(ByteView bytes, uint16_t formatTag, std::string& entry, CProbeReader& reader);
