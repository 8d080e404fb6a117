#include "plugins/swf/SwfVideo.h"

#include "plugins/swf/SwfBitReader.h"

bool IsSwfVideoKeyFrame(uint8_t codec, SwfBytes data)
{
    SwfBitReader bits(data);
    switch (codec) {
    case SwfVideoStream::kSorensonH263: {
        // Start code (17 bits), version (5), temporal reference (8), size
        // (3, then 8 or 16 bits a side for custom sizes), picture type (2): 0 intra.
        bits.SkipBits(17 + 5 + 8);
        const uint32_t size = bits.ReadBits(3);
        if (size == 0)
            bits.SkipBits(16);
        else if (size == 1)
            bits.SkipBits(32);
        const bool intra = bits.ReadBits(2) == 0;
        return intra && !bits.Overrun();
    }
    case SwfVideoStream::kVp6:
        return !data.empty() && (data[0] & 0x80) == 0;
    case SwfVideoStream::kVp6Alpha:  // after the 24-bit offset of the alpha data
        return data.size() > 3 && (data[3] & 0x80) == 0;
    case SwfVideoStream::kScreenVideo: {
        // A frame that carries every block; an empty block keeps the last frame's.
        const uint32_t blockWidth = (bits.ReadBits(4) + 1) * 16;
        const uint32_t width = bits.ReadBits(12);
        const uint32_t blockHeight = (bits.ReadBits(4) + 1) * 16;
        const uint32_t height = bits.ReadBits(12);
        if (bits.Overrun() || width == 0 || height == 0)
            return false;
        const uint64_t blocks =
            uint64_t{(width + blockWidth - 1) / blockWidth} * ((height + blockHeight - 1) / blockHeight);
        SwfByteReader r(data.subspan(4));
        for (uint64_t i = 0; i < blocks; ++i) {
            const uint32_t size = (uint32_t{r.u8()} << 8) | r.u8();
            if (!r.ok() || size == 0)
                return false;
            r.skip(size);
        }
        return r.ok();
    }
    default:
        // Screen video 2 may refer to earlier frames in ways its header does
        // not tell: only its first frame counts as a key frame.
        return false;
    }
}
