/*
 * Walks a display list in depth order and draws each object through cairo on the surface at the
 * back of m_targets. Clips and layered objects push a surface of their own there and pop it once
 * it is composed onto the one below, so pushes and pops must pair up. Each drawing step asks
 * Context() for the current context and ends with EndStep(), which drops a context in error. The
 * counters in SwfPaintContext are shared with the painters made for masks, so the caps hold for
 * the frame and not for one painter. Gradient and bitmap fills go through a scratch surface before
 * they reach the target.
 */
#include "plugins/swf/SwfPainter.h"

#include "plugins/swf/SwfBlend.h"
#include "plugins/swf/SwfCairoPath.h"
#include "plugins/swf/SwfFilterImage.h"
#include "plugins/swf/SwfPixels.h"
#include "plugins/swf/SwfPlayer.h"
#include "plugins/swf/SwfScalingGrid.h"
#include "plugins/swf/SwfTextPainter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Clip layers open at once and per frame: each holds two surfaces of the
// size of what it is drawn on (its drawing and its mask) while open, and
// draws its mask.
constexpr int kMaxOpenClips = 4;
constexpr int kMaxClipsPerFrame = 64;
// Pixels all open clip and object layers may hold together; a layer past
// them is not drawn.
constexpr int64_t kMaxLayerPixels = int64_t{64} << 20;
// How far past the surface below an object's layer reaches for what its
// filters spread into view; wider blurs see less of what lies beyond.
constexpr int kMaxFilterMargin = 256;
// A wider line covers any stage; wider pens only cost time.
constexpr double kMaxLineWidthPixels = 16384;
// The gradient square spans -16384 to 16384 twips.
constexpr double kGradientHalf = 16384;

bool Sane(double v)
{
    // Refuses NaN and infinity as well as large values, so that what passes can be multiplied and
    // rounded to whole pixels further on.
    return std::isfinite(v) && std::fabs(v) < 1e9;
}

// The matrix as cairo's, when cairo can use it: finite, invertible, and with
// an inverse that is finite too. Objects squeezed flat draw nothing.
bool ToCairo(const SwfMatrix& m, cairo_matrix_t& out)
{
    // `out` is written before the checks, so it holds a matrix even when the answer is false;
    // callers must go by the return value.
    cairo_matrix_init(&out, m.a, m.b, m.c, m.d, m.tx, m.ty);
    if (!Sane(m.a) || !Sane(m.b) || !Sane(m.c) || !Sane(m.d) || !Sane(m.tx) || !Sane(m.ty))
        return false;
    const double det = m.a * m.d - m.b * m.c;
    // The determinant is the area scale: at 0.05 pixels per twip both ways it is 0.0025, and an
    // even scale has to fall to 1e-7 before it reaches this limit. PaintShape and LineWidth divide
    // by its square root and rely on it not being zero.
    if (!std::isfinite(det) || std::fabs(det) < 1e-14)
        return false;
    // cairo inverts in place, so a copy is inverted and `out` keeps the forward matrix.
    cairo_matrix_t inverse = out;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    // A matrix can pass the checks above and still have an unusable inverse: a scale of 1e-6 with
    // tx 10000 has determinant 1e-12, but its inverse moves by -1e10.
    return Sane(inverse.xx) && Sane(inverse.yx) && Sane(inverse.xy) && Sane(inverse.yy) && Sane(inverse.x0) &&
           Sane(inverse.y0);
}

// For fills: a cairo pattern matrix leads from the shape's space to the pattern's, the reverse of
// the fill's own matrix.
bool InvertedToCairo(const SwfMatrix& m, cairo_matrix_t& out)
{
    return ToCairo(m, out) && cairo_matrix_invert(&out) == CAIRO_STATUS_SUCCESS;
}

void SetSource(cairo_t* cr, SwfRgba c)
{
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

cairo_extend_t SpreadMode(uint8_t spread)
{
    // Values other than 1 and 2 pad, so an unexpected spread still gives a usable gradient.
    switch (spread) {
    case 1:
        return CAIRO_EXTEND_REFLECT;
    case 2:
        return CAIRO_EXTEND_REPEAT;
    default:
        return CAIRO_EXTEND_PAD;
    }
}

// A surface for `area` of the frame: its pixel (0, 0) is the frame's
// (area.left, area.top), so that what is drawn on it keeps the frame's
// coordinates.
CairoSurface MakeLayer(const SwfPixelRect& area, cairo_format_t format)
{
    CairoSurface layer = MakeImageSurface(format, area.width, area.height);
    // With area.left at 100, a point at x 100 of the frame lands on column 0 of the layer. Drawing
    // code can thus use the same matrix on a layer as on the frame.
    if (layer)
        cairo_surface_set_device_offset(layer.get(), -area.left, -area.top);
    return layer;
}

}  // namespace

