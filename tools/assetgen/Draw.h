// Drawing helpers shared by every picture module: colours, an owned cairo image surface,
// rounded shapes, stars, a box blur for soft shadows and glows, and outlined text rendered
// from the generator's TrueType face. Everything here may be used from any worker thread;
// each job draws on its own surfaces.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

namespace assetgen {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

constexpr Rgb hex(unsigned v) {
    return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);
Rgb lighten(Rgb c, double t);  // towards white
Rgb darken(Rgb c, double t);   // towards black

// An ARGB32 image surface with its context, cleared to transparent.
class Surface {
public:
    Surface(int w, int h);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return w_; }
    int height() const { return h_; }
    std::string png() const;

private:
    int w_, h_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void setColor(cairo_t* cr, Rgb c, double alpha = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void starPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points,
              double rotationDeg);
void circlePath(cairo_t* cr, double cx, double cy, double r);

// Blurs the whole surface (three box passes, close to a Gaussian of sigma ~ radius / 1.7).
void blurSurface(cairo_surface_t* surface, int radius);

// Draws `shape` (a path filled by the callback with any opaque colour) blurred by `radius`,
// tinted with `color` at `alpha`, offset by (dx, dy), under whatever the context draws next.
void softShadow(cairo_t* cr, int w, int h, const std::function<void(cairo_t*)>& shape, int radius,
                double dx, double dy, Rgb color, double alpha);

// Text in the generator's face (DejaVu Sans Bold). Sizes are in pixels.
void useFont(cairo_t* cr, const std::string& fontPath, double size);
double textWidth(cairo_t* cr, const std::string& text);
// Centred on (cx, cy) by the ink box; outline drawn first (width 0 = none), then the fill.
void outlinedText(cairo_t* cr, const std::string& fontPath, const std::string& text, double size,
                  double cx, double cy, Rgb fill, Rgb outline, double outlineWidth,
                  double fillAlpha = 1.0);

}  // namespace assetgen
