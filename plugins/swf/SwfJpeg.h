// JPEG and PNG data of SWF bitmap tags. SWF writers split JPEG streams in
// ways a decoder does not expect (tables in their own tag, an empty
// start-and-end pair before the image); these are joined into one plain
// stream and decoded with libjpeg-turbo. PNG data is decoded by cairo.
#pragma once

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfByteReader.h"

#include <cstdint>
#include <vector>

// One JPEG stream made of the segments of `tables` and `image` (either may
// be empty), without the start and end markers between them; empty when the
// data is not made of JPEG segments.
std::vector<uint8_t> JoinJpegStreams(SwfBytes tables, SwfBytes image);

// The JPEG decoded into an opaque ARGB32 surface; null when it cannot be
// decoded or a side is 0 or over kMaxBitmapSide.
CairoSurface DecodeSwfJpeg(SwfBytes tables, SwfBytes image);

bool IsPngData(SwfBytes data);
bool IsGifData(SwfBytes data);
// The PNG decoded by cairo; null when damaged or a side is over kMaxBitmapSide.
CairoSurface DecodeSwfPng(SwfBytes data);
