/*
 * Draws static text and edit fields on a cairo context, with the font's own outlines where it has
 * them and with a Pango device font otherwise. Static text goes run by run; a field first gets its
 * border and clip, is then split into paragraphs and is laid out by PaintEmbedded or PaintDevice.
 * Outlines are placed in twips and device text in pixels of 20 twips, so the unit of a length
 * depends on the branch it is in. SetMatrix replaces the context's matrix instead of adding to it,
 * so each caller passes the complete mapping.
 */
#include "plugins/swf/SwfTextPainter.h"

#include "plugins/swf/SwfCairoPath.h"
#include "plugins/swf/SwfFieldText.h"
#include "shared/TextConvert.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A field lays out at most this much of its text.
constexpr std::size_t kMaxFieldTextBytes = 64 * 1024;
// Fields keep their text this far (in pixels) inside their box.
constexpr double kGutter = 2;

// The owners below hold one reference or object each; unique_ptr skips the deleter for null, so a
// failed creation needs no special case.
struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using PangoContextOwner = std::unique_ptr<PangoContext, GObjectUnref>;
using PangoLayoutOwner = std::unique_ptr<PangoLayout, GObjectUnref>;
struct FontDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;
struct AttrListUnref {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
using AttrList = std::unique_ptr<PangoAttrList, AttrListUnref>;
struct FontOptionsDestroy {
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
using FontOptions = std::unique_ptr<cairo_font_options_t, FontOptionsDestroy>;

// False when the matrix cannot be used, and the caller then draws nothing. Cairo answers a matrix
// without an inverse with an error that stays on the context and stops all later drawing, so it
// must be caught here. A scale of 1e-8 on both axes, for example, has a determinant of 1e-16 and
// is refused.
bool SetMatrix(cairo_t* cr, const SwfMatrix& m)
{
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
        if (!std::isfinite(v) || std::fabs(v) > 1e9)
            return false;
    }
    const double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-14)
        return false;
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, m.a, m.b, m.c, m.d, m.tx, m.ty);
    cairo_set_matrix(cr, &matrix);
    return true;
}

// A mask needs only the covered area, so it is painted opaque white and neither the text's colour
// nor the colour transform can thin it out.
void SetColour(cairo_t* cr, SwfRgba colour, const SwfCxform& cxform, bool maskOnly)
{
    if (maskOnly) {
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        return;
    }
    const SwfRgba c = cxform.Apply(colour);
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// One glyph of `font` with its origin at (x, y) and its EM square `height`
// twips high, in the space `matrix` maps.
void FillGlyph(cairo_t* cr, const SwfFont& font, uint32_t index, double x, double y, double height,
               const SwfMatrix& matrix)
{
    // The index comes from the movie and may lie past the font's glyphs. An empty outline, such as
    // a space, has nothing to fill, and the EM square must be positive to divide by.
    if (index >= font.glyphs.size() || font.glyphs[index].empty() || font.emSquare <= 0)
        return;
    // A height of 240 twips on an EM square of 1024 gives 0.234375 twips for each font unit.
    const double scale = height / font.emSquare;
    if (!SetMatrix(cr, Concat(matrix, SwfMatrix{scale, 0, 0, scale, x, y})))
        return;
    // Cairo maps points as they are added, so the matrix has to be set before the path. The fill
    // then clears the path for the next glyph.
    AddSwfPath(cr, font.glyphs[index]);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
}

// The advance of a glyph in twips at `height`.
double Advance(const SwfFont& font, std::optional<uint32_t> glyph, double height)
{
    const double em = font.emSquare > 0 ? font.emSquare : 1024;
    if (glyph && *glyph < font.advances.size())
        return font.advances[*glyph] * height / em;
    // Stands in for a character without a glyph or an advance: at a height of 240 it leaves 144
    // twips.
    return height * 0.6;
}

// The characters of UTF-8 text as code points.
std::vector<uint32_t> CodePoints(const std::string& text)
{
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < text.size();)
        out.push_back(NextUtf8Char(text, i));
    return out;
}

