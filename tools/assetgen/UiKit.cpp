// The UI kit for layout authors (folder ui4): background, board panel and slots, header and
// tray plates, the duck's nest, the meter frame, buttons, panels, digits, stars, text banners,
// house-ad placeholders and effect sprites. docs/assets.md lists every picture with its size.
#include <cmath>
#include <cstdio>

#include "Dice.h"
#include "Draw.h"
#include "Layout.h"
#include "Output.h"
#include "Palette.h"
#include "Sheets.h"
#include "Widgets.h"

namespace assetgen {

namespace {

using DrawFn = std::function<void(cairo_t*, const std::string& font)>;

// Queues a picture instead of drawing it. The job copies rel, the size and draw, so the caller's
// strings may be gone by the time it runs; for the same reason a draw function must hold its own
// data by value. The surface is created inside the job, so each picture starts with a fresh cairo
// context and no state leaks from one to the next.
void picture(JobList& jobs, const std::string& rel, int w, int h, DrawFn draw) {
    jobs.push_back({rel, [=](Output& out) {
                        Surface s(w, h);
                        draw(s.cr(), out.fontPath());
                        out.write(rel, s.png());
                    }});
}

// Layers go from back to front: an opaque gradient, pips, discs, then the vignette over
// everything. The gradient, lattice and vignette follow w and h, but the discs stand at fixed
// coordinates and must be moved by hand if the screen size changes.
void drawBackground(cairo_t* cr, int w, int h) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, pal::night.r, pal::night.g, pal::night.b);
    cairo_pattern_add_color_stop_rgb(g, 1, pal::dusk.r, pal::dusk.g, pal::dusk.b);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    // The context holds its own reference to the source, so the pattern can be released here
    // without harm; skipping this would leak one pattern per picture.
    cairo_pattern_destroy(g);
    // A faint lattice of pips.
    for (int y = 30; y < h; y += 60)
        for (int x = ((y / 60) % 2) * 30 + 15; x < w; x += 60) {
            // Every other row is shifted by half a step: y = 30 gives row 0 and starts at x = 15,
            // y = 90 gives row 1 and starts at x = 45.
            circlePath(cr, x, y, 3);
            setColor(cr, {1, 1, 1}, 0.035);
            cairo_fill(cr);
        }
    // Soft bokeh discs at fixed places.
    const double discs[][4] = {{90, 160, 90, 0.05},   {560, 300, 120, 0.04}, {40, 1050, 110, 0.04},
                               {600, 1220, 80, 0.05}, {320, 40, 140, 0.03},  {520, 820, 60, 0.04},
                               {130, 620, 50, 0.04}};
    // Each row is centre x, centre y, radius and strength. The gradient starts at twice the
    // strength, 0.10 for 0.05, and reaches 0 exactly at the radius of the filled circle, so the
    // disc shows no rim.
    for (const auto& d : discs) {
        cairo_pattern_t* r = cairo_pattern_create_radial(d[0], d[1], 0, d[0], d[1], d[2]);
        cairo_pattern_add_color_stop_rgba(r, 0, pal::sky.r, pal::sky.g, pal::sky.b, d[3] * 2);
        cairo_pattern_add_color_stop_rgba(r, 1, pal::sky.r, pal::sky.g, pal::sky.b, 0);
        cairo_set_source(cr, r);
        circlePath(cr, d[0], d[1], d[2]);
        cairo_fill(cr);
        cairo_pattern_destroy(r);
    }
    // Vignette.
    cairo_pattern_t* v =
        cairo_pattern_create_radial(w / 2.0, h / 2.0, h * 0.3, w / 2.0, h / 2.0, h * 0.75);
    // The middle stays clear out to 0.3 h from the centre. Beyond 0.75 h the gradient holds its
    // last stop, so the darkening never exceeds 0.35.
    cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.35);
    cairo_set_source(cr, v);
    cairo_paint(cr);
    cairo_pattern_destroy(v);
}

