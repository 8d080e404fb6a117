// Composes an object drawn on a layer of its own onto the surface below it
// in the object's blend mode: through cairo's operator where one matches
// the mode, by per-pixel code of ours for subtract, invert, alpha and erase.
#pragma once

#include "plugins/swf/SwfObjectBounds.h"
#include "plugins/swf/SwfTimeline.h"

#include <cairo.h>

// A surface drawn on and the rectangle of the frame it holds.
struct SwfSurfaceView {
    cairo_surface_t* surface = nullptr;  // RGB24 or ARGB32 image surface
    SwfPixelRect rect;
};

// Whether cairo draws the mode; the rest go through BlendPixels.
bool BlendsWithCairo(SwfBlendMode mode);
// The operator of a mode cairo draws.
cairo_operator_t CairoOperator(SwfBlendMode mode);

// `layer` (ARGB32) composed onto `target` in `mode`, a mode cairo does not
// draw. Alpha keeps of the target only what the layer covers, so it changes
// the whole target; the others change only where the layer lies.
void BlendPixels(const SwfSurfaceView& target, const SwfSurfaceView& layer, SwfBlendMode mode);
