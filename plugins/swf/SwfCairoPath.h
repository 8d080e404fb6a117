// A path of SWF steps (moves, lines, quadratic curves) as cairo's current
// path, for shapes, glyphs and masks alike.
#pragma once

#include "plugins/swf/SwfShape.h"

#include <cairo.h>

// Replaces `cr`'s path with `path`, in `cr`'s user space.
void AddSwfPath(cairo_t* cr, const SwfPath& path);
