// Loading a movie: the file's header, its body (inflated as a stream for a
// compressed file), and one walk over every tag into characters and
// timelines. Every length and count read on the way is checked against what
// is left and against a cap; a tag that fails is skipped and the walk goes
// on, a tag that runs past the end ends it.
#pragma once

#include "plugins/swf/SwfDictionary.h"
#include "plugins/swf/SwfTimeline.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// The largest body a movie may have, inflated.
inline constexpr std::size_t kMaxSwfBodyBytes = std::size_t{256} << 20;

struct SwfMovieData {
    std::vector<uint8_t> body;  // bitmap characters point into it
    SwfRect stage;              // twips
    uint16_t frameRate = 0;     // 8.8 fixed point
    uint16_t headerFrameCount = 0;
    SwfTimeline frames;                 // the main timeline
    std::deque<SwfCharacter> characters;  // never moved once made
    CSwfDictionary dictionary;
};

// Loads the movie from the bytes of an SWF file. False when they are no SWF
// (signature, compression, a header cut short) or the body does not inflate.
bool LoadSwfMovie(std::vector<uint8_t> file, SwfMovieData& movie);