CSwfPainter::CSwfPainter(cairo_surface_t* target, const SwfPixelRect& area, SwfPaintContext& context, bool maskOnly)
    : m_context(context), m_maskOnly(maskOnly)
{
    // This first entry is the caller's surface and stays for the painter's life; PaintList and
    // PaintLayered pop only what they pushed. The surface pointer is borrowed, as it is for each
    // later target.
    m_targets.push_back({target, area, false, nullptr});
}

CSwfPainter::~CSwfPainter() = default;

cairo_t* CSwfPainter::Context()
{
    Target& target = m_targets.back();
    // Made on first use and kept between steps, so the matrix, operator and source of one step are
    // still set in the next unless that step replaces them.
    if (!target.cr)
        target.cr.reset(cairo_create(target.surface));
    return target.cr.get();
}

void CSwfPainter::EndStep()
{
    Target& target = m_targets.back();
    // Dropping the context ends the pointer that Context() gave out, so code that draws again
    // after EndStep() has to call Context() again. The fresh context starts with cairo's defaults.
    if (target.cr && cairo_status(target.cr.get()) != CAIRO_STATUS_SUCCESS) {
        ++m_context.cairoErrors;
        target.cr.reset();
    }
}

bool CSwfPainter::InsideObjectLayer() const
{
    // Looks through the whole stack and not just its top: an erasing object under a clip layer
    // still counts as inside when the clip itself was opened within an object's layer.
    return std::any_of(m_targets.begin(), m_targets.end(), [](const Target& t) { return t.objectLayer; });
}

void CSwfPainter::PaintList(const SwfDisplayList& list, const SwfMatrix& matrix, const SwfCxform& cxform,
                            int nesting)
{
    struct ClipLayer {
        uint16_t until;
        CairoSurface layer;
        CairoSurface mask;  // null: the mask could not be made, the layer shows nothing
    };
    // Runs in step with the targets this call pushes: each entry owns the surfaces, and the
    // matching target only points at the layer.
    std::vector<ClipLayer> clips;
    auto endClip = [&] {
        // The target goes first, so that Context() below means the surface under the clip, onto
        // which the layer is composed.
        m_targets.pop_back();
        ClipLayer& clip = clips.back();
        if (clip.mask) {
            cairo_t* cr = Context();
            // Both surfaces carry a device offset, so under the identity matrix placing them at
            // (0, 0) lines them up in the frame's coordinates.
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, clip.layer.get(), 0, 0);
            cairo_mask_surface(cr, clip.mask.get(), 0, 0);
            // The context would otherwise keep a reference to the layer and hold its pixels in
            // memory after clips.pop_back() has let go of it.
            cairo_set_source_rgb(cr, 0, 0, 0);
            EndStep();
        }
        // A clip layer has the same area as the target below it, so the area now at the back gives
        // back exactly what was added on opening.
        m_context.layerPixels -= m_targets.back().area.Pixels();
        clips.pop_back();
        --m_context.openClips;
    };
    for (const auto& [depth, object] : list) {
        // The clip's last depth is included: a clip at depth 1 reaching to 5 covers objects at 2
        // to 5, and one at 6 first closes it. This needs the list to come in rising depth.
        while (!clips.empty() && depth > clips.back().until)
            endClip();
        const SwfMatrix objectMatrix = Concat(matrix, object.matrix);
        // Tested before visibility, so a hidden clip object still masks what lies above it.
        if (object.clipDepth > 0) {
            // A mask's own clip objects add nothing to it; nor do clips
            // beyond the caps, whose objects then draw unclipped.
            const SwfPixelRect area = m_targets.back().area;
            if (m_maskOnly || object.clipDepth <= depth || m_context.openClips >= kMaxOpenClips ||
                m_context.clips >= kMaxClipsPerFrame || m_context.layerPixels + area.Pixels() > kMaxLayerPixels)
                continue;
            CairoSurface layer = MakeLayer(area, CAIRO_FORMAT_ARGB32);
            if (!layer)
                continue;
            ++m_context.clips;
            ++m_context.openClips;
            m_context.layerPixels += area.Pixels();
            // The mask is drawn before the layer becomes the target, by a painter of its own. If
            // it fails, the layer is opened all the same: its objects are drawn there and dropped,
            // instead of showing unclipped.
            clips.push_back({object.clipDepth, std::move(layer), RenderMask(object, objectMatrix, nesting, area)});
            m_targets.push_back({clips.back().layer.get(), area, false, nullptr});
            continue;
        }
        if (!object.visible)
            continue;
        const SwfCxform objectCxform = cxform.Then(object.cxform);
        // A mask takes the plain way even for objects with filters or a blend mode, as these would
        // need colour layers.
        if (!m_maskOnly &&
            (object.blendMode != SwfBlendMode::Normal || object.hasOpaqueBackground || object.filters != nullptr))
            PaintLayered(object, matrix, objectCxform, nesting);
        else
            PaintContent(object, matrix, objectCxform, nesting);
    }
    // Clips reaching past the last object end here, which leaves m_targets as it was when the call
    // began.
    while (!clips.empty())
        endClip();
}

