// Single pictures named by the game: dice and item tokens, chips, shadows, prompts, the
// tutorial veils and hand, item icons and boards, the duck, the score figure, the meter bar,
// the sound buttons and the house-ad frames.
#include <cmath>
#include <cstdio>
#include <vector>

#include "Dice.h"
#include "Draw.h"
#include "Layout.h"
#include "Output.h"
#include "Palette.h"
#include "Sheets.h"
#include "Widgets.h"

namespace assetgen {

namespace {

// The pattern goes to snprintf as the format, so it must hold exactly one int conversion. A result
// longer than 95 characters would be cut off, not written past the buffer.
std::string fmt(const char* pattern, int a) {
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, a);
    return buf;
}

using DrawFn = std::function<void(cairo_t*, const std::string& font)>;

// Nothing is drawn here: the call only queues a job, named after the path it will write. The
// lambda copies rel, the size and the draw function because it runs later, when the caller's
// locals are gone. Each run draws on a new surface of its own and asks the Output for the font
// path at that point.
void picture(JobList& jobs, const std::string& rel, int w, int h, DrawFn draw) {
    jobs.push_back({rel, [=](Output& out) {
                        Surface s(w, h);
                        draw(s.cr(), out.fontPath());
                        out.write(rel, s.png());
                    }});
}

// Draws in a local frame whose origin is the middle of the index fingertip, from back to front:
// curled fingers, palm, index finger, cuff. The press marks come last, in plain picture
// coordinates. Moving a part in this order changes which outlines stay visible.
void drawHand(cairo_t* cr, bool pressed) {
    // Fingertip at the top-left corner (the hand sprite's anchor is (0, 1), its top left).
    cairo_save(cr);
    // The order matters: the origin is first put at (7, 6) and then turned, so the tip stays there
    // whatever the angle. At -28 degrees the finger runs from the tip down and to the right.
    cairo_translate(cr, 7, 6);
    cairo_rotate(cr, -28 * M_PI / 180);
    // The scale works about the same origin, so a pressed hand gets shorter and narrower while its
    // fingertip keeps pointing at the same pixel.
    if (pressed) cairo_scale(cr, 0.94, 0.9);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const Rgb skin = hex(0xFFE3C4);
    // Strokes first and fills second with the same path, so the skin hides the inner half of the
    // line and 1.6 of the 3.2 units remain outside. The fill also clears the path for the next
    // part.
    auto outline = [&] {
        setColor(cr, pal::ink, 0.95);
        cairo_set_line_width(cr, 3.2);
        cairo_stroke_preserve(cr);
        setColor(cr, skin);
        cairo_fill(cr);
    };
    // Curled fingers.
    for (int k = 0; k < 3; ++k) {
        // The fingers start at x 12, 25.5 and 39 and are 15 wide, so neighbours overlap by 1.5 and
        // leave no gap. Their lower ends are covered by the palm drawn next.
        roundedRect(cr, 12 + k * 13.5, 44 + k * 2, 15, 30, 7.5);
        outline();
    }
    // Palm and thumb.
    cairo_move_to(cr, -11, 50);
    cairo_curve_to(cr, -26, 46, -30, 60, -20, 70);
    cairo_curve_to(cr, -14, 78, -10, 86, -10, 96);
    cairo_line_to(cr, 48, 100);
    cairo_curve_to(cr, 56, 88, 56, 74, 52, 60);
    cairo_line_to(cr, 11, 56);
    cairo_close_path(cr);
    outline();
    // Index finger.
    roundedRect(cr, -11, 0, 22, 66, 11);
    // Painted after the palm, so that the finger's lower end, down to y 66, lies over the palm's
    // edge and the finger looks as if it were in front.
    outline();
    cairo_move_to(cr, -5, 12);
    cairo_line_to(cr, 5, 12);
    setColor(cr, pal::ink, 0.35);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Cuff.
    roundedRect(cr, -14, 96, 66, 18, 6);
    // outline() can't be used here because it fills with the skin colour; the stroke-then-fill
    // order is the same.
    setColor(cr, pal::ink, 0.95);
    cairo_set_line_width(cr, 3.2);
    cairo_stroke_preserve(cr);
    setColor(cr, pal::coral);
    cairo_fill(cr);
    // Leaves the turned and scaled frame, since the marks below are given in picture pixels around
    // the tip at (7, 6).
    cairo_restore(cr);
    if (pressed) {
        // Little press marks around the fingertip.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColor(cr, pal::gold);
        cairo_set_line_width(cr, 3);
        // Each row is one line as start x, start y, end x, end y. All three become separate pieces
        // of one path and are stroked together.
        const double marks[][4] = {{26, 8, 36, 4}, {24, 20, 34, 24}, {14, 28, 16, 38}};
        for (const auto& m : marks) {
            cairo_move_to(cr, m[0], m[1]);
            cairo_line_to(cr, m[2], m[3]);
        }
        cairo_stroke(cr);
    }
}

// Paints a dark veil over the whole screen, cuts soft-edged holes for the given stations and adds
// a gold frame around them. A key holds two digits: the tens go to stationY and the units to
// stationX, so 12 means stationX(2) and stationY(1). The cut has to come before the frame, or it
// would run over finished artwork.
void drawVeil(cairo_t* cr, const std::vector<int>& openKeys) {
    using namespace layout;
    const Rgb veil = hex(0x0B0F1A);
    setColor(cr, veil, 0.88);
    cairo_paint(cr);
    // With no keys the veil stays closed all over, which is what stage 0 asks for.
    if (openKeys.empty()) return;
    // Adds the hole shapes to the path of whichever context is passed, without painting. The
    // radius grows along with the sides to keep the corners evenly spaced: grow 6 turns 93 x 103
    // with radius 18 into 105 x 115 with radius 24. Overlapping shapes merge when they are filled
    // in one go.
    auto holes = [&](cairo_t* c, double grow) {
        for (int k : openKeys) {
            const double x = stationX(k % 10), y = picY(stationY(k / 10));
            roundedRect(c, x - 46.5 - grow, y - 51.5 - grow, 93 + 2 * grow, 103 + 2 * grow,
                        18 + grow);
        }
    };
    Surface mask(kScreenW, kScreenH);
    cairo_set_source_rgba(mask.cr(), 0, 0, 0, 1);
    holes(mask.cr(), 6);
    cairo_fill(mask.cr());
    // The blur is applied to a separate mask, so only the edge of the cut becomes soft and the
    // veil's even colour isn't touched.
    blurSurface(mask.surface(), 6);
    cairo_save(cr);
    // DEST_OUT lowers what is already painted by the mask's alpha: full mask removes the veil,
    // half mask leaves half of it. The save and restore around it bring back normal painting,
    // which the gold frame needs further down.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_mask_surface(cr, mask.surface(), 0, 0);
    cairo_restore(cr);
    // One gold outline around the union of the holes (neighbouring holes share it).
    Surface ring(kScreenW, kScreenH);
    setColor(ring.cr(), pal::gold, 0.9);
    // The frame is a filled shape with a smaller one cut out of it, 10.5 against 7.5, which leaves
    // a band 3 wide. Stroking each hole instead would draw lines across the places where
    // neighbours overlap.
    holes(ring.cr(), 10.5);
    cairo_fill(ring.cr());
    cairo_set_operator(ring.cr(), CAIRO_OPERATOR_DEST_OUT);
    cairo_set_source_rgba(ring.cr(), 0, 0, 0, 1);
    holes(ring.cr(), 7.5);
    cairo_fill(ring.cr());
    cairo_set_source_surface(cr, ring.surface(), 0, 0);
    cairo_paint(cr);
}

// Scales with the given size: at 140 the centre is 70, the disc has radius 56 and the shadow
// circle sits 4 lower with radius 57.4. Kinds 100 and 101 have their own picture; any other kind
// gets the sideways rocket.
void drawItemIcon(cairo_t* cr, int kind, int size) {
    const double c = size / 2.0;
    softShadow(
        cr, size, size,
        [&](cairo_t* s) {
            circlePath(s, c, c + 4, c * 0.82);
            cairo_fill(s);
        },
        10, 0, 0, pal::ink, 0.35);
    circlePath(cr, c, c, c * 0.8);
    // The inner circle lies above the disc's centre, at y 49 for size 140, so the pale shine is
    // strongest near the top and fades from 0.22 to 0.04 at the rim.
    cairo_pattern_t* g = cairo_pattern_create_radial(c, c * 0.7, 4, c, c, c * 0.8);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0.22);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0.04);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    switch (kind) {
        case 100:
            drawChevron(cr, c, c - size * 0.36, size * 0.07, 0, pal::gold);
            drawChevron(cr, c, c + size * 0.37, size * 0.07, 180, pal::gold);
            drawRocket(cr, c, c - size * 0.03, size * 0.56, 0, 0.7);
            break;
        case 101:
            drawUfo(cr, c, c - size * 0.06, size * 0.8, 0.3, 0.6);
            break;
        default:
            drawChevron(cr, c - size * 0.37, c, size * 0.07, -90, pal::gold);
            drawChevron(cr, c + size * 0.38, c, size * 0.07, 90, pal::gold);
            drawRocket(cr, c + size * 0.03, c, size * 0.56, 90, 0.7);
            break;
    }
}