// The slot runs from cy - 47 to cy + 49, so its true middle lies 1 below cy. The rectangle is
// built anew for each step because cairo_fill, cairo_clip and cairo_stroke all consume the path.
void drawSlot(cairo_t* cr, double cx, double cy) {
    roundedRect(cr, cx - 44.5, cy - 47, 89, 96, 16);
    setColor(cr, pal::slot);
    cairo_fill(cr);
    cairo_save(cr);
    roundedRect(cr, cx - 44.5, cy - 47, 89, 96, 16);
    // With the slot as clip, the same rectangle drawn 3 lower becomes an inner shadow. Its top
    // line, from cy - 46.5 to cy - 41.5, is inside and shows; its bottom line starts at cy + 49.5,
    // just past the slot's edge, and is cut off.
    cairo_clip(cr);
    roundedRect(cr, cx - 44.5, cy - 44, 89, 96, 16);
    setColor(cr, pal::ink, 0.5);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    // Restoring drops the clip, without which the thin rim below would lose its outer half.
    cairo_restore(cr);
    roundedRect(cr, cx - 44.5, cy - 47, 89, 96, 16);
    setColor(cr, {1, 1, 1}, 0.06);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void drawBoardPanel(cairo_t* cr, int w, int h) {
    // Plain: layouts put a cell_slot.png on each station.
    drawPanel(cr, w, h, 8, 30, hex(0x34405F), pal::slate, hex(0x4B5A86), 4);
}

// Drawn in its own units around (0, 0), then moved to (cx, cy) and scaled. Line widths scale
// along: at s = 1.1 a width of 3 comes out as 3.3.
void drawTrophy(cairo_t* cr, double cx, double cy, double s) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, s, s);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Handles.
    cairo_arc(cr, -14, -8, 8, M_PI * 0.5, M_PI * 1.5);
    // The path already has a current point, so cairo links the two arcs with a straight line from
    // (-14, -16) to (14, -16). The cup painted afterwards covers that line, which is why the
    // handles have to come first.
    cairo_arc(cr, 14, -8, 8, -M_PI * 0.5, M_PI * 0.5);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 6);
    cairo_stroke_preserve(cr);
    setColor(cr, pal::gold);
    // Half the ink width over the same path leaves a 1.5 wide ink border on both sides of the
    // gold.
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // Cup, stem and base.
    cairo_move_to(cr, -15, -18);
    cairo_line_to(cr, 15, -18);
    cairo_curve_to(cr, 15, 2, 8, 8, 0, 8);
    cairo_curve_to(cr, -8, 8, -15, 2, -15, -18);
    cairo_close_path(cr);
    // Cup, stem and base share one path, stroked first and filled second, so the gold hides the
    // inner half of the ink, including the line where the stem meets the cup at y = 8.
    cairo_rectangle(cr, -3.5, 8, 7, 8);
    roundedRect(cr, -11, 15, 22, 7, 2);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 3);
    cairo_stroke_preserve(cr);
    setColor(cr, pal::gold);
    cairo_fill(cr);
    starPath(cr, 0, -6, 6, 2.6, 5, 0);
    setColor(cr, pal::cream);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Both states use the same outline and highlight positions and differ in colour alone, so a layout
// can swap star_on and star_off without a visible shift.
void drawStar(cairo_t* cr, int w, int h, bool on) {
    const double cx = w / 2.0, cy = h / 2.0 + 3;
    softShadow(
        cr, w, h,
        [&](cairo_t* c) {
            starPath(c, cx, cy + 3, 42, 19, 5, 0);
            cairo_fill(c);
        },
        5, 0, 0, pal::ink, 0.45);
    starPath(cr, cx, cy, 42, 19, 5, 0);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The path is kept for the fill in whichever branch follows. That fill covers the inner half
    // of the stroke and leaves 2.5 of ink outside the star.
    cairo_stroke_preserve(cr);
    if (on) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, cy - 42, 0, cy + 36);
        cairo_pattern_add_color_stop_rgb(g, 0, 1, 0.9, 0.5);
        cairo_pattern_add_color_stop_rgb(g, 1, pal::gold.r, pal::gold.g * 0.9, pal::gold.b * 0.7);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        starPath(cr, cx, cy - 2, 27, 11, 5, 0);
        setColor(cr, {1, 1, 1}, 0.3);
        cairo_fill(cr);
    } else {
        setColor(cr, pal::slateLight);
        cairo_fill(cr);
        starPath(cr, cx, cy - 2, 27, 11, 5, 0);
        setColor(cr, {1, 1, 1}, 0.08);
        cairo_fill(cr);
    }
}

