/*
 * Draws the dice, the item tokens and the broken pieces of a die as cairo vector shapes in a box
 * of 93 x 103. drawDie() and drawItem() both start from drawDieBody() and put their pips, star or
 * symbol around the centre of the top face; the symbols are drawn about a given point and size, so
 * they can also be used elsewhere. For a shattering die, dieShards() cuts the box into wedges, and
 * paintShard() then paints an already rendered picture through one wedge at a time, moved, turned
 * and faded. Nothing is remembered between calls: the result depends on the arguments and the
 * context passed in.
 */
#include "Dice.h"

#include <cmath>

#include "Palette.h"

namespace assetgen {

namespace {

// Body geometry inside the 93 x 103 box: a rounded block whose top face is seen from
// above and whose darker front edge gives it depth.
constexpr double kBodyX = 2.5, kBodyY = 2.5, kBodyW = 88, kBodyH = 98, kRadius = 16;
// The face is 14 shorter than the block of 98, and that strip is the visible front edge.
constexpr double kFaceH = 84;
// The centre of the top face, (46.5, 44.5), not of the whole block. Pips and symbols use it so
// that they look centred on the face.
constexpr double kFaceCx = kBodyX + kBodyW / 2, kFaceCy = kBodyY + kFaceH / 2;

// Both helpers only lay down a path; the caller fills, strokes or clips it. They share the left,
// top, width and radius, so the face covers the upper part of the block exactly.
void bodyPath(cairo_t* cr) { roundedRect(cr, kBodyX, kBodyY, kBodyW, kBodyH, kRadius); }
void facePath(cairo_t* cr) { roundedRect(cr, kBodyX, kBodyY, kBodyW, kFaceH, kRadius); }

}  // namespace

// A value outside 1 to 7 takes the colour of 1, which also keeps the index within the values used
// here.
Rgb dieColor(int value) { return pal::die[(value >= 1 && value <= 7) ? value : 1]; }

// Dark pips on the four light faces, cream pips on the three dark ones.
Rgb pipColor(int value) { return value <= 4 ? pal::ink : pal::cream; }

// Builds the block in layers from back to front, so the order of the steps matters. drawDie() and
// drawItem() pass a glow of 0; drawDie() lays its own glow over the finished face so that it
// brightens the pips too.
void drawDieBody(cairo_t* cr, Rgb c, double glow) {
    cairo_save(cr);
    // Front edge: the whole block in the shaded colour, darker towards the bottom.
    bodyPath(cr);
    // Runs from y 76.5 to 100.5. It starts 10 above the lower edge of the face because the rounded
    // corners of the face let the block show there.
    cairo_pattern_t* edge =
        cairo_pattern_create_linear(0, kBodyY + kFaceH - 10, 0, kBodyY + kBodyH);
    const Rgb e1 = darken(c, 0.28), e2 = darken(c, 0.48);
    cairo_pattern_add_color_stop_rgb(edge, 0, e1.r, e1.g, e1.b);
    cairo_pattern_add_color_stop_rgb(edge, 1, e2.r, e2.g, e2.b);
    cairo_set_source(cr, edge);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so it can be released here; the same
    // goes for the other patterns.
    cairo_pattern_destroy(edge);

    // Top face: lighter at the top, as if lit from above.
    facePath(cr);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, kBodyY, 0, kBodyY + kFaceH);
    // The lower end is the plain die colour, so the face is never darker than c before the later
    // layers.
    const Rgb f1 = lighten(c, 0.24), f2 = c;
    cairo_pattern_add_color_stop_rgb(face, 0, f1.r, f1.g, f1.b);
    cairo_pattern_add_color_stop_rgb(face, 1, f2.r, f2.g, f2.b);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);

    // Bevel: a light inner line along the top face and a dark seam above the front edge.
    roundedRect(cr, kBodyX + 2.5, kBodyY + 2.5, kBodyW - 5, kFaceH - 5, kRadius - 2.5);
    // The path is inset by 2.5 and the line is 2 wide, so it covers the band from 1.5 to 3.5
    // inside the edge.
    setColor(cr, lighten(c, 0.55), 0.55);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, kBodyX + 6, kBodyY + kFaceH + 0.5);
    cairo_line_to(cr, kBodyX + kBodyW - 6, kBodyY + kFaceH + 0.5);
    setColor(cr, darken(c, 0.6), 0.35);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    // Gloss in the upper left.
    cairo_save(cr);
    facePath(cr);
    cairo_clip(cr);
    cairo_translate(cr, kBodyX + 28, kBodyY + 14);
    // Turns the unit circle into an ellipse 52 wide and 20 high. A cairo path survives
    // cairo_restore(), so it can be filled afterwards in normal units.
    cairo_scale(cr, 26, 10);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    setColor(cr, {1, 1, 1}, 0.22);
    cairo_fill(cr);

    if (glow > 0) {
        bodyPath(cr);
        // A glow of 1 or more gives white at 0.75, so the colour of the die still shows through.
        setColor(cr, {1, 1, 1}, std::min(1.0, glow) * 0.75);
        cairo_fill(cr);
    }

    // Crisp outline.
    bodyPath(cr);
    // Comes last so that neither the gloss nor the glow washes out the outline.
    setColor(cr, pal::ink, 0.6);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Pips sit on a grid of -1, 0 and 1 around (cx, cy). On a die at scale 1, value 2 puts them at