void CSwfPainter::PaintContent(const SwfDisplayObject& object, const SwfMatrix& parent, const SwfCxform& cxform,
                               int nesting)
{
    // The parent's matrix is passed apart from the object's, because slicing has to build the
    // object's own scaling into its map instead of applying it to the whole.
    if (object.character != nullptr && object.character->scalingGrid && PaintSliced(object, parent, cxform))
        return;
    PaintObject(object, Concat(parent, object.matrix), cxform, nesting);
}

void CSwfPainter::PaintLayered(const SwfDisplayObject& object, const SwfMatrix& parent, const SwfCxform& cxform,
                               int nesting)
{
    const SwfBlendMode mode = object.blendMode;
    // Alpha and erase take away from the layer of an object around them;
    // with none, there is nothing of theirs to take away.
    if ((mode == SwfBlendMode::Alpha || mode == SwfBlendMode::Erase) && !InsideObjectLayer())
        return;
    const SwfPixelRect area = m_targets.back().area;
    const SwfMatrix matrix = Concat(parent, object.matrix);
    const std::optional<SwfBox> bounds = ObjectBounds(object, matrix, nesting);
    // Filters draw past the object, and what lies past the surface below
    // draws into it through them: the layer takes both in, as far as the cap.
    const SwfReach reach = object.filters != nullptr ? FilterReach(*object.filters) : SwfReach{};
    // A reach of 400 pixels widens the surroundings by only 256 on each side, which bounds the
    // layer's size whatever the filter asks for.
    const int marginX = std::min(reach.x, kMaxFilterMargin), marginY = std::min(reach.y, kMaxFilterMargin);
    const SwfPixelRect around{area.left - marginX, area.top - marginY, area.width + 2 * marginX,
                              area.height + 2 * marginY};
    // Two pixels more for smoothed edges and hairlines.
    const SwfBox box = bounds ? bounds->Grown(2 + reach.x, 2 + reach.y)
                              : SwfBox{double(around.left), double(around.top), double(around.left) + around.width,
                                       double(around.top) + around.height};
    // With a surface 800 wide and a reach of 10, the surroundings run from -10 to 810. An object
    // from 700 to 900 grows to 688 to 912, and its layer becomes 688 to 810, 122 pixels wide.
    SwfPixelRect rect = around.Clip(box);
    if (rect.Empty()) {
        if (mode != SwfBlendMode::Alpha)
            return;
        rect = {area.left, area.top, 1, 1};  // alpha of nothing keeps nothing
    }
    // Two separate limits: layerPixels counts what is open now and is given back below, while
    // objectLayerPixels is used up for the frame. Ten layers of a million pixels drawn one after
    // another never add up in the first, but take ten million from the second.
    if (m_context.layerPixels + rect.Pixels() > kMaxLayerPixels || rect.Pixels() > m_context.objectLayerPixels)
        return;
    CairoSurface layer = MakeLayer(rect, CAIRO_FORMAT_ARGB32);
    if (!layer)
        return;
    m_context.layerPixels += rect.Pixels();
    m_context.objectLayerPixels -= rect.Pixels();
    // Marks the target as an object layer, which lets alpha and erase objects inside it take
    // effect.
    m_targets.push_back({layer.get(), rect, true, nullptr});
    // Needs known bounds: without them the layer spans the whole surroundings, and the background
    // would cover all of that. The fill also keeps to the bounds before they were grown for
    // filters.
    if (object.hasOpaqueBackground && bounds) {
        // A cached bitmap's background fills its pixels, all of them opaque.
        const SwfPixelRect fill = rect.Clip(*bounds);
        cairo_t* cr = Context();
        const SwfRgba c = object.opaqueBackground;
        cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
        cairo_rectangle(cr, fill.left, fill.top, fill.width, fill.height);
        cairo_fill(cr);
        EndStep();
    }
    // Drawn with the identity colour transform, since the object's own is put on the finished
    // layer below; passing it here as well would tint twice.
    PaintContent(object, parent, SwfCxform{}, nesting);
    // From here on the back of m_targets is the surface the layer is composed onto. Popping also
    // releases the layer's context before its pixels are worked on directly.
    m_targets.pop_back();
    m_context.layerPixels -= rect.Pixels();
    // cairo may still hold drawing back; the filters and the tint work on the image itself and
    // need it complete.
    cairo_surface_flush(layer.get());
    if (cairo_surface_status(layer.get()) != CAIRO_STATUS_SUCCESS) {
        ++m_context.cairoErrors;
        return;
    }
    if (object.filters != nullptr) {
        // Each filter works on the result of the one before, in the same layer, and all of them
        // draw on the frame's one work allowance.
        for (const SwfFilter& filter : *object.filters)
            ApplySwfFilter(filter, layer.get(), m_context.filterWork);
    }
    // After the filters, so that a faded object's shadow or glow fades with it.
    TintInPlace(layer.get(), cxform);
    if (BlendsWithCairo(mode)) {
        cairo_t* cr = Context();
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, CairoOperator(mode));
        cairo_set_source_surface(cr, layer.get(), 0, 0);
        cairo_rectangle(cr, rect.left, rect.top, rect.width, rect.height);
        cairo_fill(cr);
        // The context outlives this step, so the operator has to go back to normal or the next
        // object would be drawn in this one's mode.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(cr, 0, 0, 0);
        EndStep();
    } else {
        // Each surface is passed with its area, as the layer usually starts at another pixel of
        // the frame than the surface below.
        BlendPixels({m_targets.back().surface, area}, {layer.get(), rect}, mode);
    }
}