// Sizes and offsets derive from h, while w only places the label, so a button can be widened
// without changing its lettering. The icon argument has no effect unless withIcon is set: NO
// THANKS and RATE pass one that is never drawn.
void textButton(JobList& jobs, const std::string& rel, int w, int h, Rgb color, Icon icon,
                bool withIcon, const std::string& label, Rgb text) {
    picture(jobs, rel, w, h, [=](cairo_t* cr, const std::string& font) {
        drawButtonBase(cr, w, h, h * 0.36, color);
        const double cy = (h - 6) / 2.0;
        double tx = w / 2.0;
        if (withIcon) {
            drawIcon(cr, icon, h * 0.55, cy, h * 0.38, text);
            // Moves the label right to make room for the icon. On a 220 x 84 button the icon is
            // centred at x = 46.2 and the label at about 128.5 instead of 110.
            tx = w / 2.0 + h * 0.22;
        }
        outlinedText(cr, font, label, h * 0.36, tx, cy, text, pal::ink, 0);
    });
}

// The outline grows with the lettering, so small and large banners look alike: at size 60 the two
// passes use 5.4 and 4.8, at size 34 they use 3.06 and 2.72. The dark pass must come first, as the
// coloured one is painted over it.
void banner(JobList& jobs, const std::string& rel, int w, int h, const std::string& text, Rgb fill,
            double size) {
    picture(jobs, rel, w, h, [=](cairo_t* cr, const std::string& font) {
        // Dark drop, then outlined text.
        outlinedText(cr, font, text, size, w / 2.0, h / 2.0 + 3, pal::ink, pal::ink, size * 0.09,
                     0.6);
        outlinedText(cr, font, text, size, w / 2.0, h / 2.0, fill, pal::ink, size * 0.08);
    });
}

// w only sets the centre line; the heights are fixed and need a picture at least 199 tall. Despite
// its name, mirrored flips nothing: it picks another body colour and five pips instead of three.
void drawLantern(cairo_t* cr, int w, bool mirrored) {
    // A die-shaped lantern on a cord, hung from the top centre (anchor it at (0.5, 1)).
    const double cx = w / 2.0;
    cairo_move_to(cr, cx, 0);
    cairo_line_to(cr, cx, 92);
    setColor(cr, pal::cream, 0.7);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_save(cr);
    // Scaling by 74 / kDieW makes the die 74 wide, so starting 37 left of cx centres it. It starts
    // at 88 while the cord ends at 92, and this overlap of 4 hides the joint. One factor for both
    // axes keeps the die's proportions.
    cairo_translate(cr, cx - 37, 88);
    cairo_scale(cr, 74.0 / kDieW, 74.0 / kDieW);
    drawDieBody(cr, mirrored ? hex(0xF08A24) : pal::gold, 0);
    drawPips(cr, mirrored ? 5 : 3, 46.5, 44.5, 1.0, pal::ink, pal::gold);
    cairo_restore(cr);
    // Tassel.
    cairo_move_to(cr, cx, 172);
    cairo_line_to(cr, cx, 196);
    setColor(cr, pal::coral);
    cairo_set_line_width(cr, 6);
    // Round caps add half the line width at each end, so the tassel reaches y = 199 and not 196.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    circlePath(cr, cx, 172, 5);
    setColor(cr, pal::coral);
    cairo_fill(cr);
}

}  // namespace

