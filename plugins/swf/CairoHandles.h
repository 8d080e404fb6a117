// Owners of the cairo objects the renderer makes, so that each is released
// once on every path.
#pragma once

#include <cairo.h>

#include <memory>

struct CairoSurfaceDestroyer {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroyer>;

struct CairoContextDestroyer {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using CairoContext = std::unique_ptr<cairo_t, CairoContextDestroyer>;

struct CairoPatternDestroyer {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoPatternDestroyer>;

// A new image surface, or null when cairo could not make it.
inline CairoSurface MakeImageSurface(cairo_format_t format, int width, int height)
{
    CairoSurface surface(cairo_image_surface_create(format, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        surface.reset();
    return surface;
}
