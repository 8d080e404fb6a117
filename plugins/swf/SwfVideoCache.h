// The video decoders of one movie, one per stream on the stage: made when a
// frame first shows the stream, kept while frames go on showing it (so that
// its decoder's state carries over from frame to frame), and dropped once a
// frame is drawn without it.
#pragma once

#include "plugins/swf/SwfVideoDecoder.h"

#include <cstddef>
#include <memory>
#include <unordered_map>

// Streams decoded at once; more on one stage draw nothing.
inline constexpr std::size_t kMaxVideoDecoders = 8;

class CSwfVideoCache {
public:
    // The stream's decoder; null when kMaxVideoDecoders others are in use.
    CSwfVideoDecoder* Get(const SwfVideoStream& stream);
    // Drops the decoders the frame just drawn did not use.
    void EndFrame();

private:
    struct Entry {
        std::unique_ptr<CSwfVideoDecoder> decoder;
        bool used = false;
    };
    std::unordered_map<const SwfVideoStream*, Entry> m_entries;
};