// Built from back to front: halo if selected, panel, well, label plate, text. Selection changes
// the colours, the border width and the halo but no position, so the two versions can be swapped
// in place. The well is left empty here.
void drawItemBoard(cairo_t* cr, int w, int h, bool selected, const std::string& label,
                   const std::string& font) {
    const Rgb top = selected ? hex(0x4A5C8F) : pal::slate;
    const Rgb bottom = selected ? hex(0x34436E) : hex(0x242D47);
    if (selected) {
        softShadow(
            cr, w, h,
            [&](cairo_t* s) {
                roundedRect(s, 8, 8, w - 16, h - 16, 22);
                cairo_fill(s);
            },
            10, 0, 0, pal::gold, 0.8);
    }
    drawPanel(cr, w, h, 10, 20, top, bottom, selected ? pal::gold : pal::slateLight,
              selected ? 5 : 3);
    // Icon well.
    roundedRect(cr, 24, 24, w - 48, w - 48, 18);
    setColor(cr, pal::ink, 0.35);
    cairo_fill(cr);
    // Label plate.
    roundedRect(cr, 22, h - 62, w - 44, 38, 12);
    setColor(cr, selected ? pal::gold : pal::slateLight);
    cairo_fill(cr);
    // The text is centred on the plate: with height 250 the plate runs from y 188 to 226 and its
    // middle is 207, which is h - 43.
    outlinedText(cr, font, label, 20, w / 2.0, h - 43, selected ? pal::ink : pal::cream, pal::ink,
                 0);
}