void CSwfPainter::PaintObject(const SwfDisplayObject& object, const SwfMatrix& matrix, const SwfCxform& cxform,
                              int nesting)
{
    if (object.character == nullptr)
        return;
    if (const auto* shape = std::get_if<SwfShape>(&object.character->def)) {
        PaintShape(*shape, matrix, cxform);
    } else if (const auto* morph = std::get_if<SwfMorphShape>(&object.character->def)) {
        // The ratio runs from 0 at the start shape to 65535 at the end shape; 16384 gives about a
        // quarter of the way.
        PaintShape(MorphShapeAt(*morph, object.ratio / 65535.0), matrix, cxform);
    } else if (const auto* text = std::get_if<SwfText>(&object.character->def)) {
        PaintSwfText(Context(), *text, matrix, cxform, m_maskOnly);
        EndStep();
    } else if (const auto* field = std::get_if<SwfEditText>(&object.character->def)) {
        PaintSwfEditText(Context(), *field, matrix, cxform, m_maskOnly);
        EndStep();
    } else if (const auto* video = std::get_if<SwfVideoStream>(&object.character->def)) {
        // For a video the ratio picks the picture to show, where for a morph shape it is a
        // position between two shapes.
        PaintVideo(*video, object.ratio, matrix, cxform);
    } else if (object.sprite && nesting + 1 < kMaxSpriteNesting) {
        // The level rises with each sprite entered, and the test above stops the recursion at
        // kMaxSpriteNesting; a sprite deeper than that draws nothing.
        PaintList(object.sprite->list, matrix, cxform, nesting + 1);
    }
}

