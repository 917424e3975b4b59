/*
 * Makes the animation sheets: for each one a packed texture and a property list that says where
 * each frame lies. addSheetJobs queues one job per sheet; when run, a job lists its frames as a
 * name with a draw function and passes them to writeSheet, which draws, trims, merges and packs
 * them. The frame functions work out a pose from the frame number alone, so frames don't depend on
 * being drawn in order. The chip, duck, score figure and loading die are drawn by functions shared
 * with the single pictures.
 */
#include "Sheets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

#include "Dice.h"
#include "Draw.h"
#include "Pack.h"
#include "Palette.h"
#include "Plist.h"

namespace assetgen {

namespace {

std::string fmt(const char* pattern, int a) {
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, a);
    return buf;
}
// Takes two numbers in the order they stand in the pattern, here value and then frame.
std::string fmt(const char* pattern, int a, int b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// Quick at the start and slow at the end: 0.5 gives 0.75, while 0 and 1 stay as they are.
double easeOut(double t) { return 1 - (1 - t) * (1 - t); }

// A die picture as a surface, for animations that move or cut it.
struct DieImage {
    Surface s{kDieW, kDieH};
    // The surface member exists before the constructor body runs, so the die can be drawn into it
    // at once. The picture lives as long as this object, which has to outlast the painting calls
    // that use it.
    DieImage(int value, const DieLook& look = {}) { drawDie(s.cr(), value, look); }
};

// Paints a 93 x 103 image turned by `angle` around its centre, scaled uniformly so that it
// fits the frame, then squashed (sx, sy) about its bottom edge.
void paintPosed(cairo_t* cr, cairo_surface_t* img, double angleDeg, double scale, double sx,
                double sy, double dx, double dy, double alpha) {
    const double a = angleDeg * M_PI / 180;
    // Width and height of the box around the turned die. At 90 degrees they swap to 103 and 93.
    const double bw = kDieW * std::abs(std::cos(a)) + kDieH * std::abs(std::sin(a));
    const double bh = kDieW * std::abs(std::sin(a)) + kDieH * std::abs(std::cos(a));
    // The scale cancels out of the last two terms, leaving frame size over box size. At 90 degrees
    // that caps the result at 93 / 103, about 0.9, however large a scale is asked for.
    const double fit =
        std::min({scale, scale * kDieW / (bw * scale), scale * kDieH / (bh * scale)});
    cairo_save(cr);
    // Read from the last transform up: the image is centred on the origin, sized, turned, lifted
    // by half its height, squashed and moved to the frame. Because the squash works about y 0,
    // which is then put at the frame's bottom, a flattened die stays on the ground instead of
    // shrinking towards its middle.
    cairo_translate(cr, kDieW / 2.0 + dx, kDieH + dy);
    cairo_scale(cr, sx, sy);
    cairo_translate(cr, 0, -kDieH / 2.0);
    cairo_rotate(cr, a);
    cairo_scale(cr, fit, fit);
    cairo_translate(cr, -kDieW / 2.0, -kDieH / 2.0);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// --- die animations --------------------------------------------------------------------

void diuFrame(cairo_t* cr, int v, int f) {
    // Thrown in from below right: it tumbles, lands with a squash and settles.
    static const double angle[8] = {-160, -118, -76, -40, -14, 0, 0, 0};
    // The tables have one entry for each of the eight frames. Frames 1 to 5 turn and grow, frame 6
    // lands at 1.1 wide and 0.86 high, frame 7 springs back to 0.96 by 1.04 and frame 8 is the die
    // at rest.
    static const double scale[8] = {0.6, 0.67, 0.74, 0.82, 0.9, 1, 1, 1};
    static const double sx[8] = {1, 1, 1, 1, 1, 1.1, 0.96, 1};
    static const double sy[8] = {1, 1, 1, 1, 1, 0.86, 1.04, 1};
    DieImage img(v);
    const int i = f - 1;
    if (i < 4) {  // motion ghost trailing towards where the die comes from
        // The ghost lies 25 degrees behind in the turn, a little smaller and shifted right and
        // down, and is painted first so that the die covers it.
        paintPosed(cr, img.s.surface(), angle[i] - 25, scale[i] * 0.9, 1, 1, 10, 6, 0.22);
    }
    // The die starts 6 above its place and comes down by 1 per frame to 2 above in frame 5; from
    // the landing on it is at 0.
    paintPosed(cr, img.s.surface(), angle[i], scale[i], sx[i], sy[i], 0, i < 5 ? -6 + i : 0, 1);
}

void baoFrame(cairo_t* cr, int v, int f) {
    // Frames 1 to 3 show a whole die that cracks and lights up; from frame 4 on it is in pieces.
    if (f <= 3) {
        DieLook look;
        look.crack = f == 1 ? 0.5 : 1.0;
        look.glow = f == 1 ? 0.0 : (f == 2 ? 0.35 : 0.9);
        look.rim = f == 1 ? 0.3 : 0.8;
        DieImage img(v, look);
        const double s = f == 3 ? 1.0 : 0.97 + 0.015 * f;
        // The 3 degree tilt in frame 2 also makes the die smaller, because paintPosed shrinks a
        // turned die to about 0.95 to keep its corners in the frame. With the step back in frame 3
        // this reads as a shake.
        paintPosed(cr, img.s.surface(), f == 2 ? 3 : 0, s, 1, 1, 0, 0, 1);
        return;
    }
    DieLook look;
    look.glow = 0.25;
    DieImage img(v, look);
    // The seed depends on the value but not on the frame, so all the frames of one value ask for
    // the same cut. A seed that changed per frame would make the pieces change shape in flight.
    const auto shards = dieShards(0x5eed0u + unsigned(v) * 7u, 7);
    const double t = (f - 3) / 5.0;  // 0.2 .. 1
    // Expanding flash ring behind the pieces.
    cairo_save(cr);
    // The ring grows from radius 26 at t 0.2 to 48 at t 1, while its alpha falls to 0, so it is
    // gone by the time it is largest.
    circlePath(cr, 46.5, 50, 14 + 34 * easeOut(t));
    setColor(cr, lighten(dieColor(v), 0.7), 0.85 * (1 - t));
    cairo_set_line_width(cr, 9 * (1 - t) + 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    for (size_t k = 0; k < shards.size(); ++k) {
        const auto& s = shards[k];
        double dx = s.cx - 46.5, dy = s.cy - 50;
        // The lower limit of 1 avoids dividing by zero for a piece whose centre is the middle of
        // the die.
        const double len = std::max(1.0, std::hypot(dx, dy));
        dx /= len;
        dy /= len;
        // Pieces fly apart but stay inside the frame: they shrink and fade as they go.
        const double d = 4 + 14 * easeOut(t);
        // Neighbouring pieces turn opposite ways, and later ones faster: at t 1 the first three
        // have turned -30, 45 and -60 degrees.
        const double turn = (k % 2 ? 1 : -1) * (30 + 15 * double(k)) * t;
        const double sc = 0.9 - 0.5 * t;
        // Pulls the pieces together in step with their shrinking. A piece 20 to the right of the
        // middle at scale 0.5 is moved by -10, so the gaps wouldn't open from the shrinking alone;
        // the flight distance d is added on top.
        const double ox = (s.cx - 46.5) * (sc - 1), oy = (s.cy - 50) * (sc - 1);
        paintShard(cr, img.s.surface(), s, ox + dx * d, oy + dy * d + 6 * t * t, turn, sc,
                   1 - 0.8 * std::pow(t, 1.5));
    }
    // Sparks.
    for (int k = 0; k < 6; ++k) {
        // Six sparks, 60 degrees apart and turned by 0.4 radians as a group, move from the middle
        // out to radius 48 and fade to nothing in the last frame.
        const double a = k * M_PI / 3 + 0.4;
        const double r = 18 + 30 * easeOut(t);
        drawSparkle(cr, 46.5 + std::cos(a) * r, 50 + std::sin(a) * r, 6 * (1 - t) + 1, pal::cream,
                    1 - t);
    }
}

void suikuaiFrame(cairo_t* cr, int v, int f) {
    DieImage img(v);
    const auto shards = dieShards(0xc0ffeeu + unsigned(v) * 13u, 6);
    // Runs from 0 in frame 1 to 1 in frame 28, so the number of frames queued for this sheet has
    // to stay in step with the 27.
    const double t = (f - 1) / 27.0;
    // Full strength up to frame 20, then down by an eighth per frame: frame 24 has 0.5 and frame
    // 28 is fully transparent.
    const double fade = f >= 20 ? 1 - (f - 20) / 8.0 : 1.0;
    for (size_t k = 0; k < shards.size(); ++k) {
        const auto& s = shards[k];
        double dx = s.cx - 46.5, dy = s.cy - 50;
        const double len = std::max(1.0, std::hypot(dx, dy));
        dx /= len;
        dy /= len;
        // The power of 0.7 makes the pieces burst apart early and then slow down, while the fall
        // grows with the square of time and takes over late, as if by gravity.
        const double spread = 5 + 16 * std::pow(t, 0.7);
        const double fall = 14 * t * t;
        const double turn = (k % 2 ? 1 : -1) * (140 + 25 * double(k)) * t;
        // Shards are drawn at 0.72 so they stay in the frame while they spread.
        const double sc = 0.72 * (1 - 0.45 * t);
        const double ox = (s.cx - 46.5) * (sc - 1), oy = (s.cy - 50) * (sc - 1);
        paintShard(cr, img.s.surface(), s, ox + dx * spread, oy + dy * spread + fall, turn, sc,
                   fade);
    }
}

void zhuandFrame(cairo_t* cr, int f) {
    // Frame 66 stops at 65/66 and not at 1, so going back to frame 1 is one more even step and no
    // pose is shown twice.
    const double p = (f - 1) / 66.0;  // loop phase 0..1
    DieLook look;
    look.starAngle = 360 * p;
    // Two full waves per loop, moved into the range 0 to 1. A whole number of waves is needed for
    // the loop to close without a jump.
    look.starGlow = 0.5 + 0.5 * std::sin(2 * M_PI * 2 * p);
    // The shine crosses the face during the first third, frames 1 to 22, with values from 0 to
    // just under 1; after that it is set to -1.
    look.sweep = p < 1.0 / 3 ? p * 3 : -1;
    look.rim = 0.15 + 0.15 * std::sin(2 * M_PI * 2 * p);
    drawDie(cr, 7, look);
}

void guanghuangFrame(cairo_t* cr, int v, int f) {
    // Two pulses in twelve frames, each starting from 0: frame 4 reaches 1, frame 7 is back at 0
    // and frame 10 peaks again. The second half repeats the first, which suits the sharing of
    // equal frames in writeSheet.
    const double g = 0.5 - 0.5 * std::cos(2 * M_PI * 2 * (f - 1) / 12.0);
    DieLook look;
    look.glow = 0.85 * g;
    look.rim = g;
    drawDie(cr, v, look);
    for (int k = 0; k < 4; ++k) {
        // Gives the four corners of a rectangle: odd k is on the right, and the first two are at
        // the top.
        const double x = k % 2 ? 76 : 17, y = k < 2 ? 18 : 74;
        drawSparkle(cr, x, y, 4 + 7 * g, pal::sky, g);
    }
}

void hFrame(cairo_t* cr, int v, int f) {
    // One strength per frame, rising to a peak in frame 4. Frames 2 and 6 have equal strengths, as
    // have 3 and 5, so writeSheet can store those pairs once.
    static const double g[8] = {0.2, 0.55, 0.85, 1.0, 0.85, 0.55, 0.3, 0.1};
    DieLook look;
    look.glow = g[f - 1] * 0.8;
    look.rim = g[f - 1];
    drawDie(cr, v, look);
}

// --- other animations ------------------------------------------------------------------

void duckPlayFrame(cairo_t* cr, int f) {
    // The waiting duck's surroundings: it sits in the middle of this box (its picture is
    // the node's child "full"), so the frames draw water rings, splashes and notes around it.
    const double p = (f - 21) / 10.0;  // 0 .. 0.9, loops
    // The rings and drops are placed around this water line, 72 below the middle of the 200 x 500
    // frame that writeSheet is given for this sheet.
    const double cx = 100, waterY = 322;
    for (int ring = 0; ring < 2; ++ring) {
        // The second ring runs half a loop ahead of the first. fmod brings it back to the start
        // when it passes 1, so one ring is spreading while the other begins.
        const double q = std::fmod(p + ring * 0.5, 1.0);
        cairo_save(cr);
        cairo_translate(cr, cx, waterY);
        cairo_scale(cr, 1, 0.28);
        circlePath(cr, 0, 0, 55 + 45 * q);
        // The flattening is undone before the stroke, so the ring is an ellipse but its line has
        // an even width. At the far end of its growth to radius 100, half the frame's width, it
        // has faded out.
        cairo_restore(cr);
        setColor(cr, pal::sky, 0.7 * (1 - q));
        cairo_set_line_width(cr, 3.5 * (1 - q) + 1);
        cairo_stroke(cr);
    }
    // Splash droplets thrown up on both sides, once per loop.
    for (int side = -1; side <= 1; side += 2) {
        for (int k = 0; k < 3; ++k) {
            // Each further drop runs 0.12 ahead, so the three don't move as one.
            const double q = std::fmod(p + k * 0.12, 1.0);
            const double x = cx + side * (58 + 30 * q + 6 * k);
            // q * (1 - q) gives the arc of a throw: 0 at both ends and 0.25 at the half, where the
            // drop is 35 higher than at its start. The last term sets later drops 8 lower.
            const double y = waterY - 10 - 70 * q * (1 - q) * 2 + 8 * k;
            circlePath(cr, x, y, 4.5 - k);
            setColor(cr, lighten(pal::sky, 0.4), 0.9 * (1 - q));
            cairo_fill(cr);
        }
    }
    // A note rising above the head.
    const double ny = 150 - 60 * p, nx = 128 + 10 * std::sin(p * 2 * M_PI);
    // Full strength up to 0.8, then fading: 0.9, the last phase, gives 0.5. Both branches give 1
    // at 0.8, so the change has no step.
    const double na = p < 0.8 ? 1.0 : (1 - p) * 5;
    cairo_save(cr);
    setColor(cr, pal::gold, na);
    cairo_save(cr);
    cairo_translate(cr, nx, ny);
    cairo_rotate(cr, -0.35);
    // A unit circle stretched to 8 by 6 and tilted makes the head of the note. The stem and flag
    // below are drawn without the tilt, from the same nx and ny.
    cairo_scale(cr, 8, 6);
    circlePath(cr, 0, 0, 1);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, nx + 5.5, ny - 28, 3, 28);
    cairo_fill(cr);
    cairo_move_to(cr, nx + 8.5, ny - 28);
    cairo_curve_to(cr, nx + 18, ny - 22, nx + 20, ny - 14, nx + 14, ny - 8);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_restore(cr);
    drawSparkle(cr, 62, 168 - 30 * p, 7 * (1 - p) + 2, pal::cream, 1 - p);
}

void ufoFrame(cairo_t* cr, int f) {
    // The frame's centre is the station; the saucer rises to hover 40 above it.
    const double cx = 80, cy0 = 60;
    // Frames 1 to 7 are the opening and are played out once in t; the frames from 8 on form the
    // hovering loop.
    if (f <= 7) {
        // The token folds away while the saucer rises out of it.
        const double t = (f - 1) / 6.0;
        Surface token(kDieW, kDieH);
        // The token gets a surface of its own so that it can be shrunk and faded as one picture.
        // Fading its parts one by one would let them show through each other.
        drawItem(token.cr(), 101);
        cairo_save(cr);
        const double s = 1 - 0.6 * t;
        cairo_translate(cr, cx, 100 + 12 * t);
        cairo_scale(cr, s, s);
        cairo_translate(cr, -kDieW / 2.0, -kDieH / 2.0);
        cairo_set_source_surface(cr, token.surface(), 0, 0);
        cairo_paint_with_alpha(cr, 1 - t);
        cairo_restore(cr);
        // Rises from y 98 to 60 while growing from 64 to 140. In frame 7 it has the same place and
        // size as at the start of the hover in frame 8, so the two parts join smoothly.
        drawUfo(cr, cx, 98 - (98 - cy0) * easeOut(t), 64 + 76 * easeOut(t), t, 0);
        return;
    }
    // Covers 31 frames, 8 to 38, and ends at 30/31, one step short of 1. The bob makes two full
    // waves and the beam five, so frame 38 leads straight back to frame 8.
    const double p = (f - 8) / 31.0;
    const double bob = 4 * std::sin(p * 2 * M_PI * 2);
    const double beam = 0.85 + 0.15 * std::sin(p * 2 * M_PI * 5);
    drawUfo(cr, cx, cy0 + bob, 140, p * 4, beam * 0.95);
    for (int k = 0; k < 3; ++k) {
        // Each sparkle rises from y 190 to 95 three times per loop, and the three are a third of a
        // rise apart, so there is a spark at some height in the beam throughout.
        const double q = std::fmod(p * 3 + k / 3.0, 1.0);
        drawSparkle(cr, cx - 22 + 22 * k, 190 - 95 * q, 4, lighten(pal::mint, 0.5), 1 - q);
    }
}

void aircraftFrame(cairo_t* cr, int f) {
    // A paper plane flying to the left; the wing flaps three times per 30 frames.
    const double p = (f - 1) / 30.0;
    // Three whole waves over the 30 frames, so the wing in frame 30 runs on into frame 1.
    const double flap = std::sin(p * 2 * M_PI * 3);
    const double noseX = 10, noseY = 50, tailX = 128;
    cairo_save(cr);
    // Speed lines behind the tail.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int k = 0; k < 3; ++k) {
        // The lines drift 20 to the right and fade, then start again at the left; a third of a
        // cycle between them hides the restart.
        const double off = std::fmod(p * 3 + k / 3.0, 1.0);
        cairo_move_to(cr, 112 + off * 20, 66 + k * 7);
        cairo_line_to(cr, 122 + off * 20, 66 + k * 7);
        setColor(cr, pal::cream, 0.6 * (1 - off));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Lower wing (underside, darker).
    cairo_move_to(cr, noseX, noseY);
    // The lower tip moves against the upper one: with flap 1 they are at y 64 and 38, with flap -1
    // at 76 and 6, so the wings close and open. Lower wing, keel and upper wing are painted in
    // this order so that the nearer part covers the farther one.
    cairo_line_to(cr, tailX, 70 - 6 * flap);
    cairo_line_to(cr, 96, 62);
    cairo_close_path(cr);
    setColor(cr, hex(0xC9CFDD));
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Keel.
    cairo_move_to(cr, noseX, noseY);
    cairo_line_to(cr, 96, 62);
    cairo_line_to(cr, 104, 78 + 2 * flap);
    cairo_close_path(cr);
    setColor(cr, hex(0xA9B2C6));
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_stroke(cr);
    // Upper wing: its tip rises and falls.
    cairo_move_to(cr, noseX, noseY);
    cairo_line_to(cr, tailX, 22 + 16 * flap);
    cairo_line_to(cr, 100, 58);
    cairo_close_path(cr);
    setColor(cr, pal::cream);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_stroke(cr);
    // A coloured crease just inside the upper wing's lower edge; its ends are fixed, so it doesn't
    // move with the flap.
    cairo_move_to(cr, noseX + 6, noseY + 1);
    cairo_line_to(cr, 100, 57);
    setColor(cr, pal::coral, 0.8);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace

// --- shared artwork ----------------------------------------------------------------------

void drawChip(cairo_t* cr, int value, double sweep) {
    // Layers a darker disc, the lit disc, an inner ring and the face, then the optional shine. The
    // dark disc lies 2.5 lower, so only a thin crescent of it shows as the chip's edge. A sweep
    // from 0 to 1 moves the shine across; a negative one leaves it out.
    const Rgb c = dieColor(value);
    const double cx = kChipW / 2.0, cy = kChipH / 2.0 - 1;
    circlePath(cr, cx, cy + 2.5, 24);
    setColor(cr, darken(c, 0.45));
    cairo_fill(cr);
    circlePath(cr, cx, cy, 24);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, cy - 24, 0, cy + 24);
    const Rgb a = lighten(c, 0.35), b = c;
    cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    setColor(cr, pal::ink, 0.7);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    circlePath(cr, cx, cy, 18.5);
    setColor(cr, lighten(c, 0.6), 0.8);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Value 7 shows the star in place of pips.
    if (value == 7) {
        drawSevenStar(cr, cx, cy, 0.5, 0, 0.3);
    } else {
        drawPips(cr, value, cx, cy, 0.42, pipColor(value), c);
    }
    if (sweep >= 0) {
        cairo_save(cr);
        circlePath(cr, cx, cy, 24);
        cairo_clip(cr);
        // The middle of the band goes from x -20 at sweep 0 to 76 at sweep 1. The clip keeps it on
        // the disc, and as both end stops are transparent, painting the whole clip area colours
        // only the band.
        const double x = -20 + sweep * 96;
        cairo_pattern_t* band = cairo_pattern_create_linear(x - 12, 0, x + 12, -16);
        cairo_pattern_add_color_stop_rgba(band, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(band, 0.5, 1, 1, 1, 0.7);
        cairo_pattern_add_color_stop_rgba(band, 1, 1, 1, 1, 0);
        cairo_set_source(cr, band);
        cairo_paint(cr);
        cairo_pattern_destroy(band);
        cairo_restore(cr);
        // In the eight-frame chip animation the sweep is (f - 1) / 7, so the sparkle shows in
        // frames 4, 5 and 6, at 0.43, 0.57 and 0.71.
        if (sweep > 0.35 && sweep < 0.75) drawSparkle(cr, cx + 14, cy - 14, 7, {1, 1, 1}, 0.9);
    }
}

void drawScoreFigure(cairo_t* cr, int stage, const std::string& fontPath) {
    (void)fontPath;
    // A little pip-headed figure on a pedestal; each hundred points adds a star above it,
    // and stage 5 cheers with both arms up.
    const double cx = kManW / 2.0;
    const bool cheer = stage >= 5;
    // Negative is up. Body, head and arms take the full 5, the feet only 2 and the stars half, so
    // the cheering figure stretches its legs instead of just sliding upwards.
    const double hop = cheer ? -5 : 0;
    // Pedestal.
    roundedRect(cr, cx - 26, 96, 52, 12, 5);
    setColor(cr, pal::goldDeep);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.85);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    // Legs.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx - 7, 80 + hop);
    cairo_line_to(cr, cx - 9, 95 + hop * 0.4);
    cairo_move_to(cr, cx + 7, 80 + hop);
    cairo_line_to(cr, cx + 9, 95 + hop * 0.4);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    // Arms.
    if (cheer) {
        cairo_move_to(cr, cx - 12, 62 + hop);
        cairo_line_to(cr, cx - 24, 44 + hop);
        cairo_move_to(cr, cx + 12, 62 + hop);
        cairo_line_to(cr, cx + 24, 44 + hop);
    } else {
        cairo_move_to(cr, cx - 12, 62);
        cairo_line_to(cr, cx - 20, 78);
        cairo_move_to(cr, cx + 12, 62);
        cairo_line_to(cr, cx + 22, 50);
    }
    setColor(cr, pal::ink);
    // Ink at width 7 under cream at 4 gives the arms a dark edge of 1.5. They are drawn before the
    // body, which hides their inner ends.
    cairo_set_line_width(cr, 7);
    cairo_stroke_preserve(cr);
    setColor(cr, pal::cream);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // Body.
    roundedRect(cr, cx - 13, 56 + hop, 26, 28, 9);
    setColor(cr, pal::coral);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Head: a tiny die face.
    roundedRect(cr, cx - 14, 30 + hop, 28, 26, 9);
    setColor(cr, pal::cream);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_stroke(cr);
    circlePath(cr, cx - 5.5, 41 + hop, 2.6);
    circlePath(cr, cx + 5.5, 41 + hop, 2.6);
    setColor(cr, pal::ink);
    cairo_fill(cr);
    // y points down, so the arc from 0.15 to 0.85 of pi is the lower part of the circle and makes
    // a smile.
    cairo_arc(cr, cx, 45 + hop, 5.5, 0.15 * M_PI, 0.85 * M_PI);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Stars for the hundreds reached.
    const int stars = std::min(stage, 5);
    for (int k = 0; k < stars; ++k) {
        // Five fixed places spread over a half circle above the head, filled from the left: the
        // first is at 198 degrees and the third at 270, straight up. Stars already won keep their
        // place as the stage rises.
        const double a = M_PI + (k + 0.5) * M_PI / 5;
        const double sx = cx + std::cos(a) * 36, sy = 34 + std::sin(a) * 24 + hop * 0.5;
        starPath(cr, sx, sy, 8, 3.6, 5, 0);
        setColor(cr, pal::ink, 0.8);
        cairo_set_line_width(cr, 2);
        cairo_stroke_preserve(cr);
        setColor(cr, pal::gold);
        cairo_fill(cr);
    }
}

void drawLoadingDie(cairo_t* cr, int face) {
    // Tumbling: each face is shown a sixth of a turn further on.
    Surface img(kDieW, kDieH);
    drawDie(img.cr(), face);
    // Face 1 stands upright and face 6 has turned 300 degrees, so one more step of 60 returns to
    // the start of the loop.
    const double angle = (face - 1) * 60.0;
    cairo_save(cr);
    cairo_translate(cr, kLoadW / 2.0, kLoadH - 10);
    cairo_scale(cr, 1, 0.25);
    // The factor pi / 90 doubles the angle, as the die's outline repeats after half a turn. The
    // shadow has radius 34 at 0 and 180 degrees and 28 at the other steps.
    circlePath(cr, 0, 0, 30 + 4 * std::cos(angle * M_PI / 90));
    cairo_restore(cr);
    setColor(cr, pal::ink, 0.35);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, kLoadW / 2.0, kLoadH / 2.0 - 6);
    cairo_rotate(cr, angle * M_PI / 180);
    // The die turns inside the frame here, so it is made smaller: its diagonal of about 139 comes
    // down to about 103.
    cairo_scale(cr, 0.74, 0.74);
    cairo_translate(cr, -kDieW / 2.0, -kDieH / 2.0);
    cairo_set_source_surface(cr, img.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// All coordinates are relative to (cx, cy), and the scale applies to line widths too, so a small
// duck keeps its proportions. The parts are painted from back to front, with the wing last. A wing
// value of 0 is the resting pose.
void drawDuck(cairo_t* cr, double cx, double cy, double s, double wing) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, s, s);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const Rgb body = hex(0xFFD84D), bodyDark = hex(0xE9A923), beak = hex(0xF08A24);
    // Body: a round teardrop with a raised tail.
    cairo_move_to(cr, -70, 10);
    cairo_curve_to(cr, -78, -18, -60, -30, -48, -8);
    cairo_curve_to(cr, -30, -28, 30, -30, 58, -4);
    cairo_curve_to(cr, 80, 16, 66, 62, 20, 68);
    cairo_curve_to(cr, -20, 74, -62, 60, -70, 10);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, -30, 0, 70);
    cairo_pattern_add_color_stop_rgb(g, 0, body.r, body.g, body.b);
    cairo_pattern_add_color_stop_rgb(g, 1, bodyDark.r, bodyDark.g, bodyDark.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    setColor(cr, pal::ink, 0.95);
    cairo_set_line_width(cr, 3.5);
    cairo_stroke(cr);
    // Head.
    circlePath(cr, 26, -42, 34);
    setColor(cr, body);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.95);
    cairo_stroke(cr);
    // Beak.
    cairo_move_to(cr, 52, -40);
    cairo_curve_to(cr, 72, -46, 84, -38, 80, -30);
    cairo_curve_to(cr, 74, -22, 60, -24, 50, -28);
    cairo_close_path(cr);
    setColor(cr, beak);
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.95);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_move_to(cr, 54, -32);
    cairo_line_to(cr, 76, -33);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Eye and cheek.
    circlePath(cr, 32, -50, 6);
    setColor(cr, pal::ink);
    cairo_fill(cr);
    circlePath(cr, 34, -52, 2);
    setColor(cr, {1, 1, 1});
    cairo_fill(cr);
    circlePath(cr, 20, -32, 7);
    setColor(cr, pal::coral, 0.45);
    cairo_fill(cr);
    // Wing.
    cairo_save(cr);
    cairo_translate(cr, -8, 18);
    // Turns the wing about (-8, 18) on the body. Raising the value by 1 adds 0.35 radians,
    // counter-clockwise on screen.
    cairo_rotate(cr, -0.25 - 0.35 * wing);
    cairo_move_to(cr, -36, -6);
    cairo_curve_to(cr, -20, -30, 20, -26, 32, 0);
    cairo_curve_to(cr, 14, 22, -22, 22, -36, -6);
    cairo_close_path(cr);
    setColor(cr, hex(0xFFE680));
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink, 0.9);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_move_to(cr, -18, 2);
    cairo_curve_to(cr, -6, -6, 8, -6, 18, 2);
    setColor(cr, bodyDark, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_restore(cr);
}

