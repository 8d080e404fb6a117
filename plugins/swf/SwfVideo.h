// Embedded video: what a DefineVideoStream says about a stream (size,
// codec, smoothing and deblocking) and the VideoFrame tags' data of each of
// its frames, kept as views into the movie's bytes. The frame a placement
// shows is the one its ratio names.
#pragma once

#include "plugins/swf/SwfByteReader.h"

#include <cstdint>
#include <vector>

struct SwfVideoStream {
    enum Codec : uint8_t {
        kSorensonH263 = 2,
        kScreenVideo = 3,
        kVp6 = 4,
        kVp6Alpha = 5,
        kScreenVideo2 = 6,
    };
    uint16_t frameCount = 0;
    uint16_t width = 0;  // pixels
    uint16_t height = 0;
    uint8_t deblocking = 0;  // 0: as the data says, 1: off, 2 and up: on
    bool smoothing = false;
    uint8_t codec = 0;
    std::vector<SwfBytes> frames;  // by frame number; empty: not stored
};

// Whether the data of one frame can be decoded without the frames before it.
bool IsSwfVideoKeyFrame(uint8_t codec, SwfBytes data);