void CSwfPainter::PaintVideo(const SwfVideoStream& stream, uint16_t ratio, const SwfMatrix& matrix,
                             const SwfCxform& cxform)
{
    cairo_matrix_t toTarget;
    if (!ToCairo(matrix, toTarget))
        return;
    // The stream's picture fills its width and height in pixels, whatever
    // size the decoder gave it.
    const double width = stream.width * 20.0, height = stream.height * 20.0;
    // A video masks by its whole rectangle, without asking the decoder, so it clips the same
    // whether or not a picture is ready.
    if (m_maskOnly) {
        cairo_t* cr = Context();
        cairo_set_matrix(cr, &toTarget);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill(cr);
        EndStep();
        return;
    }
    CSwfVideoDecoder* decoder = m_context.videos.Get(stream);
    cairo_surface_t* picture = decoder != nullptr ? decoder->Frame(ratio) : nullptr;
    if (picture == nullptr)
        return;
    // Declared out here because `picture` points into it until the drawing is done.
    CairoSurface tinted;
    if (!cxform.IsIdentity()) {
        tinted = TintedCopy(picture, cxform);
        if (!tinted)
            return;
        picture = tinted.get();
    }
    CairoPattern pattern(cairo_pattern_create_for_surface(picture));
    cairo_matrix_t toPicture;
    // Leads from twips to picture pixels. A stream 320 wide is 6400 twips; if its picture is 640
    // wide, the scale is 0.1, so twip 6400 meets picture column 640.
    cairo_matrix_init_scale(&toPicture, cairo_image_surface_get_width(picture) / width,
                            cairo_image_surface_get_height(picture) / height);
    cairo_pattern_set_matrix(pattern.get(), &toPicture);
    // Repeats the edge pixels outwards, so that smoothing at the border does not mix in
    // transparency.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern.get(), stream.smoothing ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_t* cr = Context();
    cairo_set_matrix(cr, &toTarget);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, pattern.get());
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    EndStep();
}

bool CSwfPainter::PaintSliced(const SwfDisplayObject& object, const SwfMatrix& parent, const SwfCxform& cxform)
{
    const std::optional<SwfRect> bounds = ContentBounds(object);
    // Each false is given before anything is drawn, so PaintContent can go on to draw the object
    // in the ordinary way.
    if (!bounds)
        return false;
    const auto map = SwfSliceMap::Make(*object.character->scalingGrid, *bounds, object.matrix);
    if (!map)
        return false;  // rotated or skewed: scaled as a whole
    if (const auto* shape = std::get_if<SwfShape>(&object.character->def)) {
        // Drawn through the parent's matrix alone: the slice map was made with the object's
        // matrix, and the warped points already include it.
        PaintShape(WarpShape(*shape, SwfMatrix{}, *map), parent, cxform);
        return true;
    }
    // A sprite's own shapes are sliced; what lies deeper scales as a whole.
    const SwfMatrix placed = Concat(parent, object.matrix);
    for (const auto& [depth, child] : object.sprite->list) {
        if (child.character == nullptr || child.clipDepth > 0 || !child.visible)
            continue;
        const SwfCxform childCxform = cxform.Then(child.cxform);
        // A child shape's matrix goes into the warp, before slicing, while another kind of child
        // gets the ordinary chain of parent, object and child.
        if (const auto* shape = std::get_if<SwfShape>(&child.character->def))
            PaintShape(WarpShape(*shape, child.matrix, *map), parent, childCxform);
        else
            PaintObject(child, Concat(placed, child.matrix), childCxform, 1);
    }
    return true;
}

CairoSurface CSwfPainter::RenderMask(const SwfDisplayObject& object, const SwfMatrix& matrix, int nesting,
                                     const SwfPixelRect& area)
{
    // Alpha alone is enough, as cairo_mask_surface reads nothing else of a mask.
    CairoSurface mask = MakeLayer(area, CAIRO_FORMAT_A8);
    if (!mask)
        return nullptr;
    {
        // Shares the frame's context but has its own stack of targets. PaintObject is called
        // directly, so the clip object's own clip depth, visibility and filters play no part in
        // its mask. The block ends the painter, and with it its cairo context, before the flush.
        CSwfPainter painter(mask.get(), area, m_context, true);
        painter.PaintObject(object, matrix, SwfCxform{}, nesting);
    }
    cairo_surface_flush(mask.get());
    return mask;
}

