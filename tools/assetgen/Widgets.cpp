/*
 * Paints panels, buttons and icons onto a caller's cairo context as stacked fills and strokes.
 * Panels and buttons lay down a shadow first, then a vertical gradient body, then highlights and
 * edges, so reordering the calls would hide layers. Icons are drawn separately, over whatever is
 * already there. Only the icon code saves and restores the context; the rest leaves its source and
 * line width changed.
 */
#include "Widgets.h"

#include <cmath>

#include "Palette.h"

namespace assetgen {

void drawPanel(cairo_t* cr, int w, int h, double m, double radius, Rgb top, Rgb bottom, Rgb rim,
               double rimWidth) {
    softShadow(
        cr, w, h,
        [&](cairo_t* c) {
            roundedRect(c, m, m, w - 2 * m, h - 2 * m, radius);
            cairo_fill(c);
        },
        int(m * 0.9), 0, m * 0.35, pal::ink, 0.55);
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, radius);
    // The gradient spans the panel's own edges, not the picture's, so both end colours show in
    // full: h 200 and m 20 give y 20 to 180.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, m, 0, h - m);
    cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    if (rimWidth > 0) {
        // A stroke straddles its path, so the path moves in by half the rim width to keep the rim
        // inside the panel. With m 20 and rimWidth 6 it runs at 23 and paints 20 to 26.
        roundedRect(cr, m + rimWidth / 2, m + rimWidth / 2, w - 2 * m - rimWidth,
                    h - 2 * m - rimWidth, radius - rimWidth / 2);
        setColor(cr, rim);
        cairo_set_line_width(cr, rimWidth);
        cairo_stroke(cr);
    }
    // Inner highlight along the top edge.
    roundedRect(cr, m + rimWidth + 2, m + rimWidth + 2, w - 2 * m - 2 * rimWidth - 4,
                h - 2 * m - 2 * rimWidth - 4, radius - rimWidth - 2);
    setColor(cr, {1, 1, 1}, 0.07);
    // With m 20 and rimWidth 6 the rim ends at 26 and this line covers 27 to 29, leaving one pixel
    // of body between them.
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void drawButtonBase(cairo_t* cr, int w, int h, double radius, Rgb color) {
    // The face is shortened by depth so that the darker front edge shows below it. With h 64 the
    // front edge ends at y 59 and the face at 54, a 5 pixel strip.
    const double m = 4, depth = 6;
    softShadow(
        cr, w, h,
        [&](cairo_t* c) {
            roundedRect(c, m, m + 2, w - 2 * m, h - 2 * m - 2, radius);
            cairo_fill(c);
        },
        5, 0, 2, pal::ink, 0.5);
    // Front edge.
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m - 1, radius);
    setColor(cr, darken(color, 0.4));
    cairo_fill(cr);
    // Face.
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m - depth, radius);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, m, 0, h - m - depth);
    const Rgb a = lighten(color, 0.25);
    cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(g, 1, color.r, color.g, color.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Gloss.
    roundedRect(cr, m + 6, m + 4, w - 2 * m - 12, (h - 2 * m - depth) * 0.38, radius * 0.7);
    setColor(cr, {1, 1, 1}, 0.18);
    cairo_fill(cr);
    // Stroked last, around the front edge shape, so that one outline encloses both face and edge.
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m - 1, radius);
    setColor(cr, pal::ink, 0.75);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void drawRoundButtonBase(cairo_t* cr, int size, Rgb color) {
    drawButtonBase(cr, size, size, size / 2.0, color);
}