// Lays twelve rays under a round glow, both in a lightened form of the die's colour. The reach of
// 74 across and 78 down stays inside the 150 x 160 picture, whose centre is (75, 80), so no ray is
// cut at the border.
void drawLuminescence(cairo_t* cr, int v, int w, int h) {
    const Rgb c = lighten(dieColor(v), 0.35);
    const double cx = w / 2.0, cy = h / 2.0;
    cairo_save(cr);
    for (int k = 0; k < 12; ++k) {
        const double a = k * M_PI / 6;
        cairo_move_to(cr, cx, cy);
        // Each ray is a thin triangle that opens 0.09 radians to either side of its direction,
        // with 30 degrees from one ray to the next.
        cairo_line_to(cr, cx + std::cos(a - 0.09) * 74, cy + std::sin(a - 0.09) * 78);
        cairo_line_to(cr, cx + std::cos(a + 0.09) * 74, cy + std::sin(a + 0.09) * 78);
        cairo_close_path(cr);
    }
    cairo_pattern_t* rays = cairo_pattern_create_radial(cx, cy, 20, cx, cy, 78);
    cairo_pattern_add_color_stop_rgba(rays, 0, c.r, c.g, c.b, 0.55);
    cairo_pattern_add_color_stop_rgba(rays, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, rays);
    cairo_fill(cr);
    cairo_pattern_destroy(rays);
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 10, cx, cy, 74);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(g, 0.45, c.r, c.g, c.b, 0.65);
    cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, g);
    // Painting the whole surface is fine because the last colour stop has alpha 0, and beyond its
    // radius the gradient goes on with that stop, leaving the corners clear.
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
}

