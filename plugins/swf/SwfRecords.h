// The small records of SWF tags: colours, rectangles, matrices and colour
// transforms, and their readers. Each reader takes a byte reader at a byte
// boundary, reads the bit-packed record, and leaves it at the next byte; a
// record cut by the end of its tag marks the byte reader as failed.
#pragma once

#include "plugins/swf/SwfByteReader.h"

#include <cstdint>

struct SwfRgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct SwfRect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // twips
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty, in twips.
struct SwfMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// channel' = channel × mult + add, clamped to 0..255 (red, green, blue, alpha).
struct SwfCxform {
    double mult[4] = {1, 1, 1, 1};
    double add[4] = {0, 0, 0, 0};

    bool IsIdentity() const;
    SwfRgba Apply(SwfRgba colour) const;
    // `inner` applied first, then this.
    SwfCxform Then(const SwfCxform& inner) const;
};

SwfRgba ReadRgb(SwfByteReader& r);
SwfRgba ReadRgba(SwfByteReader& r);
SwfRect ReadRect(SwfByteReader& r);
SwfMatrix ReadMatrix(SwfByteReader& r);
// CXFORM (no alpha terms) or CXFORMWITHALPHA.
SwfCxform ReadCxform(SwfByteReader& r, bool withAlpha);

// `inner` applied first, then `outer`.
SwfMatrix Concat(const SwfMatrix& outer, const SwfMatrix& inner);
