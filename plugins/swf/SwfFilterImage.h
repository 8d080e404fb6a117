// Draws a filter on the layer an object was drawn on by itself (ARGB32,
// premultiplied, grown by the filters' reach): blurs as repeated passes of a
// box over the premultiplied colour, shadows and glows from the object's
// blurred alpha, bevels from the difference of that alpha moved towards and
// away from the light, the colour matrix and the convolution on the
// straight colour. The painter applies an object's filters in their list
// order, before its blend.
#pragma once

#include "plugins/swf/SwfFilter.h"

#include <cairo.h>

#include <cstdint>

// The filter drawn on `layer`, in place. `work` is what the frame may still
// spend on filters (pixels touched, counting every pass); a filter that
// would cost more is not drawn and the layer stays as it was. False then.
bool ApplySwfFilter(const SwfFilter& filter, cairo_surface_t* layer, int64_t& work);
