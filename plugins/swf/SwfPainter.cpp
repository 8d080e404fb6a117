#include "plugins/swf/SwfPainter.h"

#include "plugins/swf/SwfPlayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Clip layers open at once (each holds a surface of the target's size) and
// per frame (each draws a mask).
constexpr int kMaxOpenClips = 8;
constexpr int kMaxClipsPerFrame = 64;
// A wider line covers any stage; wider pens only cost time.
constexpr double kMaxLineWidthPixels = 16384;
// The gradient square spans -16384 to 16384 twips.
constexpr double kGradientHalf = 16384;

bool Sane(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e9;
}

// The matrix as cairo's, when cairo can use it: finite, invertible, and with
// an inverse that is finite too. Objects squeezed flat draw nothing.
bool ToCairo(const SwfMatrix& m, cairo_matrix_t& out)
{
    cairo_matrix_init(&out, m.a, m.b, m.c, m.d, m.tx, m.ty);
    if (!Sane(m.a) || !Sane(m.b) || !Sane(m.c) || !Sane(m.d) || !Sane(m.tx) || !Sane(m.ty))
        return false;
    const double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-14)
        return false;
    cairo_matrix_t inverse = out;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    return Sane(inverse.xx) && Sane(inverse.yx) && Sane(inverse.xy) && Sane(inverse.yy) && Sane(inverse.x0) &&
           Sane(inverse.y0);
}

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
    switch (spread) {
    case 1:
        return CAIRO_EXTEND_REFLECT;
    case 2:
        return CAIRO_EXTEND_REPEAT;
    default:
        return CAIRO_EXTEND_PAD;
    }
}

// A copy of the bitmap with the colour transform applied to every pixel.
CairoSurface TintedCopy(cairo_surface_t* source, const SwfCxform& cxform)
{
    const cairo_format_t format = cairo_image_surface_get_format(source);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return nullptr;
    const int width = cairo_image_surface_get_width(source);
    const int height = cairo_image_surface_get_height(source);
    CairoSurface out = MakeImageSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (!out)
        return nullptr;
    cairo_surface_flush(source);
    cairo_surface_flush(out.get());
    const uint8_t* in = cairo_image_surface_get_data(source);
    uint8_t* to = cairo_image_surface_get_data(out.get());
    const std::size_t inStride = static_cast<std::size_t>(cairo_image_surface_get_stride(source));
    const std::size_t outStride = static_cast<std::size_t>(cairo_image_surface_get_stride(out.get()));
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(in + static_cast<std::size_t>(y) * inStride);
        uint32_t* dst = reinterpret_cast<uint32_t*>(to + static_cast<std::size_t>(y) * outStride);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            const uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255 : p >> 24;
            auto straight = [a](uint32_t c) { return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, c * 255 / a)); };
            const SwfRgba c = cxform.Apply({straight((p >> 16) & 0xFF), straight((p >> 8) & 0xFF), straight(p & 0xFF),
                                            static_cast<uint8_t>(a)});
            auto pre = [&c](uint32_t v) { return (v * c.a + 127) / 255; };
            dst[x] = (uint32_t{c.a} << 24) | (pre(c.r) << 16) | (pre(c.g) << 8) | pre(c.b);
        }
    }
    cairo_surface_mark_dirty(out.get());
    return out;
}

}  // namespace

void CSwfPainter::PaintList(const SwfDisplayList& list, const SwfMatrix& matrix, const SwfCxform& cxform,
                            int nesting)
{
    struct ClipLayer {
        uint16_t until;
        CairoSurface mask;
    };
    std::vector<ClipLayer> clips;
    auto endClip = [&] {
        cairo_identity_matrix(m_cr);
        cairo_pop_group_to_source(m_cr);
        if (clips.back().mask)
            cairo_mask_surface(m_cr, clips.back().mask.get(), 0, 0);
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        clips.pop_back();
        --m_context.openClips;
    };
    for (const auto& [depth, object] : list) {
        while (!clips.empty() && depth > clips.back().until)
            endClip();
        const SwfMatrix objectMatrix = Concat(matrix, object.matrix);
        if (object.clipDepth > 0) {
            // A mask's own clip objects add nothing to it; nor do clips
            // beyond the caps, whose objects then draw unclipped.
            if (m_maskOnly || object.clipDepth <= depth || m_context.openClips >= kMaxOpenClips ||
                m_context.clips >= kMaxClipsPerFrame)
                continue;
            ++m_context.clips;
            ++m_context.openClips;
            clips.push_back({object.clipDepth, RenderMask(object, objectMatrix, nesting)});
            cairo_push_group(m_cr);
            continue;
        }
        PaintObject(object, objectMatrix, cxform.Then(object.cxform), nesting);
    }
    while (!clips.empty())
        endClip();
}

void CSwfPainter::PaintObject(const SwfDisplayObject& object, const SwfMatrix& matrix, const SwfCxform& cxform,
                              int nesting)
{
    if (object.character == nullptr)
        return;
    if (const auto* shape = std::get_if<SwfShape>(&object.character->def)) {
        PaintShape(*shape, matrix, cxform);
    } else if (object.sprite && nesting + 1 < kMaxSpriteNesting) {
        PaintList(object.sprite->list, matrix, cxform, nesting + 1);
    }
}