// --- sheet writer --------------------------------------------------------------------------

void writeSheet(Output& out, const std::string& folder, const std::string& sheet, int fw, int fh,
                const std::vector<SheetFrame>& frames) {
    // Each frame is drawn whole, then only its non-transparent part is kept.
    std::vector<std::unique_ptr<Surface>> drawn;
    // boxes, drawn and slot have one entry per frame, while unique, source and placed have one per
    // stored rectangle; slot leads from the first kind of index to the second.
    std::vector<Box> boxes;
    for (const SheetFrame& f : frames) {
        drawn.push_back(std::make_unique<Surface>(fw, fh));
        f.draw(drawn.back()->cr());
        boxes.push_back(opaqueBox(drawn.back()->surface()));
    }
    // Frames whose kept pixels are the same (a pulse that comes back) share one rectangle.
    std::map<std::string, size_t> seen;
    std::vector<size_t> slot(frames.size());
    std::vector<Box> unique;
    std::vector<size_t> source;  // the first frame of each slot
    for (size_t i = 0; i < frames.size(); ++i) {
        // The key is made from the pixels inside the trimmed box. Where that box sat in the frame
        // is kept apart in boxes, so frames that share a rectangle still get their own offset.
        const std::string key = boxPixels(drawn[i]->surface(), boxes[i]);
        // The size of unique is the number the next rectangle will get. If the key is already
        // known, emplace changes nothing and returns the earlier entry, whose number is then used.
        auto [it, fresh] = seen.emplace(key, unique.size());
        if (fresh) {
            unique.push_back(boxes[i]);
            source.push_back(i);
        }
        slot[i] = it->second;
    }
    std::vector<Box> placed;
    int tw = 1, th = 1;
    packTight(unique, placed, tw, th);
    Surface tex(tw, th);
    PlistWriter pl;
    pl.beginDict().key("texture").string(sheet + ".png").key("frames").beginDict();
    for (size_t k = 0; k < unique.size(); ++k) {
        const Box &b = unique[k], &p = placed[k];
        cairo_t* cr = tex.cr();
        cairo_save(cr);
        // Copies the pixels as they are, transparent ones included, instead of blending them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        // Shifts the frame so that its box lands on the packed place: a box at (10, 4) that goes
        // to (50, 20) needs the frame's origin at (40, 16). The rectangle then limits the copy to
        // that box.
        cairo_set_source_surface(cr, drawn[source[k]]->surface(), p.x - b.x, p.y - b.y);
        cairo_rectangle(cr, p.x, p.y, p.w, p.h);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        // The place in the texture comes from the shared slot, the offset from the frame itself.
        const Box &b = boxes[i], &p = placed[slot[i]];
        pl.key(frames[i].name).beginDict();
        pl.key("x").integer(p.x).key("y").integer(p.y).key("w").integer(p.w).key("h").integer(p.h);
        // With the offset and the full frame size a reader can put the trimmed part back where it
        // was drawn; without them the frames of an animation would jump about.
        pl.key("offsetX").integer(b.x).key("offsetY").integer(b.y);
        pl.key("sourceW").integer(fw).key("sourceH").integer(fh);
        pl.endDict();
    }
    // Closes the frames dictionary and then the root.
    pl.endDict().endDict();
    out.write(folder + "/" + sheet + ".png", tex.png());
    out.write(folder + "/" + sheet + ".plist", pl.finish());
}

