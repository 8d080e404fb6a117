// Decodes one placed video stream with libavcodec (one decoder thread) and
// converts its pictures with libswscale into premultiplied cairo surfaces.
// Frames are asked for in any order: going forward it decodes on from the
// last frame, going back it starts at the nearest key frame at or before
// the asked one, and keeps the pictures of that run so that reading
// backwards costs each frame once. A frame that fails to decode leaves the
// picture before it.
#pragma once

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfVideo.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

class CSwfVideoDecoder {
public:
    explicit CSwfVideoDecoder(const SwfVideoStream& stream);
    ~CSwfVideoDecoder();
    CSwfVideoDecoder(const CSwfVideoDecoder&) = delete;
    CSwfVideoDecoder& operator=(const CSwfVideoDecoder&) = delete;

    // The picture of frame `frame` (a frame not stored shows the one before
    // it); null when nothing could be decoded. Valid until the next call.
    cairo_surface_t* Frame(uint32_t frame);

private:
    struct Codec;
    bool Open();
    // Decodes frame `frame` as the next one; true when it gave a picture,
    // which is then the last good one.
    bool DecodeNext(uint32_t frame);
    // The last good picture as a premultiplied surface; null when it has none.
    CairoSurface ConvertLastGood();

    const SwfVideoStream& m_stream;
    std::unique_ptr<Codec> m_codec;
    bool m_failed = false;  // the codec cannot be opened: nothing is shown
    int64_t m_next = -1;    // the frame the decoder expects next; -1: after a flush
    CairoSurface m_picture;
    int64_t m_pictureFrame = -1;
    // Pictures of the last run that started behind the one shown.
    std::map<uint32_t, CairoSurface> m_run;
    std::size_t m_runBytes = 0;
};
