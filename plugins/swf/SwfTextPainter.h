// Draws text characters with cairo: static text as filled glyph outlines of
// its fonts; edit fields with their background and border, and their text
// either in the embedded glyphs of their font or in a device font found by
// fontconfig and laid out by Pango (wrapping, alignment, margins, indent,
// leading and the HTML subset). Everything is clipped to the field.
#pragma once

#include "plugins/swf/SwfText.h"

#include <cairo.h>

// `matrix` maps the text's twips to the target's pixels. In `maskOnly`
// mode every glyph is drawn opaque, and a field's box not at all. The
// source and path of `cr` are left changed.
void PaintSwfText(cairo_t* cr, const SwfText& text, const SwfMatrix& matrix, const SwfCxform& cxform,
                  bool maskOnly);
void PaintSwfEditText(cairo_t* cr, const SwfEditText& field, const SwfMatrix& matrix, const SwfCxform& cxform,
                      bool maskOnly);