void drawProgressBar(cairo_t* cr, int w, int h) {
    roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2.0);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.88, 0.45);
    cairo_pattern_add_color_stop_rgb(g, 0.55, pal::gold.r, pal::gold.g, pal::gold.b);
    cairo_pattern_add_color_stop_rgb(g, 1, pal::goldDeep.r, pal::goldDeep.g, pal::goldDeep.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_save(cr);
    // The bar's own shape becomes the clip, so the slanted stripes and the gloss can't spill over
    // its round ends. It holds until the restore below.
    cairo_clip_preserve(cr);
    // Diagonal stripes.
    for (int x = -h; x < w + h; x += 22) {
        // Each stripe leans to the right by the full height, so the loop has to begin at -h to
        // reach the upper left corner: with h 26 the first one goes from x -26 at the bottom to x
        // 0 at the top.
        cairo_move_to(cr, x, h);
        cairo_line_to(cr, x + 10, h);
        cairo_line_to(cr, x + 10 + h, 0);
        cairo_line_to(cr, x + h, 0);
        cairo_close_path(cr);
    }
    setColor(cr, {1, 1, 1}, 0.13);
    cairo_fill(cr);
    roundedRect(cr, 6, 3, w - 12, h * 0.32, h * 0.16);
    setColor(cr, {1, 1, 1}, 0.35);
    cairo_fill(cr);
    cairo_restore(cr);
    setColor(cr, pal::ink, 0.6);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

}  // namespace