bool CSwfPainter::SetFillSource(cairo_t* cr, const SwfFillStyle& style, const SwfCxform& cxform)
{
    switch (style.kind) {
    case SwfFillStyle::Kind::Solid:
        SetSource(cr, cxform.Apply(style.colour));
        return true;
    case SwfFillStyle::Kind::Linear:
    case SwfFillStyle::Kind::Radial:
    case SwfFillStyle::Kind::Focal: {
        cairo_matrix_t toGradient;
        // A false from this method means the fill draws nothing; the source on `cr` is then left
        // as it was.
        if (style.stops.empty() || !InvertedToCairo(style.matrix, toGradient))
            return false;
        // Keeps the focal point inside the outer circle: 0.5 gives 8192, and 1 is held to 0.99,
        // about 16220 of 16384. On the edge itself the two circles would touch and the gradient
        // would no longer cover the plane.
        const double focal = std::clamp(style.focal, -0.99, 0.99) * kGradientHalf;
        CairoPattern pattern(
            style.kind == SwfFillStyle::Kind::Linear
                ? cairo_pattern_create_linear(-kGradientHalf, 0, kGradientHalf, 0)
                : cairo_pattern_create_radial(style.kind == SwfFillStyle::Kind::Focal ? focal : 0, 0, 0, 0, 0,
                                              kGradientHalf));
        for (const SwfGradientStop& stop : style.stops) {
            // The stops are tinted and cairo blends between the results, so no tinted surface is
            // needed as it is for bitmaps.
            const SwfRgba c = cxform.Apply(stop.colour);
            cairo_pattern_add_color_stop_rgba(pattern.get(), stop.offset, c.r / 255.0, c.g / 255.0, c.b / 255.0,
                                              c.a / 255.0);
        }
        cairo_pattern_set_extend(pattern.get(), SpreadMode(style.spread));
        cairo_pattern_set_matrix(pattern.get(), &toGradient);
        // Checked before the pattern is set, because setting a pattern in error puts the context
        // in error too.
        if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS)
            return false;
        cairo_set_source(cr, pattern.get());
        return true;
    }
    case SwfFillStyle::Kind::Bitmap: {
        // The bitmap is found by its id as of this frame: a picture freed and
        // defined again under the same id shows from then on.
        const SwfCharacter* character = m_context.dictionary.Find(style.bitmapId, m_context.position);
        const auto* bitmap = character ? std::get_if<SwfBitmapDef>(&character->def) : nullptr;
        cairo_matrix_t toBitmap;
        if (bitmap == nullptr || !InvertedToCairo(style.matrix, toBitmap))
            return false;
        cairo_surface_t* surface = m_context.bitmaps.Get(*bitmap);
        if (surface == nullptr)
            return false;
        // May go out of scope on return: the pattern holds a reference to the surface, and the
        // context one to the pattern.
        CairoSurface tinted;
        if (!cxform.IsIdentity()) {
            tinted = TintedCopy(surface, cxform);
            if (!tinted)
                return false;
            surface = tinted.get();
        }
        CairoPattern pattern(cairo_pattern_create_for_surface(surface));
        cairo_pattern_set_extend(pattern.get(), style.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        // Smoothing is bilinear: cairo's better filters build a kernel as wide
        // as the bitmap is shrunk, which a squeezed fill makes unbounded.
        cairo_pattern_set_filter(pattern.get(), style.smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_matrix(pattern.get(), &toBitmap);
        if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS)
            return false;
        cairo_set_source(cr, pattern.get());
        return true;
    }
    }
    return false;
}

