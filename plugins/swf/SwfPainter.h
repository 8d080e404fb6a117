// Draws a display list with cairo: shapes and morph shapes with their
// solid, gradient and bitmap fills and lines, text, and video pictures,
// through each object's matrix and colour transform; sprites and buttons
// with their own lists, nine-slice scaled where they have a grid; clip
// layers drawn apart and put through their masks; hidden objects not at
// all. An object with filters, a blend mode other than normal or an opaque
// background is drawn on a layer of its own the size of its bounds (grown
// by what its filters add), which takes its filters in their order, then
// its colour transform as a whole, and is then composed in its mode.
// A painter in mask mode draws every fill opaque and nothing else, which is
// how a clipping object becomes its mask.
#pragma once

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfBitmapCache.h"
#include "plugins/swf/SwfDictionary.h"
#include "plugins/swf/SwfDisplayList.h"
#include "plugins/swf/SwfObjectBounds.h"
#include "plugins/swf/SwfVideoCache.h"

#include <cstdint>
#include <vector>

// What every painter of one frame shares.
struct SwfPaintContext {
    const CSwfDictionary& dictionary;
    uint32_t position;  // tag position of the frame, for finding bitmaps
    CSwfBitmapCache& bitmaps;
    CSwfVideoCache& videos;
    int width = 0;  // of the target surface
    int height = 0;
    int openClips = 0;  // clip layers open now
    int clips = 0;      // clip layers made in this frame
    int64_t layerPixels = 0;  // of the clip and object layers open now
    int64_t objectLayerPixels = 0;  // what the frame's object layers may still take together
    int64_t filterWork = 0;         // what the frame's filters may still cost (SwfFilterImage)
    int cairoErrors = 0;  // drawing steps cairo refused, each drawing nothing
};

class CSwfPainter {
public:
    // Draws into `target`, an image surface holding `area` of the frame
    // (its pixel (0, 0) is the frame's (area.left, area.top)).
    CSwfPainter(cairo_surface_t* target, const SwfPixelRect& area, SwfPaintContext& context, bool maskOnly = false);
    ~CSwfPainter();
    CSwfPainter(const CSwfPainter&) = delete;
    CSwfPainter& operator=(const CSwfPainter&) = delete;

    // `matrix` maps the list's twips to the target's pixels; `cxform` is
    // what the list's parents do to its colours.
    void PaintList(const SwfDisplayList& list, const SwfMatrix& matrix, const SwfCxform& cxform, int nesting);

private:
    // A surface being drawn into, with its context. A cairo error stays with
    // a context for good: the context is then made afresh (the surface is
    // untouched by the refused step), so one broken fill draws nothing and
    // the rest of the frame is drawn.
    struct Target {
        cairo_surface_t* surface;
        SwfPixelRect area;
        bool objectLayer;  // an object's own layer, as against the frame or a clip layer
        CairoContext cr;
    };
    cairo_t* Context();
    void EndStep();
    // Whether some object's own layer is being drawn on: what alpha and
    // erase take away from.
    bool InsideObjectLayer() const;

    // The object as it draws itself, through its scaling grid where it has one.
    void PaintContent(const SwfDisplayObject& object, const SwfMatrix& parent, const SwfCxform& cxform,
                      int nesting);
    // The object on a layer of its own, composed in its blend mode.
    void PaintLayered(const SwfDisplayObject& object, const SwfMatrix& parent, const SwfCxform& cxform,
                      int nesting);
    void PaintObject(const SwfDisplayObject& object, const SwfMatrix& matrix, const SwfCxform& cxform,
                     int nesting);
    // An object with a scaling grid, its shapes warped nine-slice; false
    // when it cannot be sliced and is to be drawn as any other.
    bool PaintSliced(const SwfDisplayObject& object, const SwfMatrix& parent, const SwfCxform& cxform);
    void PaintVideo(const SwfVideoStream& stream, uint16_t ratio, const SwfMatrix& matrix, const SwfCxform& cxform);
    void PaintShape(const SwfShape& shape, const SwfMatrix& matrix, const SwfCxform& cxform);
    // A gradient or bitmap fill of `path`, or, with `line`, its stroke.
    void PaintPatternFill(const SwfFillStyle& style, const SwfPath& path, const cairo_matrix_t& toTarget,
                          const SwfCxform& cxform, const SwfLineStyle* line = nullptr);
    // The line's width in twips, where `scale` pixels make a twip.
    static double LineWidth(const SwfLineStyle& line, double scale);
    void SetStroke(cairo_t* cr, const SwfLineStyle& line, double scale);
    // Strokes `path` with the source set on `cr`, its own start and end caps included.
    void StrokeLine(cairo_t* cr, const SwfLineStyle& line, const SwfPath& path, double scale);
    bool SetFillSource(cairo_t* cr, const SwfFillStyle& style, const SwfCxform& cxform);
    // The object's mask over `area` of the frame, where it draws opaque.
    CairoSurface RenderMask(const SwfDisplayObject& object, const SwfMatrix& matrix, int nesting,
                            const SwfPixelRect& area);

    std::vector<Target> m_targets;  // the frame's surface, then open clip layers
    SwfPaintContext& m_context;
    bool m_maskOnly;
};
