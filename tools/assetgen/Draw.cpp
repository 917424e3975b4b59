/*
 * Builds cairo paths, blurs pixels and sets text for the picture code. The path functions only add
 * a closed outline to the context, so the caller sets a colour and fills or strokes it. A soft
 * shadow is drawn on a temporary surface, blurred there in memory and then used as a mask on the
 * target context. Text goes through one font face that is opened on first use and shared by the
 * whole process, while the other drawing state belongs to the context passed in.
 */
#include "Draw.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "Png.h"

namespace assetgen {

// Linear per channel and not clamped: t = 0 gives a, t = 1 gives b, and a t outside 0..1 runs past
// them. Darkening a channel of 0.8 by 0.25 gives 0.6.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb lighten(Rgb c, double t) { return mix(c, {1, 1, 1}, t); }
Rgb darken(Rgb c, double t) { return mix(c, {0, 0, 0}, t); }

Surface::Surface(int w, int h)
    : w_(w),
      h_(h),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
      cr_(cairo_create(surface_)) {
    // Cairo reports a failed creation through the status of the returned surface, not through a
    // null pointer.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cairo: cannot create a surface");
}

Surface::~Surface() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::string Surface::png() const { return encodePng(surface_); }

void setColor(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius above half the shorter side would make the corner arcs overlap. With w = 40, h = 10
    // and r = 8 it becomes 5, which gives a capsule.
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void starPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points,
              double rotationDeg) {
    cairo_new_sub_path(cr);
    // Cairo's y axis points down, so subtracting a quarter turn puts the first outer tip straight
    // up, and a positive rotation turns the star clockwise.
    const double base = rotationDeg * M_PI / 180 - M_PI / 2;
    for (int i = 0; i < points * 2; ++i) {
        const double r = (i % 2 == 0) ? rOuter : rInner;
        // Outer and inner vertices alternate at equal angles: 5 points make 10 vertices, 36
        // degrees apart.
        const double a = base + i * M_PI / points;
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

void circlePath(cairo_t* cr, double cx, double cy, double r) {
    // Without a new sub-path, cairo_arc would draw a line from the current point to the start of
    // the circle.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_close_path(cr);
}

namespace {

// One horizontal box pass over premultiplied ARGB words (integer sums: reproducible).
void boxPass(std::vector<uint32_t>& px, int w, int h, int r, bool horizontal) {
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    // The results overwrite the pixels in place, so the window reads from this copy; otherwise it
    // would subtract values that are already blurred.
    std::vector<uint32_t> line(static_cast<size_t>(n));
    const int div = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uint32_t& {
            return horizontal ? px[size_t(l) * size_t(w) + size_t(i)]
                              : px[size_t(i) * size_t(w) + size_t(l)];
        };
        for (int i = 0; i < n; ++i) line[size_t(i)] = at(i);
        int64_t sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Pixels beyond the ends count as transparent but the divisor stays the same, so
            // shapes fade towards the surface edge.
            if (i < 0 || i >= n) return;
            const uint32_t p = line[size_t(i)];
            for (int c = 0; c < 4; ++c) sum[c] += sign * int64_t((p >> (c * 8)) & 0xff);
        };
        for (int i = -r; i <= r; ++i) add(i, 1);
        for (int i = 0; i < n; ++i) {
            uint32_t out = 0;
            // Adding half the divisor rounds to nearest. With r = 1, a lone 255 becomes (255 + 1)
            // / 3 = 85 in three neighbouring pixels. All four channels round alike, so colour
            // stays at or below alpha, as premultiplied pixels require.
            for (int c = 0; c < 4; ++c) out |= uint32_t((sum[c] + div / 2) / div) << (c * 8);
            at(i) = out;
            // Sliding the window by one pixel keeps the cost per pixel independent of r.
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    }
}

}  // namespace

void blurSurface(cairo_surface_t* surface, int radius) {
    if (radius <= 0) return;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface),
              h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * size_t(w) + size_t(x)] =
                reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride))[x];
    // Each pass uses half the radius, at least 1. A radius of 6 gives r = 3, a 7-pixel window, and
    // three passes spread ink up to 9 pixels each way.
    const int r = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(px, w, h, r, true);
        boxPass(px, w, h, r, false);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride))[x] =
                px[size_t(y) * size_t(w) + size_t(x)];
    // Pairs with the flush above: cairo must finish its drawing before the pixels are read, and be
    // told afterwards that they changed.
    cairo_surface_mark_dirty(surface);
}

void softShadow(cairo_t* cr, int w, int h, const std::function<void(cairo_t*)>& shape, int radius,
                double dx, double dy, Rgb color, double alpha) {
    Surface tmp(w, h);
    cairo_set_source_rgba(tmp.cr(), 0, 0, 0, 1);
    // The blur happens inside this w x h surface, so a shape close to its border has its soft edge
    // cut off there.
    shape(tmp.cr());
    blurSurface(tmp.surface(), radius);
    cairo_save(cr);
    setColor(cr, color, alpha);
    // The mask takes just the alpha of the blurred shape; the tint comes from the source colour
    // set above.
    cairo_mask_surface(cr, tmp.surface(), dx, dy);
    cairo_restore(cr);
}

namespace {

struct SharedFace {
    cairo_font_face_t* face = nullptr;
};

// One cairo face for the whole run. Cairo locks the FreeType face around every use, so
// the workers may share it; it is never freed (the process ends first).
cairo_font_face_t* fontFace(const std::string& path) {
    static std::once_flag once;
    static SharedFace shared;
    // The path counts only until a face has been opened; later calls get that same face whatever
    // they pass. If opening throws, the flag stays unset and the next call tries again.
    std::call_once(once, [&] {
        FT_Library lib = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&lib) || FT_New_Face(lib, path.c_str(), 0, &face))
            throw std::runtime_error("freetype: cannot open " + path);
        shared.face = cairo_ft_font_face_create_for_ft_face(face, 0);
    });
    return shared.face;
}

}  // namespace

// Changes the context's font until the caller restores it. Hinting is off so that glyph shapes and
// advances scale smoothly instead of snapping to whole pixels.
void useFont(cairo_t* cr, const std::string& fontPath, double size) {
    cairo_set_font_face(cr, fontFace(fontPath));
    cairo_set_font_size(cr, size);
    cairo_font_options_t* opt = cairo_font_options_create();
    cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, opt);
    cairo_font_options_destroy(opt);
}

// Measures the ink, not the advance, with the font currently set on the context, so useFont comes
// first.
double textWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.width;
}

void outlinedText(cairo_t* cr, const std::string& fontPath, const std::string& text, double size,
                  double cx, double cy, Rgb fill, Rgb outline, double outlineWidth,
                  double fillAlpha) {
    cairo_save(cr);
    useFont(cr, fontPath, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_new_path(cr);
    // The bearings lead from the text origin to the ink box. With cx = 50, width 20 and x_bearing
    // 2, the origin lands at 38 and the ink covers 40 to 60.
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
    cairo_text_path(cr, text.c_str());
    if (outlineWidth > 0) {
        setColor(cr, outline);
        // A stroke is centred on the path and the fill then covers its inner half, so double the
        // width leaves outlineWidth visible outside. With a fillAlpha below 1 the inner half shows
        // through.
        cairo_set_line_width(cr, outlineWidth * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    setColor(cr, fill, fillAlpha);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace assetgen
