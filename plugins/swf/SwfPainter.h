// Draws a display list with cairo: shapes with their solid, gradient and
// bitmap fills and solid lines, through each object's matrix and colour
// transform, sprites with their own lists, and clip layers as masks. A
// painter in mask mode draws every fill opaque and nothing else, which is
// how a clipping object becomes its mask.
#pragma once

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfBitmapCache.h"
#include "plugins/swf/SwfDictionary.h"
#include "plugins/swf/SwfDisplayList.h"

#include <cstdint>

// What every painter of one frame shares.
struct SwfPaintContext {
    const CSwfDictionary& dictionary;
    uint32_t position;  // tag position of the frame, for finding bitmaps
    CSwfBitmapCache& bitmaps;
    int width = 0;  // of the target surface
    int height = 0;
    int openClips = 0;  // clip layers open now
    int clips = 0;      // clip layers made in this frame
};

class CSwfPainter {
public:
    CSwfPainter(cairo_t* cr, SwfPaintContext& context, bool maskOnly = false)
        : m_cr(cr), m_context(context), m_maskOnly(maskOnly)
    {
    }

    // `matrix` maps the list's twips to the target's pixels; `cxform` is
    // what the list's parents do to its colours.
    void PaintList(const SwfDisplayList& list, const SwfMatrix& matrix, const SwfCxform& cxform, int nesting);

private:
    void PaintObject(const SwfDisplayObject& object, const SwfMatrix& matrix, const SwfCxform& cxform,
                     int nesting);
    void PaintShape(const SwfShape& shape, const SwfMatrix& matrix, const SwfCxform& cxform);
    bool SetFillSource(const SwfFillStyle& style, const SwfCxform& cxform);
    void AddPath(const SwfPath& path);
    CairoSurface RenderMask(const SwfDisplayObject& object, const SwfMatrix& matrix, int nesting);

    cairo_t* m_cr;
    SwfPaintContext& m_context;
    bool m_maskOnly;
};