CairoSurface CSwfPainter::RenderMask(const SwfDisplayObject& object, const SwfMatrix& matrix, int nesting)
{
    CairoSurface mask = MakeImageSurface(CAIRO_FORMAT_A8, m_context.width, m_context.height);
    if (!mask)
        return nullptr;
    CairoContext cr(cairo_create(mask.get()));
    CSwfPainter painter(cr.get(), m_context, true);
    painter.PaintObject(object, matrix, SwfCxform{}, nesting);
    cr.reset();
    cairo_surface_flush(mask.get());
    return mask;
}

void CSwfPainter::AddPath(const SwfPath& path)
{
    cairo_new_path(m_cr);
    double x = 0, y = 0;
    for (const SwfPathOp& op : path) {
        const double tx = op.to.x, ty = op.to.y;
        switch (op.kind) {
        case SwfPathOp::Move:
            cairo_move_to(m_cr, tx, ty);
            break;
        case SwfPathOp::Line:
            cairo_line_to(m_cr, tx, ty);
            break;
        case SwfPathOp::Curve: {
            // The quadratic curve as the cubic that traces it.
            const double cx = op.control.x, cy = op.control.y;
            cairo_curve_to(m_cr, x + 2.0 / 3.0 * (cx - x), y + 2.0 / 3.0 * (cy - y), tx + 2.0 / 3.0 * (cx - tx),
                           ty + 2.0 / 3.0 * (cy - ty), tx, ty);
            break;
        }
        }
        x = tx;
        y = ty;
    }
}

bool CSwfPainter::SetFillSource(const SwfFillStyle& style, const SwfCxform& cxform)
{
    switch (style.kind) {
    case SwfFillStyle::Kind::Solid:
        SetSource(m_cr, cxform.Apply(style.colour));
        return true;
    case SwfFillStyle::Kind::Linear:
    case SwfFillStyle::Kind::Radial:
    case SwfFillStyle::Kind::Focal: {
        cairo_matrix_t toGradient;
        if (style.stops.empty() || !InvertedToCairo(style.matrix, toGradient))
            return false;
        const double focal = std::clamp(style.focal, -0.99, 0.99) * kGradientHalf;
        CairoPattern pattern(
            style.kind == SwfFillStyle::Kind::Linear
                ? cairo_pattern_create_linear(-kGradientHalf, 0, kGradientHalf, 0)
                : cairo_pattern_create_radial(style.kind == SwfFillStyle::Kind::Focal ? focal : 0, 0, 0, 0, 0,
                                              kGradientHalf));
        for (const SwfGradientStop& stop : style.stops) {
            const SwfRgba c = cxform.Apply(stop.colour);
            cairo_pattern_add_color_stop_rgba(pattern.get(), stop.offset, c.r / 255.0, c.g / 255.0, c.b / 255.0,
                                              c.a / 255.0);
        }
        cairo_pattern_set_extend(pattern.get(), SpreadMode(style.spread));
        cairo_pattern_set_matrix(pattern.get(), &toGradient);
        if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS)
            return false;
        cairo_set_source(m_cr, pattern.get());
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
        CairoSurface tinted;
        if (!cxform.IsIdentity()) {
            tinted = TintedCopy(surface, cxform);
            if (!tinted)
                return false;
            surface = tinted.get();
        }
        CairoPattern pattern(cairo_pattern_create_for_surface(surface));
        cairo_pattern_set_extend(pattern.get(), style.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern.get(), style.smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_matrix(pattern.get(), &toBitmap);
        if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS)
            return false;
        cairo_set_source(m_cr, pattern.get());
        return true;
    }
    }
    return false;
}

void CSwfPainter::PaintShape(const SwfShape& shape, const SwfMatrix& matrix, const SwfCxform& cxform)
{
    cairo_matrix_t toTarget;
    if (!ToCairo(matrix, toTarget))
        return;
    cairo_set_matrix(m_cr, &toTarget);
    // Target pixels per twip, for line widths.
    const double scale = std::sqrt(std::fabs(toTarget.xx * toTarget.yy - toTarget.xy * toTarget.yx));
    for (const SwfShapeLayer& layer : shape.layers) {
        for (const auto& [index, path] : layer.fillPaths) {
            if (index >= layer.fills.size())
                continue;
            if (m_maskOnly)
                cairo_set_source_rgba(m_cr, 1, 1, 1, 1);
            else if (!SetFillSource(layer.fills[index], cxform))
                continue;
            AddPath(path);
            cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(m_cr);
        }
        if (m_maskOnly)
            continue;
        for (const auto& [index, path] : layer.linePaths) {
            if (index >= layer.lines.size() || !layer.lines[index].solid)
                continue;
            const SwfLineStyle& line = layer.lines[index];
            SetSource(m_cr, cxform.Apply(line.colour));
            // At least one pixel wide, as thin lines are drawn as hairlines.
            const double pixels = std::clamp(line.width * scale, 1.0, kMaxLineWidthPixels);
            cairo_set_line_width(m_cr, pixels / scale);
            cairo_set_line_cap(m_cr, line.startCap == 1   ? CAIRO_LINE_CAP_BUTT
                                     : line.startCap == 2 ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(m_cr, line.join == 1   ? CAIRO_LINE_JOIN_BEVEL
                                      : line.join == 2 ? CAIRO_LINE_JOIN_MITER
                                                       : CAIRO_LINE_JOIN_ROUND);
            cairo_set_miter_limit(m_cr, line.miterLimit);
            AddPath(path);
            cairo_stroke(m_cr);
        }
    }
    cairo_set_source_rgb(m_cr, 0, 0, 0);  // lets go of the last pattern
}