// Only queues jobs; the drawing happens later, when they are run. In many entries the size given
// to picture() appears again as plain numbers inside the draw function, and the two must be
// changed together.
void addUiKitJobs(JobList& jobs) {
    using namespace layout;
    picture(jobs, "ui4/bg_main.png", kScreenW, kScreenH,
            [](cairo_t* cr, const std::string&) { drawBackground(cr, kScreenW, kScreenH); });
    picture(jobs, "ui4/board_panel.png", kPanelW, kPanelH,
            [](cairo_t* cr, const std::string&) { drawBoardPanel(cr, kPanelW, kPanelH); });
    // The centre (46.5, 51.5) puts the slot at x 2 to 91 and y 4.5 to 100.5. The same point serves
    // as the die's centre in ad_icon.png below.
    picture(jobs, "ui4/cell_slot.png", kDieW, kDieH,
            [](cairo_t* cr, const std::string&) { drawSlot(cr, 46.5, 51.5); });
    // The bar is flush with the top and sides of the picture and only its lower corners are
    // rounded. At those edges half of the 4 wide gold line falls outside the surface, so it looks
    // 2 wide there; the bottom edge at y = 200 has 10 rows to spare and keeps its full width.
    picture(jobs, "ui4/header_bar.png", 640, 210, [](cairo_t* cr, const std::string&) {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 640, 0);
        cairo_line_to(cr, 640, 170);
        cairo_curve_to(cr, 640, 196, 620, 200, 590, 200);
        cairo_line_to(cr, 50, 200);
        cairo_curve_to(cr, 20, 200, 0, 196, 0, 170);
        cairo_close_path(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 200);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.09, 0.13, 0.23);
        cairo_pattern_add_color_stop_rgb(g, 1, pal::slate.r, pal::slate.g, pal::slate.b);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        setColor(cr, pal::gold, 0.85);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    });
    picture(jobs, "ui4/score_plate.png", 280, 96, [](cairo_t* cr, const std::string&) {
        drawPanel(cr, 280, 96, 8, 30, pal::ink, hex(0x141927), pal::slateLight, 3);
    });
    picture(jobs, "ui4/best_plate.png", 220, 60, [](cairo_t* cr, const std::string&) {
        drawPanel(cr, 220, 60, 6, 22, pal::ink, hex(0x141927), pal::goldDeep, 2.5);
        drawTrophy(cr, 32, 30, 0.85);
    });
    picture(jobs, "ui4/trophy.png", 56, 56,
            [](cairo_t* cr, const std::string&) { drawTrophy(cr, 28, 28, 1.1); });
    picture(jobs, "ui4/tray_plate.png", 280, 120, [](cairo_t* cr, const std::string&) {
        softShadow(
            cr, 280, 120,
            [](cairo_t* c) {
                cairo_save(c);
                cairo_translate(c, 140, 66);
                cairo_scale(c, 1, 0.34);
                circlePath(c, 0, 0, 126);
                cairo_restore(c);
                cairo_fill(c);
            },
            8, 0, 0, pal::ink, 0.6);
        // The squashed scale is in force only while the circle is added to the path. Restoring
        // before the stroke keeps the pen round; otherwise the 3 wide line would be about 1 thick
        // at the top and bottom of the ellipse.
        cairo_save(cr);
        cairo_translate(cr, 140, 58);
        cairo_scale(cr, 1, 0.34);
        circlePath(cr, 0, 0, 124);
        cairo_restore(cr);
        setColor(cr, pal::slateLight);
        cairo_fill_preserve(cr);
        setColor(cr, pal::gold, 0.7);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // The highlight is a flatter, smaller ellipse 4 higher up. It is about 31 tall from its
        // centre against 42 for the plate, so it stays inside.
        cairo_save(cr);
        cairo_translate(cr, 140, 54);
        cairo_scale(cr, 1, 0.3);
        circlePath(cr, 0, 0, 104);
        cairo_restore(cr);
        setColor(cr, {1, 1, 1}, 0.08);
        cairo_fill(cr);
    });
    picture(jobs, "ui4/duck_nest.png", 220, 96, [](cairo_t* cr, const std::string&) {
        cairo_save(cr);
        cairo_translate(cr, 110, 56);
        cairo_scale(cr, 1, 0.32);
        circlePath(cr, 0, 0, 104);
        cairo_restore(cr);
        // The gradient is matched to the ellipse, which reaches 104 * 0.32, about 33, above and
        // below y = 56, so from about 23 to 89. Moving or resizing the pond means moving these two
        // ends as well.
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 22, 0, 90);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.5, 0.8, 0.98);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.2, 0.45, 0.75);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        setColor(cr, pal::ink, 0.8);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // Two ripples: radius 40 at strength 0.35, then radius 70 at 0.23, so the outer one is
        // fainter.
        for (int k = 0; k < 2; ++k) {
            cairo_save(cr);
            cairo_translate(cr, 110, 54);
            cairo_scale(cr, 1, 0.3);
            circlePath(cr, 0, 0, 40 + 30 * k);
            cairo_restore(cr);
            setColor(cr, {1, 1, 1}, 0.35 - 0.12 * k);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        // Reeds.
        const double reeds[][3] = {{18, 60, 10}, {30, 58, 2}, {196, 60, 6}, {206, 62, 20}};
        // Each row is the foot's x, the foot's y and the tip's y; the tip leans 4 to the right.
        // {196, 60, 6} draws a reed from (196, 60) to (200, 6).
        for (const auto& r : reeds) {
            cairo_move_to(cr, r[0], r[1]);
            cairo_line_to(cr, r[0] + 4, r[2]);
            setColor(cr, pal::ink);
            cairo_set_line_width(cr, 6);
            cairo_stroke_preserve(cr);
            setColor(cr, pal::mint);
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
        }
    });
    picture(jobs, "ui4/duck_big.png", 240, 226,
            [](cairo_t* cr, const std::string&) { drawDuck(cr, 116, 124, 1.3, 0.6); });
    // The bar "progress2.png" (320 x 26) sits 26 to the right of this frame's centre.
    picture(jobs, "ui4/duck_meter_frame.png", 400, 48, [](cairo_t* cr, const std::string&) {
        roundedRect(cr, 50, 6, 346, 36, 18);
        setColor(cr, pal::ink);
        cairo_fill_preserve(cr);
        setColor(cr, pal::slateLight);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // This trough is cut for the bar: the frame's centre is 200, so the bar is centred at 226
        // and covers x 66 to 386. The trough covers 65 to 387 and is 28 high for a bar of 26,
        // which leaves a margin of 1 all round.
        roundedRect(cr, 65, 10, 322, 28, 14);
        setColor(cr, hex(0x10141F));
        cairo_fill(cr);
        // The badge ends at x = 28 + 22 = 50, exactly where the plate begins, so the two touch.
        circlePath(cr, 28, 24, 22);
        setColor(cr, pal::slate);
        cairo_fill_preserve(cr);
        setColor(cr, pal::gold);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        drawDuck(cr, 26, 28, 0.2, 0);
    });
    picture(jobs, "ui4/figure_plate.png", 110, 110, [](cairo_t* cr, const std::string&) {
        softShadow(
            cr, 110, 110,
            [](cairo_t* c) {
                circlePath(c, 55, 58, 48);
                cairo_fill(c);
            },
            6, 0, 0, pal::ink, 0.5);
        circlePath(cr, 55, 55, 48);
        setColor(cr, pal::slate);
        cairo_fill_preserve(cr);
        setColor(cr, pal::gold, 0.8);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    });
    picture(jobs, "ui4/btn_restart.png", 84, 84, [](cairo_t* cr, const std::string&) {
        drawRoundButtonBase(cr, 84, pal::gold);
        // The icon sits at y = 39, not at the middle 42. This is the (h - 6) / 2 that textButton()
        // uses, and the close button's 33 for a height of 72 follows it too, so icons line up
        // across a row of buttons.
        drawIcon(cr, Icon::Restart, 42, 39, 40, pal::ink);
    });
    picture(jobs, "ui4/btn_close.png", 72, 72, [](cairo_t* cr, const std::string&) {
        drawRoundButtonBase(cr, 72, pal::coral);
        drawIcon(cr, Icon::Close, 36, 33, 30, pal::cream);
    });
    textButton(jobs, "ui4/btn_ok.png", 220, 84, pal::mint, Icon::Check, true, "OK", pal::ink);
    textButton(jobs, "ui4/btn_play.png", 280, 96, pal::gold, Icon::Play, true, "PLAY", pal::ink);
    textButton(jobs, "ui4/btn_video.png", 320, 96, pal::mint, Icon::Video, true, "CONTINUE",
               pal::ink);
    textButton(jobs, "ui4/btn_no_thanks.png", 220, 64, pal::slateLight, Icon::Close, false,
               "NO THANKS", pal::cream);
    textButton(jobs, "ui4/btn_rate.png", 260, 84, pal::gold, Icon::Check, false, "RATE", pal::ink);
    textButton(jobs, "ui4/btn_download.png", 260, 84, pal::mint, Icon::Play, true, "GET IT",
               pal::ink);

    picture(jobs, "ui4/panel_items.png", 600, 560, [](cairo_t* cr, const std::string&) {
        drawPanel(cr, 600, 560, 12, 36, hex(0x34426A), pal::slate, pal::gold, 5);
    });
    picture(jobs, "ui4/panel_gameover.png", 560, 720, [](cairo_t* cr, const std::string&) {
        drawPanel(cr, 560, 720, 12, 40, hex(0x34426A), pal::slate, pal::gold, 5);
        // Two wells of 150 at y = 170 and y = 360, 40 apart. They end at 510, which leaves the
        // lower 210 of the panel free.
        for (int k = 0; k < 2; ++k) {
            roundedRect(cr, 60, 170 + k * 190, 440, 150, 26);
            setColor(cr, pal::ink, 0.45);
            cairo_fill(cr);
        }
    });
    picture(jobs, "ui4/panel_countdown.png", 520, 600, [](cairo_t* cr, const std::string&) {
        drawPanel(cr, 520, 600, 12, 40, hex(0x34426A), pal::slate, pal::coral, 5);
    });
    picture(jobs, "ui4/countdown_ring.png", 220, 220, [](cairo_t* cr, const std::string&) {
        circlePath(cr, 110, 110, 96);
        setColor(cr, pal::ink, 0.6);
        cairo_fill_preserve(cr);
        setColor(cr, pal::slateLight);
        cairo_set_line_width(cr, 12);
        cairo_stroke(cr);
        // Starts at twelve o'clock and, as y points down, runs clockwise through 1.6 pi, which is
        // 288 degrees or 80% of the ring. The stroke above has cleared the path; with a current
        // point left over, cairo would add a line to the start of the arc.
        cairo_arc(cr, 110, 110, 96, -M_PI / 2, M_PI * 1.1);
        setColor(cr, pal::gold);
        cairo_set_line_width(cr, 12);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    });
    for (int d = 0; d <= 9; ++d) {
        char name[64];
        std::snprintf(name, sizeof name, "ui4/count_%d.png", d);
        const std::string text = std::to_string(d);
        // The text is captured by value because it ends with this loop pass, long before the job
        // draws. name may be a local buffer, since picture() stores a string made from it.
        picture(jobs, name, 110, 140, [text](cairo_t* cr, const std::string& font) {
            outlinedText(cr, font, text, 118, 55, 74, pal::ink, pal::ink, 10, 0.6);
            outlinedText(cr, font, text, 118, 55, 70, pal::gold, pal::ink, 8);
        });
    }
    picture(jobs, "ui4/star_on.png", 96, 92,
            [](cairo_t* cr, const std::string&) { drawStar(cr, 96, 92, true); });
    picture(jobs, "ui4/star_off.png", 96, 92,
            [](cairo_t* cr, const std::string&) { drawStar(cr, 96, 92, false); });
    picture(jobs, "ui4/panel_rate.png", 560, 460, [](cairo_t* cr, const std::string&) {
        drawPanel(cr, 560, 460, 12, 40, hex(0x34426A), pal::slate, pal::gold, 5);
    });
    picture(jobs, "ui4/ad_interstitial.png", 600, 1000, [](cairo_t* cr, const std::string& font) {
        drawPanel(cr, 600, 1000, 12, 40, pal::cream, hex(0xE9DCC3), pal::gold, 5);
        roundedRect(cr, 50, 120, 500, 560, 24);
        setColor(cr, pal::slateLight, 0.35);
        cairo_fill_preserve(cr);
        setColor(cr, pal::slateLight);
        cairo_set_line_width(cr, 3);
        const double dash[] = {14, 10};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_stroke(cr);
        // Back to solid lines: the dash setting stays in the context and would otherwise break up
        // the diagonals too.
        cairo_set_dash(cr, nullptr, 0, 0);
        // The diagonals join the corners of the frame above, 50 + 500 = 550 and 120 + 560 = 680,
        // so these numbers depend on its rectangle.
        cairo_move_to(cr, 50, 120);
        cairo_line_to(cr, 550, 680);
        cairo_move_to(cr, 550, 120);
        cairo_line_to(cr, 50, 680);
        setColor(cr, pal::slateLight, 0.5);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        outlinedText(cr, font, "HOUSE AD", 48, 300, 72, pal::ink, pal::ink, 0);
        outlinedText(cr, font, "your game here", 30, 300, 760, pal::slate, pal::ink, 0);
    });
    picture(jobs, "ui4/ad_icon.png", 100, 100, [](cairo_t* cr, const std::string&) {
        roundedRect(cr, 2, 2, 96, 96, 22);
        setColor(cr, pal::coral);
        cairo_fill(cr);
        cairo_save(cr);
        // Shifts the scaled die so that its point (46.5, 51.5) lands on (50, 50), the middle of
        // the icon. The offsets come to about 21.2 and 18.1; a new scale has to be changed here
        // and in the next call alike.
        cairo_translate(cr, 50 - 0.62 * 46.5, 50 - 0.62 * 51.5);
        cairo_scale(cr, 0.62, 0.62);
        drawDie(cr, 5);
        cairo_restore(cr);
    });
    banner(jobs, "ui4/txt_game_over.png", 440, 84, "GAME OVER", pal::cream, 60);
    banner(jobs, "ui4/txt_score.png", 220, 48, "SCORE", pal::cream, 34);
    banner(jobs, "ui4/txt_best.png", 220, 48, "BEST", pal::gold, 34);
    banner(jobs, "ui4/txt_new_best.png", 340, 64, "NEW BEST!", pal::gold, 44);
    banner(jobs, "ui4/txt_continue.png", 420, 64, "CONTINUE?", pal::cream, 46);
    banner(jobs, "ui4/txt_choose_item.png", 480, 60, "CHOOSE AN ITEM", pal::cream, 38);
    banner(jobs, "ui4/txt_rate.png", 480, 60, "ENJOYING PIPFUSE?", pal::cream, 36);
    picture(jobs, "ui4/logo.png", 520, 150, [](cairo_t* cr, const std::string& font) {
        outlinedText(cr, font, "PIPFUSE", 96, 262, 82, pal::ink, pal::ink, 10, 0.6);
        outlinedText(cr, font, "PIPFUSE", 96, 260, 76, pal::gold, pal::ink, 8);
        drawSparkle(cr, 470, 28, 14, pal::cream, 1);
    });
    picture(jobs, "ui4/deco_lantern_left.png", 100, 210,
            [](cairo_t* cr, const std::string&) { drawLantern(cr, 100, false); });
    picture(jobs, "ui4/deco_lantern_right.png", 100, 210,
            [](cairo_t* cr, const std::string&) { drawLantern(cr, 100, true); });
    picture(jobs, "ui4/fx_rocket.png", 64, 160,
            [](cairo_t* cr, const std::string&) { drawRocket(cr, 32, 58, 96, 0, 1.0); });
    picture(jobs, "ui4/fx_beam.png", 100, 560, [](cairo_t* cr, const std::string&) {
        // Runs across the beam: clear at both sides, almost white at x = 50. The stops are
        // symmetric, so the beam needs no mirrored twin.
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 100, 0);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.85, 0.4, 0);
        cairo_pattern_add_color_stop_rgba(g, 0.35, 1, 0.85, 0.4, 0.5);
        cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 0.95, 0.95);
        cairo_pattern_add_color_stop_rgba(g, 0.65, 1, 0.85, 0.4, 0.5);
        cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.85, 0.4, 0);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        // Fade at both ends.
        cairo_pattern_t* e = cairo_pattern_create_linear(0, 0, 0, 560);
        cairo_pattern_add_color_stop_rgba(e, 0, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(e, 0.12, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(e, 0.88, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(e, 1, 0, 0, 0, 1);
        // This operator removes what is already painted in proportion to the source's alpha, so
        // the black is never seen. Alpha 1 at the ends erases the beam, and alpha 0 between 12%
        // and 88% leaves it alone; each fade is about 67 long. Normal painting after this point
        // would need the operator set back.
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        cairo_set_source(cr, e);
        cairo_paint(cr);
        cairo_pattern_destroy(e);
    });
    picture(jobs, "ui4/fx_blast.png", 300, 300, [](cairo_t* cr, const std::string&) {
        for (int k = 0; k < 16; ++k) {
            // Sixteen rays stand 22.5 degrees apart. The odd ones are shorter and turned by
            // another 0.1 radian, which makes the star look uneven. The triangles gather in one
            // path and are filled once, below.
            const double a = k * M_PI / 8 + (k % 2) * 0.1;
            const double r = k % 2 ? 120 : 146;
            cairo_move_to(cr, 150, 150);
            cairo_line_to(cr, 150 + std::cos(a - 0.08) * r, 150 + std::sin(a - 0.08) * r);
            cairo_line_to(cr, 150 + std::cos(a + 0.08) * r, 150 + std::sin(a + 0.08) * r);
            cairo_close_path(cr);
        }
        // The gradient reaches alpha 0 at 146, so the long rays fade out completely at their tips,
        // while the short ones stop at 120 with an alpha of about 0.33.
        cairo_pattern_t* g = cairo_pattern_create_radial(150, 150, 20, 150, 150, 146);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.9, 1);
        cairo_pattern_add_color_stop_rgba(g, 0.5, pal::gold.r, pal::gold.g, pal::gold.b, 0.8);
        cairo_pattern_add_color_stop_rgba(g, 1, pal::coral.r, pal::coral.g, pal::coral.b, 0);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        circlePath(cr, 150, 150, 70);
        setColor(cr, {1, 1, 1}, 0.8);
        cairo_set_line_width(cr, 8);
        cairo_stroke(cr);
    });
    picture(jobs, "ui4/fx_spark.png", 48, 48, [](cairo_t* cr, const std::string&) {
        cairo_pattern_t* g = cairo_pattern_create_radial(24, 24, 1, 24, 24, 22);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.9, 0.6, 0);
        cairo_set_source(cr, g);
        // Painting the whole surface leaves no square edge, because the glow is already clear at
        // radius 22 and the nearest border is 24 from the centre.
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        drawSparkle(cr, 24, 24, 22, {1, 1, 1}, 0.9);
    });
}

}  // namespace assetgen