// A field's text in its embedded glyphs: lines broken at line ends and, for
// a wrapping field, between words; each line aligned within `width`.
void PaintEmbedded(cairo_t* cr, const SwfEditText& field, const std::vector<SwfFieldParagraph>& paragraphs,
                   const SwfMatrix& matrix, double left, double top, double width)
{
    const SwfFont& font = *field.font;
    const double height = field.height;
    const double em = font.emSquare > 0 ? font.emSquare : 1024;
    // A font without its own metrics gets 0.9 and 0.25 of the EM square: at a height of 240 that
    // is 216 above the baseline and 60 below, so lines lie 276 twips apart before leading.
    const double ascent = (font.ascent > 0 ? font.ascent : em * 0.9) * height / em;
    const double descent = (font.descent > 0 ? font.descent : em * 0.25) * height / em;
    double baseline = top + ascent;
    for (const SwfFieldParagraph& paragraph : paragraphs) {
        const std::vector<uint32_t> codes = CodePoints(paragraph.plain);
        std::size_t start = 0;
        bool first = true;
        // The test includes the end itself, so an empty paragraph, or one ending in a line end,
        // still takes up a blank line.
        while (start <= codes.size()) {
            const double indent = first ? field.indent : 0;
            // The line: up to a line end, or the last break that fits.
            std::size_t end = start;
            std::size_t lastBreak = start;
            double lineWidth = 0;
            double widthAtBreak = 0;
            while (end < codes.size() && codes[end] != '\n') {
                const double advance = Advance(font, font.GlyphOf(codes[end]), height);
                // Asking for end > start puts at least one character on every wrapped line;
                // without it a character wider than the field would keep the loop from moving on.
                if (field.wordWrap && lineWidth + advance > width - indent && end > start) {
                    // With a width of 1000 and advances of 200, "ab cdef" overflows at "e"; the
                    // line goes back to the break after the space, 600 wide, and the next one
                    // starts at "c". A word with no break before it is cut where it overflows.
                    if (lastBreak > start) {
                        end = lastBreak;
                        lineWidth = widthAtBreak;
                    }
                    break;
                }
                lineWidth += advance;
                ++end;
                if (codes[end - 1] == ' ') {
                    lastBreak = end;
                    widthAtBreak = lineWidth;
                }
            }
            // Negative when an unwrapped line is wider than the field; right and centred text then
            // starts further left and the field's clip cuts it. A line of 600 in 1000 leaves 400,
            // so it moves by 400 or 200.
            const double room = width - indent - lineWidth;
            double x = left + indent;
            if (paragraph.align == 1)
                x += room;
            else if (paragraph.align == 2)
                x += room / 2;
            for (std::size_t i = start; i < end; ++i) {
                const auto glyph = font.GlyphOf(codes[i]);
                if (glyph)
                    FillGlyph(cr, font, *glyph, x, baseline, height, matrix);
                // The same advance as in the measuring loop, also for characters without a glyph,
                // so that the drawn line is as wide as the one that was aligned.
                x += Advance(font, glyph, height);
            }
            baseline += ascent + descent + field.leading;
            first = false;
            if (end >= codes.size())
                break;
            // A line end is stepped over; a wrapped line goes on at the character that did not
            // fit.
            start = end < codes.size() && codes[end] == '\n' ? end + 1 : end;
        }
    }
}

// A Pango context drawing on `cr`: a point is a pixel, and outlines are
// neither hinted nor rounded, since the text may be scaled or turned.
PangoContextOwner DeviceContext(cairo_t* cr)
{
    // Pango takes the transformation that `cr` has at this moment, so callers set their matrix
    // before asking for a context.
    PangoContextOwner context(pango_cairo_create_context(cr));
    if (!context)
        return context;
    pango_cairo_context_set_resolution(context.get(), 72);
    FontOptions options(cairo_font_options_create());
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context.get(), options.get());
    return context;
}

// The device font of `family` (a field's name for it), `height` twips high,
// bold and italic as `font` says.
FontDescription DeviceFont(const std::string& family, double height, const SwfFont* font)
{
    FontDescription description(pango_font_description_new());
    pango_font_description_set_family(description.get(), DeviceFontFamily(family).c_str());
    // An absolute size is in Pango units, 1024 to a pixel: 240 twips are 12 pixels, or 12288.
    pango_font_description_set_absolute_size(description.get(), height / 20.0 * PANGO_SCALE);
    if (font != nullptr && font->bold)
        pango_font_description_set_weight(description.get(), PANGO_WEIGHT_BOLD);
    if (font != nullptr && font->italic)
        pango_font_description_set_style(description.get(), PANGO_STYLE_ITALIC);
    return description;
}