void CSwfPainter::PaintPatternFill(const SwfFillStyle& style, const SwfPath& path, const cairo_matrix_t& toTarget,
                                   const SwfCxform& cxform, const SwfLineStyle* line)
{
    // The square root of the area scale, an average for uneven matrices: 0.1 across and 0.025 down
    // gives 0.05 pixels per twip.
    const double scale = std::sqrt(std::fabs(toTarget.xx * toTarget.yy - toTarget.xy * toTarget.yx));
    // The pixels the fill (or the line, with its width) covers, clipped to the target.
    cairo_t* cr = Context();
    cairo_set_matrix(cr, &toTarget);
    AddSwfPath(cr, path);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (line != nullptr) {
        SetStroke(cr, *line, scale);
        cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
        // The extents are the user space's; the square cap reaches furthest.
        const double reach = LineWidth(*line, scale);
        double corners[4][2] = {{x1 - reach, y1 - reach}, {x2 + reach, y1 - reach}, {x1 - reach, y2 + reach},
                                {x2 + reach, y2 + reach}};
        // A rotated matrix can make any corner the outermost, so all four are mapped and a new box
        // is taken around them.
        x1 = y1 = HUGE_VAL;
        x2 = y2 = -HUGE_VAL;
        for (auto& c : corners) {
            cairo_user_to_device(cr, &c[0], &c[1]);
            x1 = std::min(x1, c[0]);
            y1 = std::min(y1, c[1]);
            x2 = std::max(x2, c[0]);
            y2 = std::max(y2, c[1]);
        }
    } else {
        // The path is already held in device space, so the extents read under the identity matrix
        // come out in the target's pixels.
        cairo_identity_matrix(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    }
    // The extents calls leave the path in place, and the next fill on this kept context would draw
    // it as well.
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    EndStep();
    // Stops extents that cannot be used before they are rounded to whole pixels.
    if (!Sane(x1) || !Sane(y1) || !Sane(x2) || !Sane(y2))
        return;
    const SwfPixelRect covered = m_targets.back().area.Clip(SwfBox{x1, y1, x2, y2});
    if (covered.Empty())
        return;
    const int left = covered.left, top = covered.top, right = left + covered.width, bottom = top + covered.height;

    // Gradients and bitmaps are drawn on a surface of their own first: cairo
    // refuses some pattern transforms only when it draws, and a refusal
    // leaves its error on the surface drawn on, for good.
    CairoSurface scratch = MakeImageSurface(CAIRO_FORMAT_ARGB32, right - left, bottom - top);
    if (!scratch)
        return;
    cairo_surface_set_device_offset(scratch.get(), -left, -top);
    {
        CairoContext sc(cairo_create(scratch.get()));
        cairo_set_matrix(sc.get(), &toTarget);
        // Leaving here, or on the error below, drops only the scratch surface; the target has not
        // been drawn on.
        if (!SetFillSource(sc.get(), style, cxform))
            return;
        if (line != nullptr) {
            StrokeLine(sc.get(), *line, path, scale);
        } else {
            AddSwfPath(sc.get(), path);
            cairo_set_fill_rule(sc.get(), CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(sc.get());
        }
        if (cairo_status(sc.get()) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_status(scratch.get()) != CAIRO_STATUS_SUCCESS) {
            ++m_context.cairoErrors;
            return;
        }
    }
    cairo_surface_flush(scratch.get());
    // Fetched again, since EndStep() above may have dropped the context first used.
    cr = Context();
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, scratch.get(), 0, 0);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    EndStep();
}

double CSwfPainter::LineWidth(const SwfLineStyle& line, double scale)
{
    // At least one pixel wide, as thin lines are drawn as hairlines.
    const double pixels = std::clamp(line.width * scale, 1.0, kMaxLineWidthPixels);
    // At 0.05 pixels per twip, a line of 1 twip is 0.05 pixels, is raised to 1 and comes back as
    // 20 twips; a line of 60 twips is 3 pixels and stays 60.
    return pixels / scale;
}

void CSwfPainter::SetStroke(cairo_t* cr, const SwfLineStyle& line, double scale)
{
    cairo_set_line_width(cr, LineWidth(line, scale));
    // Two different caps are drawn by hand at each open end.
    const uint8_t cap = line.startCap == line.endCap ? line.startCap : 1;
    // Cap 1 is none, 2 is square and the rest are round. Unequal caps come here as 1, so that
    // cairo adds none and StrokeLine fills its own.
    cairo_set_line_cap(cr, cap == 1 ? CAIRO_LINE_CAP_BUTT : cap == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, line.join == 1   ? CAIRO_LINE_JOIN_BEVEL
                            : line.join == 2 ? CAIRO_LINE_JOIN_MITER
                                             : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, line.miterLimit);
}

void CSwfPainter::StrokeLine(cairo_t* cr, const SwfLineStyle& line, const SwfPath& path, double scale)
{
    SetStroke(cr, line, scale);
    AddSwfPath(cr, path);
    cairo_stroke(cr);
    if (line.startCap == line.endCap)
        return;
    const double half = LineWidth(line, scale) / 2;
    // The cap beyond `end`, pointing away from `from`: half a disc or half a square.
    auto addCap = [&](SwfPoint from, SwfPoint end, uint8_t cap) {
        const double dx = double(end.x) - from.x, dy = double(end.y) - from.y;
        const double length = std::hypot(dx, dy);
        // Without a length the cap has no direction, and the division below would be by zero.
        if (cap == 1 || length == 0)
            return;
        const double ux = dx / length * half, uy = dy / length * half;  // outwards
        const double ex = end.x, ey = end.y;
        if (cap == 0) {
            const double angle = std::atan2(uy, ux);
            cairo_new_sub_path(cr);
            // A half turn centred on the outward direction: for a line ending rightwards it runs
            // from -90 to 90 degrees, its flat side across the line's end.
            cairo_arc(cr, ex, ey, half, angle - M_PI / 2, angle + M_PI / 2);
            cairo_close_path(cr);
        } else {
            // For a line ending rightwards at (100, 0) with half width 10, the corners are (100,
            // 10), (110, 10), (110, -10) and (100, -10).
            cairo_move_to(cr, ex - uy, ey + ux);
            cairo_line_to(cr, ex - uy + ux, ey + ux + uy);
            cairo_line_to(cr, ex + uy + ux, ey - ux + uy);
            cairo_line_to(cr, ex + uy, ey - ux);
            cairo_close_path(cr);
        }
    };
    cairo_new_path(cr);
    // Each round takes one stroke, from its Move up to the next; `end` is at least i + 1, so the
    // loop moves on even for a lone Move.
    for (std::size_t i = 0; i < path.size();) {
        std::size_t end = i + 1;
        while (end < path.size() && path[end].kind != SwfPathOp::Move)
            ++end;
        // A stroke that returns to its first point has no open ends, and a Move with nothing after
        // it has no direction.
        if (end - i >= 2 && !(path[end - 1].to == path[i].to)) {  // an open stroke
            const SwfPathOp& first = path[i + 1];
            const SwfPathOp& last = path[end - 1];
            const SwfPoint before = end - i >= 3 ? path[end - 2].to : path[i].to;
            // A curve leaves its start towards its control point and arrives from it, so that
            // point gives the cap's direction; a straight edge uses its other end.
            addCap(first.kind == SwfPathOp::Curve ? first.control : first.to, path[i].to, line.startCap);
            addCap(last.kind == SwfPathOp::Curve ? last.control : before, last.to, line.endCap);
        }
        i = end;
    }
    // Start caps of several strokes may overlap. They turn the same way, so the winding rule keeps
    // the overlap filled where even-odd would leave a hole.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

void CSwfPainter::PaintShape(const SwfShape& shape, const SwfMatrix& matrix, const SwfCxform& cxform)
{
    cairo_matrix_t toTarget;
    if (!ToCairo(matrix, toTarget))
        return;
    // Target pixels per twip, for line widths.
    const double scale = std::sqrt(std::fabs(toTarget.xx * toTarget.yy - toTarget.xy * toTarget.yx));
    // Within a layer the fills come before the lines, so outlines lie over them, and a later layer
    // covers the earlier ones.
    for (const SwfShapeLayer& layer : shape.layers) {
        for (const auto& [index, path] : layer.fillPaths) {
            // The path names its style by index; one with no such style is skipped and the others
            // are still drawn.
            if (index >= layer.fills.size())
                continue;
            // In a mask, gradients and bitmaps take the plain way below and count as opaque over
            // their whole path, whatever their own alpha.
            if (!m_maskOnly && layer.fills[index].kind != SwfFillStyle::Kind::Solid) {
                PaintPatternFill(layer.fills[index], path, toTarget, cxform);
                continue;
            }
            cairo_t* cr = Context();
            cairo_set_matrix(cr, &toTarget);
            if (m_maskOnly)
                cairo_set_source_rgba(cr, 1, 1, 1, 1);
            else
                SetSource(cr, cxform.Apply(layer.fills[index].colour));
            AddSwfPath(cr, path);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);  // lets go of the pattern
            EndStep();
        }
        // Lines add nothing to a mask: a clip shape made of strokes alone lets nothing through.
        if (m_maskOnly)
            continue;
        for (const auto& [index, path] : layer.linePaths) {
            if (index >= layer.lines.size())
                continue;
            const SwfLineStyle& line = layer.lines[index];
            // A pattern takes the place of the line's colour; the line is still passed along for
            // its width, caps and joins.
            if (line.patternFill) {
                PaintPatternFill(*line.patternFill, path, toTarget, cxform, &line);
                continue;
            }
            cairo_t* cr = Context();
            cairo_set_matrix(cr, &toTarget);
            SetSource(cr, cxform.Apply(line.colour));
            StrokeLine(cr, line, path, scale);
            EndStep();
        }
    }
}