// (23.5, 22.5) and (69.5, 66.5). The face colour is needed for the light lip under each pip.
void drawPips(cairo_t* cr, int value, double cx, double cy, double scale, Rgb color, Rgb face) {
    const double dx = 23 * scale, dy = 22 * scale, r = 8.2 * scale;
    std::vector<std::pair<double, double>> at;
    auto add = [&](double x, double y) { at.push_back({cx + x * dx, cy + y * dy}); };
    switch (value) {
        case 1:
            add(0, 0);
            break;
        case 2:
            add(-1, -1);
            add(1, 1);
            break;
        case 3:
            add(-1, -1);
            add(0, 0);
            add(1, 1);
            break;
        case 4:
            add(-1, -1);
            add(1, -1);
            add(-1, 1);
            add(1, 1);
            break;
        case 5:
            add(-1, -1);
            add(1, -1);
            add(0, 0);
            add(-1, 1);
            add(1, 1);
            break;
        // Six pips, and also what any value outside 1 to 5 gets; drawDie() sends 7 to the star
        // instead.
        default:
            add(-1, -1);
            add(1, -1);
            add(-1, 0);
            add(1, 0);
            add(-1, 1);
            add(1, 1);
            break;
    }
    const double rr = value == 1 ? r * 1.35 : r;  // the lone pip is larger, as on real dice
    for (auto [x, y] : at) {
        // A light lip under the pip makes it read as recessed.
        circlePath(cr, x, y + 1.2 * scale, rr);
        setColor(cr, lighten(face, 0.5), 0.7);
        cairo_fill(cr);
        circlePath(cr, x, y, rr);
        setColor(cr, color);
        cairo_fill(cr);
        cairo_save(cr);
        // Clipped to the pip, a circle of the same size moved up by 2.2 shows only its lower arc,
        // which shades the inside of the pip near the bottom. Its upper arc falls outside and is
        // cut away.
        circlePath(cr, x, y, rr);
        cairo_clip(cr);
        circlePath(cr, x, y - 2.2 * scale, rr);
        setColor(cr, pal::ink, 0.35);
        cairo_set_line_width(cr, 2.6 * scale);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

void drawSparkle(cairo_t* cr, double cx, double cy, double size, Rgb color, double alpha) {
    // Four points with an inner radius of 0.28 of the outer one, which makes narrow rays.
    starPath(cr, cx, cy, size, size * 0.28, 4, 0);
    setColor(cr, color, alpha);
    cairo_fill(cr);
}

void drawSevenStar(cairo_t* cr, double cx, double cy, double scale, double angle, double glow) {
    cairo_save(cr);
    // Halo.
    cairo_pattern_t* halo = cairo_pattern_create_radial(cx, cy, 4 * scale, cx, cy, 40 * scale);
    // The glow raises the inner opacity from 0.55 at 0 to 0.9 at 1.
    cairo_pattern_add_color_stop_rgba(halo, 0, 1, 0.93, 0.6, 0.55 + 0.35 * glow);
    // Reaches zero at the same radius of 40 at which the circle ends, so the halo has no visible
    // rim.
    cairo_pattern_add_color_stop_rgba(halo, 1, 1, 0.85, 0.4, 0);
    cairo_set_source(cr, halo);
    circlePath(cr, cx, cy, 40 * scale);
    cairo_fill(cr);
    cairo_pattern_destroy(halo);

    starPath(cr, cx, cy, 31 * scale, 13.5 * scale, 5, angle);
    setColor(cr, pal::ink, 0.85);
    cairo_set_line_width(cr, 4.2 * scale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The outline goes first and the fill covers its inner half, so about 2.1 of the 4.2 stays
    // visible around the star.
    cairo_stroke_preserve(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(cx, cy - 30 * scale, cx, cy + 26 * scale);
    cairo_pattern_add_color_stop_rgb(fill, 0, 1.0, 0.92, 0.55);
    cairo_pattern_add_color_stop_rgb(fill, 1, pal::gold.r, pal::gold.g * 0.92, pal::gold.b * 0.8);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    // Facet highlight on the upper arms.
    starPath(cr, cx, cy - 1.5 * scale, 20 * scale, 8 * scale, 5, angle);
    // The highlight brightens with the same glow as the halo, from 0.28 to 0.58.
    setColor(cr, {1, 1, 1}, 0.28 + 0.3 * glow);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Draws one die with the effects from look: body, then pips or star, then crack, light sweep and
// glow inside the block, and the rim on top. With the effects switched off only the plain die
// remains.
void drawDie(cairo_t* cr, int value, const DieLook& look) {
    // Corrected here so that the colour, the choice of star and the pips all agree on the same
    // value.
    value = (value >= 1 && value <= 7) ? value : 1;
    const Rgb c = dieColor(value);
    drawDieBody(cr, c, 0);
    if (value == 7) {
        drawSevenStar(cr, kFaceCx, kFaceCy, 1.0, look.starAngle, look.starGlow);
        drawSparkle(cr, kBodyX + 14, kBodyY + 15, 5.5, pal::cream, 0.9);
        drawSparkle(cr, kBodyX + kBodyW - 13, kBodyY + kFaceH - 13, 4.5, pal::cream, 0.8);
    } else {
        drawPips(cr, value, kFaceCx, kFaceCy, 1.0, pipColor(value), c);
    }

    cairo_save(cr);
    bodyPath(cr);
    // The sweep and the glow use cairo_paint(), which fills everything not clipped; this keeps
    // them on the die and its surroundings transparent.
    cairo_clip(cr);
    if (look.crack > 0) {
        // Cracks grow from the centre towards the rim.
        const double pts[][6] = {{46, 44, 30, 30, 12, 22},
                                 {46, 44, 62, 26, 78, 10},
                                 {46, 44, 70, 58, 88, 70},
                                 {46, 44, 36, 66, 26, 96},
                                 {46, 44, 20, 50, 4, 58}};
        // Each row above holds three points: the shared start, a bend and an end near the rim.
        cairo_set_line_width(cr, 2.2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (const auto& p : pts) {
            const double t = std::min(1.0, look.crack);
            cairo_move_to(cr, p[0], p[1]);
            // The first half of the growth draws the part up to the bend, the second half the
            // rest. At 0.75 the first crack has passed its bend at (30, 30) and ends at (21, 26),
            // halfway to (12, 22).
            const double mx = p[0] + (p[2] - p[0]) * std::min(1.0, t * 2);
            const double my = p[1] + (p[3] - p[1]) * std::min(1.0, t * 2);
            cairo_line_to(cr, mx, my);
            if (t > 0.5) {
                const double u = (t - 0.5) * 2;
                cairo_line_to(cr, p[2] + (p[4] - p[2]) * u, p[3] + (p[5] - p[3]) * u);
            }
        }
        setColor(cr, pal::ink, 0.85);
        // The path is kept so that a thin light line can run along the middle of the dark one.
        cairo_stroke_preserve(cr);
        setColor(cr, {1, 1, 1}, 0.35);
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
    }
    // Zero is a valid position of the sweep, so only a negative value turns it off.
    if (look.sweep >= 0) {
        // Moves the band from x -60 to 153 as sweep goes from 0 to 1; at 0.5 it is at 46.5, the
        // centre of the face.
        const double x = -60 + look.sweep * 213;
        // The end points differ in y as well, which tilts the band. Beyond both ends the gradient
        // stays transparent, so the paint below adds only the stripe.
        cairo_pattern_t* band = cairo_pattern_create_linear(x - 22, 0, x + 22, -30);
        cairo_pattern_add_color_stop_rgba(band, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(band, 0.5, 1, 1, 1, 0.55);
        cairo_pattern_add_color_stop_rgba(band, 1, 1, 1, 1, 0);
        cairo_set_source(cr, band);
        cairo_paint(cr);
        cairo_pattern_destroy(band);
    }
    if (look.glow > 0) {
        cairo_pattern_t* g = cairo_pattern_create_radial(kFaceCx, kFaceCy, 5, kFaceCx, kFaceCy, 70);
        // White is strongest in the middle and falls to 0.35 at a distance of 70, so a full glow
        // still lightens the corners.
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, std::min(1.0, look.glow) * 0.9);
        cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, std::min(1.0, look.glow) * 0.35);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
    }
    cairo_restore(cr);
    // Drawn after the clip is gone: the line is 3.5 wide on a path inset by 1.5, so it reaches
    // 0.25 past the edge of the block.
    if (look.rim > 0) {
        roundedRect(cr, kBodyX + 1.5, kBodyY + 1.5, kBodyW - 3, kBodyH - 3, kRadius - 1.5);
        setColor(cr, lighten(c, 0.8), std::min(1.0, look.rim));
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
    }
}

// At 0 degrees the tip points up, and since y runs down, positive angles turn it clockwise: 90
// points right.
void drawChevron(cairo_t* cr, double cx, double cy, double size, double angleDeg, Rgb color) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angleDeg * M_PI / 180);
    cairo_move_to(cr, -size, size * 0.45);
    cairo_line_to(cr, 0, -size * 0.45);
    cairo_line_to(cr, size, size * 0.45);
    cairo_set_line_width(cr, size * 0.55);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColor(cr, pal::ink, 0.9);
    // The ink line is 3 wider than the coloured one drawn over it, leaving a border of 1.5. At
    // size 6 that is 6.3 under 3.3.
    cairo_set_line_width(cr, size * 0.55 + 3);
    cairo_stroke_preserve(cr);
    setColor(cr, color);
    cairo_set_line_width(cr, size * 0.55);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Drawn nose up around the origin and then turned by the context. The nose is at -0.5 of the size
// and the tail at 0.3, so the body is not centred on (cx, cy), and the flame reaches further back.
void drawRocket(cairo_t* cr, double cx, double cy, double size, double angleDeg, double flame) {
    const double L = size, W = size * 0.34;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angleDeg * M_PI / 180);  // 0 = nose up
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Painted before the body, which then covers the root of the flame. At size 46 and flame 0.6
    // the flame is about 11.6 long and starts 13.8 below the centre.
    if (flame > 0) {
        const double fl = L * 0.42 * flame;
        cairo_move_to(cr, -W * 0.36, L * 0.3);
        cairo_curve_to(cr, -W * 0.4, L * 0.3 + fl * 0.5, -W * 0.1, L * 0.3 + fl * 0.8, 0,
                       L * 0.3 + fl);
        cairo_curve_to(cr, W * 0.1, L * 0.3 + fl * 0.8, W * 0.4, L * 0.3 + fl * 0.5, W * 0.36,
                       L * 0.3);
        cairo_close_path(cr);
        cairo_pattern_t* f = cairo_pattern_create_linear(0, L * 0.3, 0, L * 0.3 + fl);
        cairo_pattern_add_color_stop_rgba(f, 0, 1, 0.95, 0.6, 1);
        cairo_pattern_add_color_stop_rgba(f, 0.5, 0.96, 0.6, 0.15, 0.95);
        cairo_pattern_add_color_stop_rgba(f, 1, 0.9, 0.3, 0.1, 0);
        cairo_set_source(cr, f);
        cairo_fill(cr);
        cairo_pattern_destroy(f);
    }
    // Fins.
    for (int side = -1; side <= 1; side += 2) {
        // The side factor mirrors the fin, and both fins form one path that is filled and outlined
        // together. Their inner edges lie within the half width of the body, which is painted over
        // them.
        cairo_move_to(cr, side * W * 0.45, L * 0.02);
        cairo_line_to(cr, side * W * 1.0, L * 0.28);
        cairo_line_to(cr, side * W * 0.95, L * 0.38);
        cairo_line_to(cr, side * W * 0.4, L * 0.28);
        cairo_close_path(cr);
    }
    setColor(cr, pal::coral);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Body with nose.
    cairo_move_to(cr, 0, -L * 0.5);
    cairo_curve_to(cr, W * 0.55, -L * 0.38, W * 0.5, -L * 0.15, W * 0.5, L * 0.05);
    cairo_line_to(cr, W * 0.42, L * 0.3);
    cairo_line_to(cr, -W * 0.42, L * 0.3);
    cairo_line_to(cr, -W * 0.5, L * 0.05);
    cairo_curve_to(cr, -W * 0.5, -L * 0.15, -W * 0.55, -L * 0.38, 0, -L * 0.5);
    cairo_close_path(cr);
    // Runs across the body with its lightest point left of the middle, which makes the tube look
    // round.
    cairo_pattern_t* b = cairo_pattern_create_linear(-W * 0.5, 0, W * 0.5, 0);
    cairo_pattern_add_color_stop_rgb(b, 0, 0.8, 0.82, 0.86);
    cairo_pattern_add_color_stop_rgb(b, 0.35, 1, 0.98, 0.95);
    cairo_pattern_add_color_stop_rgb(b, 1, 0.72, 0.74, 0.8);
    cairo_set_source(cr, b);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(b);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Nose cap.
    cairo_move_to(cr, 0, -L * 0.5);
    cairo_curve_to(cr, W * 0.4, -L * 0.41, W * 0.47, -L * 0.33, W * 0.49, -L * 0.26);
    cairo_line_to(cr, -W * 0.49, -L * 0.26);
    cairo_curve_to(cr, -W * 0.47, -L * 0.33, -W * 0.4, -L * 0.41, 0, -L * 0.5);
    cairo_close_path(cr);
    setColor(cr, pal::coral);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    // The line width of 2 set for the body still applies here.
    cairo_stroke(cr);
    // Window.
    circlePath(cr, 0, -L * 0.08, W * 0.24);
    setColor(cr, pal::sky);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    circlePath(cr, -W * 0.07, -L * 0.1, W * 0.08);
    setColor(cr, {1, 1, 1}, 0.8);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A lightPhase of 1 looks the same as 0, so frames spread evenly over that range loop without a
// jump. A beam of 0 leaves the beam out.
void drawUfo(cairo_t* cr, double cx, double cy, double size, double lightPhase, double beam) {
    const double S = size;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (beam > 0) {
        cairo_move_to(cr, -S * 0.16, S * 0.1);
        cairo_line_to(cr, S * 0.16, S * 0.1);
        // The beam widens from 0.32 to 0.76 of the size, and the beam value sets only its length:
        // at size 70 and 0.55 it is about 34.7 long.
        cairo_line_to(cr, S * 0.38, S * 0.1 + S * 0.9 * beam);
        cairo_line_to(cr, -S * 0.38, S * 0.1 + S * 0.9 * beam);
        cairo_close_path(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, S * 0.1, 0, S * 0.1 + S * 0.9 * beam);
        cairo_pattern_add_color_stop_rgba(g, 0, pal::mint.r, pal::mint.g, pal::mint.b, 0.75);
        cairo_pattern_add_color_stop_rgba(g, 1, pal::mint.r, pal::mint.g, pal::mint.b, 0.0);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    // Dome.
    cairo_save(cr);
    cairo_translate(cr, 0, -S * 0.08);
    cairo_scale(cr, S * 0.22, S * 0.2);
    // With y running down, the arc from pi to two pi is the upper half of the circle.
    cairo_arc(cr, 0, 0, 1, M_PI, 2 * M_PI);
    cairo_close_path(cr);
    // The scale is undone before stroking, so the outline is equally thick all round; only the
    // path keeps the stretched shape. The hull and the small highlights use the same steps.
    cairo_restore(cr);
    cairo_pattern_t* glass = cairo_pattern_create_linear(0, -S * 0.28, 0, -S * 0.08);
    cairo_pattern_add_color_stop_rgb(glass, 0, 0.85, 0.96, 1);
    cairo_pattern_add_color_stop_rgb(glass, 1, pal::sky.r * 0.8, pal::sky.g * 0.85, pal::sky.b);
    cairo_set_source(cr, glass);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(glass);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, -S * 0.08, -S * 0.19);
    cairo_scale(cr, S * 0.05, S * 0.035);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    setColor(cr, {1, 1, 1}, 0.85);
    cairo_fill(cr);
    // Hull.
    cairo_save(cr);
    // The hull comes after the dome and hides its flat base.
    cairo_scale(cr, S * 0.5, S * 0.15);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_pattern_t* hull = cairo_pattern_create_linear(0, -S * 0.15, 0, S * 0.15);
    cairo_pattern_add_color_stop_rgb(hull, 0, 0.95, 0.97, 1);
    cairo_pattern_add_color_stop_rgb(hull, 0.5, pal::silver.r, pal::silver.g, pal::silver.b);
    cairo_pattern_add_color_stop_rgb(hull, 1, 0.5, 0.56, 0.68);
    cairo_set_source(cr, hull);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(hull);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Running lights.
    for (int i = 0; i < 5; ++i) {
        const double x = (i - 2) * S * 0.17;
        // The middle light sits lowest, at 0.045 of the size, and the outer two at half that,
        // which follows the curve of the hull.
        const double y = S * 0.045 * (1 - std::abs(i - 2) * 0.25);
        // Each light peaks a fifth of a cycle after the one before it: light 0 is brightest at
        // phase 0, light 2 at 0.4.
        const double on = 0.5 + 0.5 * std::cos((lightPhase - i / 5.0) * 2 * M_PI);
        circlePath(cr, x, y, S * 0.04);
        setColor(cr, mix(pal::goldDeep, {1, 0.95, 0.6}, on));
        cairo_fill_preserve(cr);
        setColor(cr, pal::ink, 0.7);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawHeart(cairo_t* cr, double cx, double cy, double size, Rgb color) {
    const double s = size / 2;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_move_to(cr, 0, s * 0.95);
    // The left lobe runs from the bottom tip up to the notch, and the next curve mirrors it back
    // down, so the two must stay symmetric.
    cairo_curve_to(cr, -s * 1.2, s * 0.1, -s * 1.05, -s * 0.95, 0, -s * 0.45);
    cairo_curve_to(cr, s * 1.05, -s * 0.95, s * 1.2, s * 0.1, 0, s * 0.95);
    cairo_close_path(cr);
    setColor(cr, color);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, -s * 0.42, -s * 0.35);
    cairo_scale(cr, s * 0.2, s * 0.13);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    setColor(cr, {1, 1, 1}, 0.6);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawGem(cairo_t* cr, double cx, double cy, double size, Rgb color) {
    const double s = size / 2;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, -s * 0.55, -s * 0.6);
    cairo_line_to(cr, s * 0.55, -s * 0.6);
    cairo_line_to(cr, s * 0.95, -s * 0.15);
    cairo_line_to(cr, 0, s * 0.9);
    cairo_line_to(cr, -s * 0.95, -s * 0.15);
    cairo_close_path(cr);
    setColor(cr, color);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    // Facets.
    cairo_move_to(cr, -s * 0.95, -s * 0.15);
    cairo_line_to(cr, s * 0.95, -s * 0.15);
    cairo_move_to(cr, -s * 0.25, -s * 0.6);
    cairo_line_to(cr, -s * 0.4, -s * 0.15);
    cairo_line_to(cr, 0, s * 0.9);
    cairo_line_to(cr, s * 0.4, -s * 0.15);
    cairo_line_to(cr, s * 0.25, -s * 0.6);
    setColor(cr, pal::ink, 0.5);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The upper left facet is lightened last; its corners repeat points of the outline and the
    // facet lines.
    cairo_move_to(cr, -s * 0.55, -s * 0.6);
    cairo_line_to(cr, -s * 0.25, -s * 0.6);
    cairo_line_to(cr, -s * 0.4, -s * 0.15);
    cairo_line_to(cr, -s * 0.95, -s * 0.15);
    cairo_close_path(cr);
    setColor(cr, {1, 1, 1}, 0.45);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawClover(cairo_t* cr, double cx, double cy, double size, Rgb color) {
    const double s = size / 2;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Stem.
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, s * 0.1, s * 0.4, s * 0.3, s * 0.7, s * 0.5, s * 0.95);
    setColor(cr, pal::ink, 0.9);
    // A wider ink stroke under the coloured one gives the stem a border of 1.5.
    cairo_set_line_width(cr, s * 0.2 + 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke_preserve(cr);
    setColor(cr, darken(color, 0.2));
    cairo_set_line_width(cr, s * 0.2);
    cairo_stroke(cr);
    for (int i = 0; i < 4; ++i) {
        cairo_save(cr);
        // The leaf is drawn pointing up, so the extra eighth of a turn puts the four leaves on the
        // diagonals.
        cairo_rotate(cr, i * M_PI / 2 + M_PI / 4);
        // A heart-shaped leaf pointing inwards.
        cairo_move_to(cr, 0, -s * 0.05);
        cairo_curve_to(cr, -s * 0.7, -s * 0.35, -s * 0.55, -s * 1.0, 0, -s * 0.72);
        cairo_curve_to(cr, s * 0.55, -s * 1.0, s * 0.7, -s * 0.35, 0, -s * 0.05);
        cairo_close_path(cr);
        setColor(cr, color);
        cairo_fill_preserve(cr);
        setColor(cr, pal::ink, 0.9);
        cairo_set_line_width(cr, 2.2);
        cairo_stroke(cr);
        cairo_move_to(cr, 0, -s * 0.12);
        cairo_line_to(cr, 0, -s * 0.6);
        setColor(cr, lighten(color, 0.5), 0.8);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

// Draws a token on the same block as a die, but in one body colour for all kinds, so the symbol
// alone tells them apart.
void drawItem(cairo_t* cr, int kind) {
    drawDieBody(cr, pal::itemBody, 0);
    // Gold rim marks an item token.
    roundedRect(cr, kBodyX + 3.5, kBodyY + 3.5, kBodyW - 7, kFaceH - 7, kRadius - 3.5);
    // The rim follows the top face, not the whole block, so the front edge stays plain.
    setColor(cr, pal::gold, 0.9);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    const double cx = kFaceCx, cy = kFaceCy;
    switch (kind) {
        case 100:  // column rocket: nose up, chevrons above and below
            drawChevron(cr, cx, cy - 30, 6, 0, pal::gold);
            drawChevron(cr, cx, cy + 31, 6, 180, pal::gold);
            drawRocket(cr, cx, cy - 4, 46, 0, 0.6);
            break;
        case 101:  // UFO
            drawUfo(cr, cx, cy - 2, 70, 0.0, 0.55);
            break;
        case 102:  // row rocket: nose right, chevrons left and right
            drawChevron(cr, cx - 33, cy, 6, -90, pal::gold);
            drawChevron(cr, cx + 34, cy, 6, 90, pal::gold);
            drawRocket(cr, cx + 4, cy, 46, 90, 0.6);
            break;
        case 103:
            drawHeart(cr, cx, cy + 2, 52, pal::coral);
            break;
        case 104:
            drawGem(cr, cx, cy + 1, 54, pal::sky);
            break;
        // Kind 105, and any other kind not listed above, gets the clover.
        default:
            drawClover(cr, cx, cy, 52, pal::mint);
            break;
    }
}

// The same seed and count give the same shards, so the pieces keep their shape from one frame to
// the next. The seed is a copy, and the caller's variable does not change. A count of 0 gives an
// empty list.
std::vector<Shard> dieShards(unsigned seed, int count) {
    // A fan of irregular wedges around a point near the centre, clipped to the box.
    auto rnd = [&seed]() {
        // Unsigned arithmetic wraps around on overflow, which this generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits and scales the remaining 24 to a number from 0 up to, but not
        // including, 1.
        return double(seed >> 8) / double(1u << 24);
    };
    // The break point lies within 5 of (46, 48), well inside the box, so each ray in rim() meets
    // the border in front of it.
    const double ox = 46 + (rnd() - 0.5) * 10, oy = 48 + (rnd() - 0.5) * 10;
    std::vector<double> angles;
    // Each cut stays between 0.3 and 0.7 of its own sector, so the angles always rise and no wedge
    // is empty. With 8 shards a sector is 45 degrees and a wedge spans 27 to 63.
    for (int i = 0; i < count; ++i) angles.push_back((i + 0.3 + rnd() * 0.4) * 2 * M_PI / count);
    auto rim = [&](double a) {
        // Ray from the origin to the box border (margin 1).
        const double dx = std::cos(a), dy = std::sin(a);
        // The nearest border line hit by the ray wins. A direction close to zero is skipped to
        // avoid the division, and at least one of dx and dy is always large enough to replace this
        // start value.
        double t = 1e9;
        if (dx > 1e-9) t = std::min(t, (92 - ox) / dx);
        if (dx < -1e-9) t = std::min(t, (1 - ox) / dx);
        if (dy > 1e-9) t = std::min(t, (102 - oy) / dy);
        if (dy < -1e-9) t = std::min(t, (1 - oy) / dy);
        return std::pair<double, double>{ox + dx * t, oy + dy * t};
    };
    std::vector<Shard> out;
    for (int i = 0; i < count; ++i) {
        // The last wedge ends at the first angle plus a full turn; without that its sweep would
        // run backwards over all the others.
        const double a0 = angles[size_t(i)],
                     a1 = angles[size_t((i + 1) % count)] + (i + 1 == count ? 2 * M_PI : 0);
        Shard s;
        // The break point must stay first, followed by the seven rim points in order: paintShard()
        // finds the two cuts by these positions.
        s.xy = {ox, oy};
        // Sample the rim between the two angles so corners are kept.
        for (int k = 0; k <= 6; ++k) {
            // The last sample uses the angle at which the next shard starts, so neighbouring
            // pieces fit together without a gap.
            auto [x, y] = rim(a0 + (a1 - a0) * k / 6.0);
            s.xy.push_back(x);
            s.xy.push_back(y);
        }
        double sx = 0, sy = 0;
        const size_t n = s.xy.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            sx += s.xy[2 * k];
            sy += s.xy[2 * k + 1];
        }
        // The mean of the eight corner points, not the true centre of area. paintShard() turns and
        // scales the piece around it.
        s.cx = sx / double(n);
        s.cy = sy / double(n);
        out.push_back(std::move(s));
    }
    return out;
}

// Paints one piece of image. The shard's coordinates must be those of the picture, since the
// picture is placed at (0, 0) in the same space.
void paintShard(cairo_t* cr, cairo_surface_t* image, const Shard& shard, double dx, double dy,
                double angleDeg, double scale, double alpha) {
    // Leaves early for an invisible piece. A scale of 0 would also give cairo a matrix it cannot
    // invert and put the context into an error state.
    if (alpha <= 0.001 || scale <= 0.001) return;
    cairo_save(cr);
    // Read from the last call to the first: the pivot moves to the origin, the piece is scaled and
    // turned there, and then goes to its old place plus (dx, dy). In another order the piece would
    // swing around the corner of the picture.
    cairo_translate(cr, shard.cx + dx, shard.cy + dy);
    cairo_rotate(cr, angleDeg * M_PI / 180);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -shard.cx, -shard.cy);
    // Picture and edges are collected in a group so that alpha is applied once to both together;
    // fading them one by one would let the picture show through the edges.
    cairo_push_group(cr);
    cairo_new_path(cr);
    for (size_t k = 0; k + 1 < shard.xy.size(); k += 2) {
        if (k == 0)
            cairo_move_to(cr, shard.xy[k], shard.xy[k + 1]);
        else
            cairo_line_to(cr, shard.xy[k], shard.xy[k + 1]);
    }
    cairo_close_path(cr);
    // Limits the clip to the picture, because the edge lines drawn next are wider than the wedge's
    // own border.
    cairo_save(cr);
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    // Dark broken edges along the two cuts, kept inside the die's own shape.
    const size_t last = shard.xy.size() - 2;
    cairo_new_path(cr);
    // Goes from the first rim point through the break point to the last rim point, so only the two
    // cuts are stroked and not the outer rim.
    cairo_move_to(cr, shard.xy[2], shard.xy[3]);
    cairo_line_to(cr, shard.xy[0], shard.xy[1]);
    cairo_line_to(cr, shard.xy[last], shard.xy[last + 1]);
    cairo_push_group(cr);
    setColor(cr, pal::ink, 0.7);
    cairo_set_line_width(cr, 2.4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);
    // Uses the picture's own alpha as a mask, so no dark line appears where the wedge reaches past
    // the rounded die into the transparent part of the box.
    cairo_mask_surface(cr, image, 0, 0);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace assetgen