// Static text whose font has no outlines: each glyph's character in the
// device font of the font's name, its origin on the run's baseline.
void PaintDeviceGlyphs(cairo_t* cr, const SwfGlyphRun& run, const SwfMatrix& matrix)
{
    const SwfFont& font = *run.font;
    // One unit of this space is 20 twips, which is why the positions below are divided by 20.
    if (font.name.empty() || !SetMatrix(cr, Concat(matrix, SwfMatrix{20, 0, 0, 20, 0, 0})))
        return;
    PangoContextOwner context = DeviceContext(cr);
    if (!context)
        return;
    const FontDescription description = DeviceFont(font.name, run.height, &font);
    PangoLayoutOwner layout(pango_layout_new(context.get()));
    pango_layout_set_font_description(layout.get(), description.get());
    double x = run.x;
    for (const SwfGlyphEntry& glyph : run.glyphs) {
        // A glyph without a character code draws nothing, but its advance below still counts.
        if (glyph.index < font.codes.size() && font.codes[glyph.index] != 0) {
            const char16_t code = font.codes[glyph.index];
            const std::string text = WideToUtf8(std::u16string_view(&code, 1));
            pango_layout_set_text(layout.get(), text.c_str(), -1);
            // Pango places a layout by its top, so it is raised by the distance to its baseline: a
            // run at 400 twips with a baseline 9 pixels down starts at 20 - 9 = 11.
            const double baseline = double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
            cairo_move_to(cr, x / 20.0, run.y / 20.0 - baseline);
            pango_cairo_show_layout(cr, layout.get());
        }
        // The movie's advance, not the device font's, keeps the glyphs where the text was laid
        // out.
        x += glyph.advance;
    }
}

// A field's text in a device font, paragraph by paragraph, in a user space
// of pixels at the field's own scale.
void PaintDevice(cairo_t* cr, const SwfEditText& field, const std::vector<SwfFieldParagraph>& paragraphs,
                 double left, double top, double width)
{
    PangoContextOwner context = DeviceContext(cr);
    if (!context)
        return;
    std::string family = field.font != nullptr ? field.font->name : field.fontClass;
    if (family.empty())
        family = "_serif";
    const FontDescription description = DeviceFont(family, field.height, field.font);

    double y = top;
    bool first = true;
    for (const SwfFieldParagraph& paragraph : paragraphs) {
        PangoLayoutOwner layout(pango_layout_new(context.get()));
        pango_layout_set_font_description(layout.get(), description.get());
        PangoAttrList* attributes = nullptr;
        char* text = nullptr;
        // Markup that does not parse falls back to the plain text. On success the layout takes its
        // own copy of the text and its own reference to the attributes, so both are released here.
        if (pango_parse_markup(paragraph.markup.c_str(), -1, 0, &attributes, &text, nullptr, nullptr)) {
            AttrList owned(attributes);
            pango_layout_set_text(layout.get(), text, -1);
            pango_layout_set_attributes(layout.get(), owned.get());
            g_free(text);
        } else {
            pango_layout_set_text(layout.get(), paragraph.plain.c_str(), -1);
        }
        if (field.wordWrap) {
            // Margins can make the width negative, which Pango would take as no wrapping at all;
            // hence at least one pixel.
            pango_layout_set_width(layout.get(), static_cast<int>(std::max(1.0, width) * PANGO_SCALE));
            pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
            pango_layout_set_alignment(layout.get(), paragraph.align == 1   ? PANGO_ALIGN_RIGHT
                                                     : paragraph.align == 2 ? PANGO_ALIGN_CENTER
                                                                            : PANGO_ALIGN_LEFT);
            pango_layout_set_justify(layout.get(), paragraph.align == 3);
        }
        pango_layout_set_indent(layout.get(), static_cast<int>(field.indent / 20.0 * PANGO_SCALE));
        // Spaces only the lines inside one layout; the gap between paragraphs is added by hand
        // below.
        pango_layout_set_spacing(layout.get(), static_cast<int>(field.leading / 20.0 * PANGO_SCALE));
        PangoRectangle logical;
        pango_layout_get_extents(layout.get(), nullptr, &logical);
        const double textWidth = double(logical.width) / PANGO_SCALE;
        double x = left;
        // Without a set width Pango has no box to align in, so the whole layout is moved: 80
        // pixels of text in 200 go right by 120, or by 60 when centred.
        if (!field.wordWrap && paragraph.align == 1)
            x += width - textWidth;
        else if (!field.wordWrap && paragraph.align == 2)
            x += (width - textWidth) / 2;
        if (!first)
            y += field.leading / 20.0;
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout.get());
        y += double(logical.height) / PANGO_SCALE;
        first = false;
    }
}

}  // namespace