// Queues one job per sheet. The frame counts given here have to agree with the ranges the draw
// functions divide by or index with; names are built from the same numbers.
void addSheetJobs(JobList& jobs) {
    // Holding jobs by reference is enough for this helper, as it is used only within this
    // function. The queued lambda runs later and copies what it needs; of the pattern it copies
    // just the pointer, so callers must pass string literals.
    auto perValue = [&jobs](const std::string& sheet, const char* pattern, int count,
                            void (*draw)(cairo_t*, int, int)) {
        jobs.push_back({"res/" + sheet, [=](Output& out) {
                            std::vector<SheetFrame> frames;
                            // All frames of value 1 come first, then those of value 2 and so on:
                            // the sheet with 8 frames per value lists 56.
                            for (int v = 1; v <= 7; ++v)
                                for (int f = 1; f <= count; ++f)
                                    frames.push_back(
                                        {fmt(pattern, v, f), [=](cairo_t* cr) { draw(cr, v, f); }});
                            writeSheet(out, "res", sheet, kDieW, kDieH, frames);
                        }});
    };
    // diuFrame and hFrame read tables of eight entries, so their count can't be raised without
    // extending those tables.
    perValue("diu", "diu%d_%d.png", 8, diuFrame);
    perValue("baozha", "bao%d_%d.png", 8, baoFrame);
    perValue("suikuai", "suikuai%d_%d.png", 28, suikuaiFrame);
    perValue("guanghuang", "huang%d_%d.png", 12, guanghuangFrame);
    perValue("huang", "h%d_%d.png", 8, hFrame);

    jobs.push_back({"res/shaizi", [](Output& out) {
                        std::vector<SheetFrame> frames;
                        for (int f = 1; f <= 66; ++f)
                            frames.push_back({fmt("zhuand1_%d.png", f),
                                              [f](cairo_t* cr) { zhuandFrame(cr, f); }});
                        writeSheet(out, "res", "shaizi", kDieW, kDieH, frames);
                    }});
    jobs.push_back({"res/drop", [](Output& out) {
                        std::vector<SheetFrame> frames;
                        for (int v = 1; v <= 7; ++v)
                            for (int f = 1; f <= 8; ++f)
                                frames.push_back({fmt("jin%d_%d.png", v, f), [v, f](cairo_t* cr) {
                                                      // Eight frames take the sweep from 0 to 1, so the
                                                      // shine starts on the left and has crossed over by
                                                      // the last one.
                                                      drawChip(cr, v, (f - 1) / 7.0);
                                                  }});
                        writeSheet(out, "res", "drop", kChipW, kChipH, frames);
                    }});
    jobs.push_back({"res/man", [](Output& out) {
                        std::vector<SheetFrame> frames;
                        const std::string font = out.fontPath();
                        for (int k = 1; k <= 5; ++k)
                            frames.push_back({fmt("man%d.png", k), [k, font](cairo_t* cr) {
                                                  drawScoreFigure(cr, k, font);
                                              }});
                        writeSheet(out, "res", "man", kManW, kManH, frames);
                    }});
    jobs.push_back({"res/duckPlay", [](Output& out) {
                        std::vector<SheetFrame> frames;
                        // The numbering starts at 21, and duckPlayFrame subtracts the same 21 to
                        // get its phase; the two must be changed together.
                        for (int f = 21; f <= 30; ++f)
                            frames.push_back({fmt("d_duck_play%d.png", f),
                                              [f](cairo_t* cr) { duckPlayFrame(cr, f); }});
                        writeSheet(out, "res", "duckPlay", 200, 500, frames);
                    }});
    jobs.push_back({"res/loading", [](Output& out) {
                        std::vector<SheetFrame> frames;
                        for (int k = 1; k <= 6; ++k)
                            frames.push_back({fmt("dice%d.png", k),
                                              [k](cairo_t* cr) { drawLoadingDie(cr, k); }});
                        writeSheet(out, "res", "loading", kLoadW, kLoadH, frames);
                    }});
    jobs.push_back(
        {"res/ufo", [](Output& out) {
             std::vector<SheetFrame> frames;
             // 38 frames: 7 for the opening and 31 for the hovering loop in ufoFrame.
             for (int f = 1; f <= 38; ++f)
                 frames.push_back({fmt("d_ufo_%d.png", f), [f](cairo_t* cr) { ufoFrame(cr, f); }});
             writeSheet(out, "res", "ufo", 160, 200, frames);
         }});
    jobs.push_back({"res/AirCraft", [](Output& out) {
                        std::vector<SheetFrame> frames;
                        for (int f = 1; f <= 30; ++f)
                            frames.push_back({fmt("aircraft%d.png", f),
                                              [f](cairo_t* cr) { aircraftFrame(cr, f); }});
                        writeSheet(out, "res", "AirCraft", 140, 100, frames);
                    }});
    jobs.push_back(
        {"res/dicedui", [](Output& out) {
             // Every die and item token in one texture (the loading scene warms it).
             std::vector<SheetFrame> frames;
             for (int v : {1, 2, 3, 4, 5, 6, 7})
                 frames.push_back({fmt("dicedui%d.png", v), [v](cairo_t* cr) { drawDie(cr, v); }});
             for (int k = 100; k <= 105; ++k)
                 frames.push_back({fmt("dicedui%d.png", k), [k](cairo_t* cr) { drawItem(cr, k); }});
             // The seven dice and six items use one frame size, so all thirteen fit a single call.
             writeSheet(out, "res", "dicedui", kDieW, kDieH, frames);
         }});
}

}  // namespace assetgen
