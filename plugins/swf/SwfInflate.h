// zlib inflation of SWF data: the one-call inflate of a compressed file's
// first bytes for its header, and capped stream inflation for the body, the
// lossless bitmaps and the alpha planes. Output never grows past its cap.
#pragma once

#include "plugins/swf/SwfByteReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One inflate call over `in` into `out` (`capacity` bytes). The number of
// bytes produced, or -1 when zlib reports a data, stream or memory error. A
// call that stops short of the stream's end (zlib's Z_OK or Z_BUF_ERROR) is
// no failure: only the first bytes of the body are wanted.
long InflateSwfBody(SwfBytes in, uint8_t* out, std::size_t capacity);

// Inflates the zlib stream `in` as a stream into `out`, at most `cap` bytes.
// True when the stream ended or the cap was reached without an error; false
// after a damaged or cut stream, `out` then holding what came before.
bool InflateCapped(SwfBytes in, std::size_t cap, std::vector<uint8_t>& out);