void drawIcon(cairo_t* cr, Icon icon, double cx, double cy, double size, Rgb color) {
    const double s = size / 2;
    // Undoes the translation, line style and colour changes at the end. In between, shapes use
    // fractions of s from the centre, with y growing downwards.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColor(cr, color);
    // The floor keeps small icons legible: size 20 would give 2.4 and gets 2.5, while size 50
    // gives 6.
    const double lw = std::max(2.5, size * 0.12);
    cairo_set_line_width(cr, lw);
    switch (icon) {
        case Icon::Speaker:
        case Icon::SpeakerOff: {
            cairo_move_to(cr, -s * 0.85, -s * 0.32);
            cairo_line_to(cr, -s * 0.45, -s * 0.32);
            cairo_line_to(cr, 0, -s * 0.75);
            cairo_line_to(cr, 0, s * 0.75);
            cairo_line_to(cr, -s * 0.45, s * 0.32);
            cairo_line_to(cr, -s * 0.85, s * 0.32);
            cairo_close_path(cr);
            cairo_fill(cr);
            if (icon == Icon::Speaker) {
                // The fill above emptied the path; otherwise cairo would join the arc to it with a
                // line.
                cairo_arc(cr, s * 0.1, 0, s * 0.38, -0.9, 0.9);
                cairo_stroke(cr);
                cairo_arc(cr, s * 0.1, 0, s * 0.72, -0.9, 0.9);
                cairo_stroke(cr);
            } else {
                setColor(cr, pal::coral);
                cairo_move_to(cr, s * 0.28, -s * 0.35);
                cairo_line_to(cr, s * 0.92, s * 0.35);
                cairo_move_to(cr, s * 0.92, -s * 0.35);
                cairo_line_to(cr, s * 0.28, s * 0.35);
                cairo_stroke(cr);
            }
            break;
        }
        case Icon::Restart: {
            // Sweeps 1.8 pi, or 324 degrees, clockwise on screen, leaving a 36 degree gap near the
            // top. The arrowhead is built around the arc's starting point.
            cairo_arc(cr, 0, 0, s * 0.68, -M_PI * 0.35, M_PI * 1.45);
            cairo_stroke(cr);
            const double a = -M_PI * 0.35;
            const double x = std::cos(a) * s * 0.68, y = std::sin(a) * s * 0.68;
            cairo_move_to(cr, x + s * 0.42, y - s * 0.02);
            cairo_line_to(cr, x - s * 0.05, y - s * 0.05);
            cairo_line_to(cr, x + s * 0.12, y + s * 0.42);
            cairo_close_path(cr);
            // Keeps the path so that the stroke can go round the same triangle, softening its
            // corners with the round joins.
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, lw * 0.5);
            cairo_stroke(cr);
            break;
        }
        case Icon::Close:
            cairo_move_to(cr, -s * 0.55, -s * 0.55);
            cairo_line_to(cr, s * 0.55, s * 0.55);
            cairo_move_to(cr, s * 0.55, -s * 0.55);
            cairo_line_to(cr, -s * 0.55, s * 0.55);
            cairo_set_line_width(cr, lw * 1.2);
            cairo_stroke(cr);
            break;
        case Icon::Check:
            cairo_move_to(cr, -s * 0.62, 0);
            cairo_line_to(cr, -s * 0.15, s * 0.48);
            cairo_line_to(cr, s * 0.65, -s * 0.5);
            cairo_set_line_width(cr, lw * 1.2);
            cairo_stroke(cr);
            break;
        case Icon::Play:
            cairo_move_to(cr, -s * 0.45, -s * 0.65);
            cairo_line_to(cr, s * 0.7, 0);
            cairo_line_to(cr, -s * 0.45, s * 0.65);
            cairo_close_path(cr);
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, lw * 0.6);
            cairo_stroke(cr);
            break;
        case Icon::Video:
            // The body ends at 0.35 s and the lens starts at 0.4 s, which keeps a thin gap between
            // them.
            roundedRect(cr, -s * 0.9, -s * 0.55, s * 1.25, s * 1.1, s * 0.2);
            cairo_fill(cr);
            cairo_move_to(cr, s * 0.4, -s * 0.1);
            cairo_line_to(cr, s * 0.92, -s * 0.45);
            cairo_line_to(cr, s * 0.92, s * 0.45);
            cairo_line_to(cr, s * 0.4, s * 0.1);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
    }
    cairo_restore(cr);
}

}  // namespace assetgen