// Only fills the job list; the drawing happens when a job is run. The lambdas therefore capture
// loop variables by value. The path strings are the names the pictures are written under, so
// changing one changes the output file.
void addPictureJobs(JobList& jobs) {
    // --- ui1: dice, items, chips and their shadows ---
    for (int v = 1; v <= 7; ++v)
        picture(jobs, fmt("ui1/dice%d_1.png", v), kDieW, kDieH,
                [v](cairo_t* cr, const std::string&) { drawDie(cr, v); });
    for (int k = 100; k <= 105; ++k)
        picture(jobs, fmt("ui1/dice%d_1.png", k), kDieW, kDieH,
                [k](cairo_t* cr, const std::string&) { drawItem(cr, k); });
    picture(jobs, "ui1/dice_projection.png", 109, 121, [](cairo_t* cr, const std::string&) {
        // Centred on the die and drawn behind it: only the part below and beside shows.
        softShadow(
            cr, 109, 121,
            [](cairo_t* c) {
                // The shape is centred across the 109 wide picture, but its middle is at y 66.5
                // while the picture's is at 60.5, so the shadow falls 6 lower.
                roundedRect(c, 10.5, 18.5, 88, 96, 16);
                cairo_fill(c);
            },
            8, 0, 0, pal::ink, 0.55);
    });
    // The sweep of -1 makes drawChip leave out its moving shine band, which gives the chip at
    // rest.
    for (int v = 1; v <= 7; ++v)
        picture(jobs, fmt("ui1/fei%d.png", v), kChipW, kChipH,
                [v](cairo_t* cr, const std::string&) { drawChip(cr, v, -1); });
    picture(jobs, "ui1/jintouying.png", 64, 36, [](cairo_t* cr, const std::string&) {
        cairo_save(cr);
        cairo_translate(cr, 32, 18);
        // The squash is in force when the gradient is set as well as when the circle is drawn, so
        // both become the same ellipse, 64 wide and 32 high.
        cairo_scale(cr, 1, 0.5);
        cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 2, 0, 0, 32);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.95, 0.7, 0.9);
        cairo_pattern_add_color_stop_rgba(g, 0.5, pal::gold.r, pal::gold.g, pal::gold.b, 0.5);
        cairo_pattern_add_color_stop_rgba(g, 1, pal::gold.r, pal::gold.g, pal::gold.b, 0);
        cairo_set_source(cr, g);
        circlePath(cr, 0, 0, 32);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_restore(cr);
    });
    // Face 1 has an angle of 0 in drawLoadingDie, so this still picture shows the die upright.
    picture(jobs, "ui1/0.png", kLoadW, kLoadH,
            [](cairo_t* cr, const std::string&) { drawLoadingDie(cr, 1); });

    // --- ui6: loading label and dot ---
    picture(jobs, "ui6/load.png", 170, 48, [](cairo_t* cr, const std::string& font) {
        outlinedText(cr, font, "LOADING", 30, 85, 24, pal::cream, pal::ink, 3);
    });
    picture(jobs, "ui6/loding1.png", 8, 8, [](cairo_t* cr, const std::string&) {
        circlePath(cr, 4, 4, 3.6);
        setColor(cr, pal::cream);
        cairo_fill(cr);
    });

    // --- img_single: placeholders and the play layer's pictures ---
    // Transparent: stations, fragments, the plane and the duck start from it; its size is the
    // duck's touch area, and the duck's picture sits at its centre (100, 250).
    picture(jobs, "img_single/0.png", 200, 500, [](cairo_t*, const std::string&) {});
    // The tray piece's touch area; its centre (100, 131) is the piece's centre.
    picture(jobs, "img_single/Rotice.png", 200, 262, [](cairo_t*, const std::string&) {});
    picture(jobs, "img_single/tishi.png", 97, 107, [](cairo_t* cr, const std::string&) {
        roundedRect(cr, 3, 3, 91, 101, 17);
        setColor(cr, pal::cream, 0.28);
        cairo_fill_preserve(cr);
        setColor(cr, pal::cream, 0.95);
        cairo_set_line_width(cr, 3.5);
        const double dash[] = {12, 7};
        // Dashes of 12 with gaps of 7. The fill above kept the path, so the dashed border follows
        // the edge of the pale area exactly.
        cairo_set_dash(cr, dash, 2, 0);
        cairo_stroke(cr);
    });
    // Streak texture: the horizontal axis runs across the stroke, bright in the middle.
    picture(jobs, "img_single/steak.png", 64, 64, [](cairo_t* cr, const std::string&) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 64, 0);
        // Seventeen stops trace a bell curve, with d the distance from the middle in units of 0.22
        // of the width. At the middle d is 0, giving opaque white; at the edges d is about 2.27,
        // giving an alpha near 0.08 and pure gold. The min is needed because half of 2.27 is more
        // than 1.
        for (int k = 0; k <= 16; ++k) {
            const double x = k / 16.0, d = (x - 0.5) / 0.22;
            const double a = std::exp(-d * d / 2);
            const Rgb c = mix({1, 1, 1}, pal::gold, std::min(1.0, std::abs(d) / 2));
            cairo_pattern_add_color_stop_rgba(g, x, c.r, c.g, c.b, a);
        }
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
    });
    picture(jobs, "img_single/tap.png", 120, 56, [](cairo_t* cr, const std::string& font) {
        drawButtonBase(cr, 120, 56, 20, pal::gold);
        outlinedText(cr, font, "TAP", 28, 60, 24, pal::ink, pal::ink, 0);
    });
    picture(jobs, "img_single/zhi.png", 96, 120,
            [](cairo_t* cr, const std::string&) { drawHand(cr, false); });
    picture(jobs, "img_single/zhi1.png", 96, 120,
            [](cairo_t* cr, const std::string&) { drawHand(cr, true); });
    // Stencil of the duck lesson's hole (alpha threshold 0.5).
    picture(jobs, "img_single/yuan.png", 160, 160, [](cairo_t* cr, const std::string&) {
        circlePath(cr, 80, 80, 78);
        setColor(cr, {1, 1, 1});
        cairo_fill(cr);
    });
    // Touch blocker: shown at scale 1.5 and opacity 0, so it only needs to cover the screen.
    picture(jobs, "img_single/hei.png", 432, 928, [](cairo_t* cr, const std::string&) {
        setColor(cr, hex(0x05070D), 0.75);
        cairo_paint(cr);
    });
    // The index is the number in the file name, and the entries are station keys for drawVeil. The
    // loop below runs to 4, so the list must keep five entries.
    const std::vector<std::vector<int>> stages = {{}, {12, 22}, {13, 23}, {11, 12}, {22}};
    for (int s = 0; s <= 4; ++s) {
        // A copy of its own for the job, since the local list no longer exists when the job runs.
        const auto open = stages[size_t(s)];
        picture(jobs, fmt("img_single/board_blackBox%d.png", s), layout::kScreenW, layout::kScreenH,
                [open](cairo_t* cr, const std::string&) { drawVeil(cr, open); });
    }
    for (int v = 1; v <= 7; ++v)
        picture(jobs, fmt("img_single/luminescence%d_1.png", v), 150, 160,
                [v](cairo_t* cr, const std::string&) { drawLuminescence(cr, v, 150, 160); });
    picture(jobs, "img_single/d_shangxia_icon.png", 140, 140,
            [](cairo_t* cr, const std::string&) { drawItemIcon(cr, 100, 140); });
    picture(jobs, "img_single/d_ufo_icon.png", 140, 140,
            [](cairo_t* cr, const std::string&) { drawItemIcon(cr, 101, 140); });
    picture(jobs, "img_single/d_zuoyou_icon.png", 140, 140,
            [](cairo_t* cr, const std::string&) { drawItemIcon(cr, 102, 140); });
    // Board b takes label b - 1. The array holds plain pointers, so each label is copied into a
    // string that its job can keep, and the name buffer is likewise turned into a string by the
    // call.
    const char* labels[] = {"COLUMN", "UFO", "ROW"};
    for (int b = 1; b <= 3; ++b)
        for (int sel = 1; sel <= 2; ++sel) {
            char name[64];
            std::snprintf(name, sizeof name, "img_single/d_ban%d_%d.png", b, sel);
            const std::string label = labels[b - 1];
            // The last digit of the name chooses the look: 1 is the plain board and 2 the selected
            // one.
            picture(jobs, name, 176, 250, [sel, label](cairo_t* cr, const std::string& font) {
                drawItemBoard(cr, 176, 250, sel == 2, label, font);
            });
        }
    // The duck's outline in one pale, mostly transparent colour: what the empty ring beside
    // the duck meter waits for.
    picture(jobs, "img_single/duck_silhouette.png", 96, 92, [](cairo_t* cr, const std::string&) {
        // The duck is first drawn into a group of its own and then used as a mask. Only its alpha
        // counts there, so its colours and inner lines vanish and overlapping parts don't build up
        // to a stronger tone. The popped pattern belongs to the caller and has to be destroyed.
        cairo_push_group(cr);
        drawDuck(cr, 48, 48, 0.46, 0);
        cairo_pattern_t* duck = cairo_pop_group(cr);
        cairo_set_source_rgba(cr, 0.80, 0.86, 0.97, 0.30);
        cairo_mask(cr, duck);
        cairo_pattern_destroy(duck);
    });
    picture(jobs, "img_single/d_duck_play0.png", kDuckW, kDuckH,
            [](cairo_t* cr, const std::string&) {
                softShadow(
                    cr, kDuckW, kDuckH,
                    [](cairo_t* c) {
                        cairo_save(c);
                        cairo_translate(c, 90, 158);
                        // The circle is flattened to an ellipse 66 by about 10.6 in half-size. The
                        // path keeps its shape after the restore, as points are transformed when
                        // they are added.
                        cairo_scale(c, 1, 0.16);
                        circlePath(c, 0, 0, 66);
                        cairo_restore(c);
                        cairo_fill(c);
                    },
                    6, 0, 0, pal::ink, 0.4);
                drawDuck(cr, 88, 94, 0.98, 0);
            });
    for (int k = 1; k <= 5; ++k)
        picture(jobs, fmt("img_single/man%d.png", k), kManW, kManH,
                [k](cairo_t* cr, const std::string& font) { drawScoreFigure(cr, k, font); });
    picture(jobs, "img_single/progress2.png", 320, 26,
            [](cairo_t* cr, const std::string&) { drawProgressBar(cr, 320, 26); });
    picture(jobs, "img_single/volume_on.png", 84, 84, [](cairo_t* cr, const std::string&) {
        drawRoundButtonBase(cr, 84, pal::gold);
        drawIcon(cr, Icon::Speaker, 42, 39, 40, pal::ink);
    });
    picture(jobs, "img_single/volume_oof.png", 84, 84, [](cairo_t* cr, const std::string&) {
        drawRoundButtonBase(cr, 84, pal::slateLight);
        drawIcon(cr, Icon::SpeakerOff, 42, 39, 40, pal::cream);
    });
    picture(jobs, "img_single/overqvIncon.png", 620, 250, [](cairo_t* cr, const std::string&) {
        drawPanel(cr, 620, 250, 10, 28, hex(0x34426A), pal::slate, pal::gold, 4);
    });
    picture(jobs, "img_single/game_icon.png", 280, 44, [](cairo_t* cr, const std::string& font) {
        drawButtonBase(cr, 280, 44, 16, pal::coral);
        outlinedText(cr, font, "MORE GAMES", 22, 140, 19, pal::cream, pal::ink, 2);
    });
    picture(jobs, "img_single/tubiaobiankuang.png", 200, 200, [](cairo_t* cr, const std::string&) {
        roundedRect(cr, 0, 0, 200, 200, 34);
        setColor(cr, {1, 1, 1});
        cairo_fill(cr);
    });
    picture(jobs, "img_single/tubiaobiankuang1.png", 118, 118, [](cairo_t* cr, const std::string&) {
        roundedRect(cr, 4, 4, 110, 110, 22);
        setColor(cr, pal::ink, 0.9);
        cairo_set_line_width(cr, 8);
        // Two strokes share one path: 8 wide in ink, then 5 wide in gold, which leaves a dark edge
        // of 1.5 on both sides. With the path 4 from the border, the wide stroke just reaches the
        // picture's edge.
        cairo_stroke_preserve(cr);
        setColor(cr, pal::gold);
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
    });
    // The keyboard cursor: four sky-blue corner brackets, open in the middle so the die or
    // button under it stays readable, and unlike the tutorial's gold frame.
    picture(jobs, "img_single/keyboard_cursor.png", 118, 118, [](cairo_t* cr, const std::string&) {
        const double arm = 34, in = 6, out = 112;
        const double corners[4][2] = {{in, in}, {out, in}, {in, out}, {out, out}};
        for (const auto& c : corners) {
            // 59 is the middle of the 118 wide picture, so arms always point inwards: from 6 they
            // run to 40 and from 112 back to 78, leaving 38 open between them. Each bracket is one
            // bent line, which lets the round join shape its corner.
            const double dx = c[0] < 59 ? arm : -arm, dy = c[1] < 59 ? arm : -arm;
            cairo_move_to(cr, c[0] + dx, c[1]);
            cairo_line_to(cr, c[0], c[1]);
            cairo_line_to(cr, c[0], c[1] + dy);
        }
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColor(cr, pal::ink, 0.85);
        // The 12 wide stroke reaches exactly to the picture's edge from 6 away. The 7 wide one on
        // top leaves a dark rim of 2.5 to either side.
        cairo_set_line_width(cr, 12);
        cairo_stroke_preserve(cr);
        setColor(cr, pal::sky);
        cairo_set_line_width(cr, 7);
        cairo_stroke(cr);
    });
}

}  // namespace assetgen