void PaintSwfText(cairo_t* cr, const SwfText& text, const SwfMatrix& matrix, const SwfCxform& cxform,
                  bool maskOnly)
{
    const SwfMatrix textMatrix = Concat(matrix, text.matrix);
    for (const SwfGlyphRun& run : text.runs) {
        if (run.font == nullptr)
            continue;
        SetColour(cr, run.colour, cxform, maskOnly);
        if (!run.font->HasOutlines()) {
            PaintDeviceGlyphs(cr, run, textMatrix);
            continue;
        }
        // Starts from the run's own x, which the parser has already carried over from the run
        // before where none was given.
        double x = run.x;
        for (const SwfGlyphEntry& glyph : run.glyphs) {
            FillGlyph(cr, *run.font, glyph.index, x, run.y, run.height, textMatrix);
            x += glyph.advance;
        }
    }
}

void PaintSwfEditText(cairo_t* cr, const SwfEditText& field, const SwfMatrix& matrix, const SwfCxform& cxform,
                      bool maskOnly)
{
    const SwfRect& b = field.bounds;
    if (!(b.xmax > b.xmin) || !(b.ymax > b.ymin))
        return;
    // Pixels at the field's own scale: a twentieth of its twips.
    if (!SetMatrix(cr, Concat(matrix, SwfMatrix{20, 0, 0, 20, 0, 0})))
        return;
    const double x0 = b.xmin / 20.0, y0 = b.ymin / 20.0;
    const double w = (double(b.xmax) - b.xmin) / 20.0, h = (double(b.ymax) - b.ymin) / 20.0;
    // Saved after the matrix is set, so the restore at the end lifts the clip and returns to this
    // pixel space.
    cairo_save(cr);
    if (field.border && !maskOnly) {
        cairo_rectangle(cr, x0, y0, w, h);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        const SwfRgba black = cxform.Apply({0, 0, 0, 255});
        cairo_set_source_rgba(cr, black.r / 255.0, black.g / 255.0, black.b / 255.0, black.a / 255.0);
        double pixel = 1, unused = 0;
        // Turns one device pixel into this space's units, whatever the rotation: at a scale of 4
        // the line is 0.25 wide. The rectangle is then inset by half of that, so the stroke stays
        // inside the bounds.
        cairo_device_to_user_distance(cr, &pixel, &unused);
        const double line = std::hypot(pixel, unused);
        cairo_set_line_width(cr, line);
        cairo_rectangle(cr, x0 + line / 2, y0 + line / 2, w - line, h - line);
        cairo_stroke(cr);
    }
    cairo_rectangle(cr, x0, y0, w, h);
    // Cairo keeps the clip in device space, so it still holds when the embedded branch changes the
    // matrix.
    cairo_clip(cr);
    std::string text = field.text.substr(0, kMaxFieldTextBytes);
    const auto paragraphs = SplitFieldText(text, field.html, field.align, field.password, cxform);
    // Set after the border, which leaves its own colour as the source.
    SetColour(cr, field.colour, cxform, maskOnly);
    // The margins are twips, the gutter pixels: a box 200 wide with margins of 100 twips each
    // leaves 200 - 4 - 10 = 186 for text, starting 7 from its left side.
    const double left = x0 + kGutter + field.leftMargin / 20.0;
    const double width = w - 2 * kGutter - (field.leftMargin + field.rightMargin) / 20.0;
    const bool embedded = field.useOutlines && field.font != nullptr && field.font->HasOutlines();
    // PaintEmbedded works in twips and builds each glyph's mapping from `matrix` itself, so the
    // pixel lengths are multiplied by 20 again.
    if (embedded) {
        // Glyphs are drawn in twips.
        if (SetMatrix(cr, matrix))
            PaintEmbedded(cr, field, paragraphs, matrix, left * 20, (y0 + kGutter) * 20, width * 20);
    } else {
        PaintDevice(cr, field, paragraphs, left, y0 + kGutter, width);
    }
    cairo_restore(cr);
}
