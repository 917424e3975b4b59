// Developer aid: a contact sheet of generated pictures and sheet frames, with a mock-up of
// the play screen built from the UI kit, for looking at the output. Not part of the build.
#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Draw.h"
#include "Layout.h"
#include "Output.h"
#include "Pack.h"
#include "Palette.h"

namespace assetgen {

namespace {

// A pixel region inside a larger surface. place() draws only this part, so one loaded texture can
// serve many frames.
struct Rect {
    int x, y, w, h;
};

cairo_surface_t* loadFile(const std::string& path) {
    // cairo returns a surface object even when reading fails, so the status has to be asked for; a
    // null check would not notice a missing file.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot read " + path);
    // The caller owns the surface and must destroy it, as it must the one load() returns.
    return s;
}

// A picture by its path below the root: its file, or else its frame of the play atlas made
// whole again (the kept part at its place, transparent around it).
cairo_surface_t* load(const std::string& root, const std::string& rel) {
    // A loose file wins over an atlas frame of the same name, and the atlas is not read at all in
    // that case.
    if (std::filesystem::exists(root + "/" + rel)) return loadFile(root + "/" + rel);
    const std::string atlas = readText(root + "/atlas/play.plist");
    // The frame name must equal rel exactly, folder included, as in "ui4/star_on.png".
    for (const SheetEntry& e : readSheet(atlas)) {
        if (e.name != rel) continue;
        cairo_surface_t* tex = loadFile(root + "/atlas/" + sheetTexture(atlas));
        // A new ARGB32 image surface starts fully transparent, so whatever lies outside the kept
        // part needs no clearing.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, e.sourceW, e.sourceH);
        cairo_t* cr = cairo_create(s);
        // The whole atlas texture is painted below, so without this clip the neighbouring frames
        // would show in the margin around the kept part.
        cairo_rectangle(cr, e.offsetX, e.offsetY, e.rect.w, e.rect.h);
        cairo_clip(cr);
        // Shifts the texture so that the kept part lands at its offset. With rect.x 100 and
        // offsetX 5 the texture is placed at -95, and its column 100 falls on column 5 of the
        // result.
        cairo_set_source_surface(cr, tex, e.offsetX - e.rect.x, e.offsetY - e.rect.y);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(tex);
        return s;
    }
    throw std::runtime_error("no picture " + rel + " in a file or in the play atlas");
}

// A page filled like lines of text: x_ and y_ are the top left corner of the next cell, and rowH_
// is the height of the tallest picture in the current row. heading(), picture() and frames() move
// this cursor on, so the order of the calls is the order on the page, and write() has to come
// last.
class Sheet {
public:
    Sheet(std::string root, std::string font, int w, int h)
        : root_(std::move(root)), font_(std::move(font)), s_(w, h) {
        setColor(s_.cr(), hex(0x3A3F4B));
        cairo_paint(s_.cr());
    }
    // Closes the current row first, which puts the cursor back at the left margin of 10. The text
    // is positioned by its centre, hence the half width: a heading 100 wide is centred at 60 and
    // starts at 10.
    void heading(const std::string& text) {
        newRow();
        outlinedText(s_.cr(), font_, text, 16, 10 + textW(text, 16) / 2, y_ + 10, pal::cream,
                     pal::ink, 0);
        y_ += 24;
    }
    // Shows the whole picture under its bare file name. The surface is needed only until place()
    // has painted it, so it is freed right away.
    void picture(const std::string& rel, double scale = 1.0) {
        cairo_surface_t* img = load(root_, rel);
        place(img, {0, 0, cairo_image_surface_get_width(img), cairo_image_surface_get_height(img)},
              scale, label(rel));
        cairo_surface_destroy(img);
    }
    // Loads the sheet's texture once and places the named frames in the order given. The sheet
    // comes from the res folder, unlike the play atlas that load() falls back on. An unknown name
    // throws, so a misspelt frame stops the run and does not leave a silent gap.
    void frames(const std::string& sheet, const std::vector<std::string>& names,
                double scale = 1.0) {
        // Trimmed frames show their kept part, from wherever the sheet's texture is.
        const std::string text = readText(root_ + "/res/" + sheet + ".plist");
        std::map<std::string, Rect> rects;
        for (const SheetEntry& e : readSheet(text))
            rects[e.name] = {e.rect.x, e.rect.y, e.rect.w, e.rect.h};
        cairo_surface_t* img = loadFile(root_ + "/res/" + sheetTexture(text));
        for (const auto& n : names) {
            auto it = rects.find(n);
            if (it == rects.end()) throw std::runtime_error("no frame " + n + " in " + sheet);
            place(img, it->second, scale, n);
        }
        cairo_surface_destroy(img);
    }
    // Does nothing while the cursor is still at the left margin, so two calls in a row leave no
    // empty band. Otherwise the row takes its tallest picture plus 22 for the labels: a picture
    // 100 high moves y_ down by 122.
    void newRow() {
        if (x_ > 10) {
            y_ += rowH_ + 22;
            x_ = 10;
            rowH_ = 0;
        }
    }
    // Gives the mock-ups the page's own context. They must leave its transform as they found it,
    // because the cells are drawn with the same one.
    cairo_t* cr() { return s_.cr(); }
    void write(const std::string& file) {
        if (cairo_surface_write_to_png(s_.surface(), file.c_str()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("cannot write " + file);
    }
    // Right edge at which cells wrap. It may be smaller than the surface width, which keeps a
    // column free beside the flow for other drawing.
    int limitX = 1200;

private:
    // Drops the folders: "ui1/dice1_1.png" becomes "dice1_1.png".
    static std::string label(const std::string& rel) {
        const auto slash = rel.find_last_of('/');
        return slash == std::string::npos ? rel : rel.substr(slash + 1);
    }
    double textW(const std::string& t, double size) {
        // The width depends on the font and size set in the context, so they are set before
        // measuring.
        useFont(s_.cr(), font_, size);
        return textWidth(s_.cr(), t);
    }
    // Draws the part r of img in a cell at the cursor, wrapping first if the cell does not fit,
    // and then moves the cursor right by the cell width plus 10.
    void place(cairo_surface_t* img, Rect r, double scale, const std::string& name) {
        const double w = r.w * scale, h = r.h * scale;
        // The label may widen the cell, but only up to 150. A picture 40 wide with a label of 90
        // gets a cell of 94; with a label of 200 it gets 150, and the text runs over the sides.
        const double cellW = std::max(w, std::min(150.0, textW(name, 10) + 4));
        // A cell wider than the whole row is still drawn, past limitX, since newRow() does nothing
        // at the margin.
        if (x_ + cellW > limitX) newRow();
        cairo_t* cr = s_.cr();
        // Checkerboard under the picture, so transparency shows.
        for (int cy = 0; cy < int(h); cy += 8)
            for (int cx = 0; cx < int(w); cx += 8) {
                // Neighbouring tiles differ by one in (cx + cy) / 8, so the two greys alternate in
                // both directions.
                setColor(cr, ((cx + cy) / 8) % 2 ? hex(0x555B69) : hex(0x4A4F5C));
                // The last tile is cut at the picture's edge: for a width of 20 the tile at 16 is
                // 4 wide.
                cairo_rectangle(cr, x_ + cx, y_ + cy, std::min(8.0, w - cx), std::min(8.0, h - cy));
                cairo_fill(cr);
            }
        cairo_save(cr);
        cairo_translate(cr, x_, y_);
        cairo_scale(cr, scale, scale);
        // The clip is given in unscaled picture units because the scale is already set. It hides
        // the rest of the texture, which the shift by -r.x and -r.y leaves lying around the frame.
        cairo_rectangle(cr, 0, 0, r.w, r.h);
        cairo_clip(cr);
        cairo_set_source_surface(cr, img, -r.x, -r.y);
        cairo_paint(cr);
        cairo_restore(cr);
        outlinedText(cr, font_, name, 10, x_ + cellW / 2, y_ + h + 9, pal::cream, pal::ink, 0);
        x_ += cellW + 10;
        // Only the picture's height counts here; newRow() adds the room for the label.
        rowH_ = std::max(rowH_, h);
    }
    std::string root_, font_;
    Surface s_;
    double x_ = 10, y_ = 10, rowH_ = 0;
};

// Fills the numbers of a into the pattern. With b given, b goes in first and stays the same:
// "diu%d_%d.png" with {1, 2} and 3 gives "diu3_1.png" and "diu3_2.png". The pattern therefore
// needs two %d with b and one without it. Names are cut at 63 characters.
std::vector<std::string> names(const char* pattern, std::vector<int> a, int b = -1) {
    std::vector<std::string> out;
    char buf[64];
    for (int v : a) {
        if (b < 0)
            std::snprintf(buf, sizeof buf, pattern, v);
        else
            std::snprintf(buf, sizeof buf, pattern, b, v);
        out.push_back(buf);
    }
    return out;
}

// The play screen as a layout might arrange it, at half size.
void mockScreen(cairo_t* cr, const std::string& root, double ox, double oy) {
    using namespace layout;
    const double k = 0.5;
    cairo_save(cr);
    cairo_translate(cr, ox, oy);
    cairo_scale(cr, k, k);
    auto put = [&](const std::string& rel, double x, double y,
                   double alpha = 1.0) {  // centre, design coords
        cairo_surface_t* img = load(root, rel);
        const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
        // Dividing by 2.0 keeps the half pixel of odd sizes. Only y goes through picY(); x is used
        // as it stands.
        cairo_set_source_surface(cr, img, x - w / 2.0, picY(y) - h / 2.0);
        cairo_paint_with_alpha(cr, alpha);
        cairo_surface_destroy(img);
    };
    // Painted from back to front, so a later call covers an earlier one where they overlap.
    put("ui4/bg_main.png", 320, 694);
    put("ui4/header_bar.png", 320, 1388 - 105);
    put("ui4/score_plate.png", 320, 1240);
    put("ui4/best_plate.png", 150, 1320);
    put("img_single/volume_on.png", 520, 1320);
    put("ui4/btn_restart.png", 600, 1320);
    put("ui4/duck_meter_frame.png", 300, 1070);
    put("img_single/progress2.png", 326, 1070);
    put("ui4/figure_plate.png", 80, 1070);
    put("img_single/man3.png", 80, 1080);
    put("ui4/duck_nest.png", 530, 1000);
    put("img_single/d_duck_play0.png", 530, 1040);
    put("ui4/board_panel.png", kBoardCx, kBoardCy);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) put("ui4/cell_slot.png", stationX(j), stationY(i));
    // The first index goes to stationY() and the second to stationX(). A 0 leaves the station
    // empty; other values choose the picture ui1/dice<value>_1.png.
    const int board[5][5] = {
        {1, 2, 0, 3, 3}, {4, 0, 2, 5, 6}, {0, 7, 1, 0, 2}, {3, 0, 0, 101, 0}, {0, 6, 0, 0, 5}};
    // Row 4 comes first, so the dice of a lower index lie over those of a higher one wherever
    // their pictures touch.
    for (int i = 4; i >= 0; --i)
        for (int j = 0; j < 5; ++j) {
            const int v = board[i][j];
            if (!v) continue;
            // Values 1 to 6 get the projection picture beneath them; 7 and the item 101 do not.
            if (v < 7) put("ui1/dice_projection.png", stationX(j), stationY(i));
            put("ui1/dice" + std::to_string(v) + "_1.png", stationX(j), stationY(i));
        }
    // Station row 3, column 2 is a 0 in the board above, so this prompt covers no die.
    put("img_single/tishi.png", stationX(2), stationY(3) - 3);
    put("ui4/tray_plate.png", 320, 300);
    // The tray pair sits 49 to either side of the plate's centre at 320.
    put("ui1/dice_projection.png", 271, 336);
    put("ui1/dice2_1.png", 271, 336);
    put("ui1/dice_projection.png", 369, 336);
    put("ui1/dice5_1.png", 369, 336);
    put("ui4/deco_lantern_left.png", 40, 1100);
    cairo_restore(cr);
}

// The first tutorial stage: the veil over a board, open at station 22.
void mockTutorial(cairo_t* cr, const std::string& root, double ox, double oy) {
    using namespace layout;
    cairo_save(cr);
    cairo_translate(cr, ox, oy);
    cairo_scale(cr, 0.5, 0.5);
    auto put = [&](const std::string& rel, double x, double y, double alpha = 1.0) {
        cairo_surface_t* img = load(root, rel);
        const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
        cairo_set_source_surface(cr, img, x - w / 2.0, picY(y) - h / 2.0);
        cairo_paint_with_alpha(cr, alpha);
        cairo_surface_destroy(img);
    };
    put("ui4/bg_main.png", 320, 694);
    put("ui4/board_panel.png", kBoardCx, kBoardCy);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) put("ui4/cell_slot.png", stationX(j), stationY(i));
    put("ui4/tray_plate.png", 320, 300);
    // Order matters here: at an alpha of about 0.69 the veil dims the board and the tray plate
    // painted before it, while the dice and the hand that follow keep their full colour.
    put("img_single/board_blackBox3.png", 320, 694, 175 / 255.0);
    put("ui1/dice_projection.png", 271, 336);
    put("ui1/dice2_1.png", 271, 336);
    put("ui1/dice_projection.png", 369, 336);
    put("ui1/dice1_1.png", 369, 336);
    put("img_single/zhi.png", 230 + 48, 330 - 60);
    cairo_restore(cr);
}

}  // namespace

// Writes two pages. The first is saved before the second is begun, so a picture missing from the
// kit page throws but leaves the first page on disk.
void writeContactSheet(const std::string& root, const std::string& font, const std::string& file) {
    Sheet s(root, font, 1560, 2500);
    // Keeps the cells left of 1190; the mock-ups drawn further down start at x 1210.
    s.limitX = 1190;
    s.heading("dice and items (ui1)");
    for (int v = 1; v <= 7; ++v) s.picture("ui1/dice" + std::to_string(v) + "_1.png");
    for (int v = 100; v <= 105; ++v) s.picture("ui1/dice" + std::to_string(v) + "_1.png");
    s.heading("chips, shadows, glows, prompt, hand");
    for (int v = 1; v <= 7; ++v) s.picture("ui1/fei" + std::to_string(v) + ".png");
    s.picture("ui1/dice_projection.png");
    s.picture("ui1/jintouying.png");
    s.picture("img_single/luminescence3_1.png", 0.6);
    s.picture("img_single/luminescence7_1.png", 0.6);
    s.picture("img_single/tishi.png");
    s.picture("img_single/zhi.png");
    s.picture("img_single/zhi1.png");
    s.picture("img_single/tap.png");
    s.heading("diu (throw), value 3");
    s.frames("diu", names("diu%d_%d.png", {1, 2, 3, 4, 5, 6, 7, 8}, 3));
    s.heading("bao (burst), value 4; suikuai (shatter), value 2");
    s.frames("baozha", names("bao%d_%d.png", {1, 2, 3, 4, 5, 6, 7, 8}, 4));
    s.frames("suikuai", names("suikuai%d_%d.png", {1, 6, 12, 18, 22, 26}, 2));
    s.heading("zhuand1 (spinning 7), huang (flash) value 6, h (merge glow) value 1");
    s.frames("shaizi", names("zhuand1_%d.png", {1, 12, 23, 34}));
    s.frames("guanghuang", names("huang%d_%d.png", {1, 3, 4, 7}, 6));
    s.frames("huang", names("h%d_%d.png", {1, 4, 8}, 1));
    s.heading("jin (chip shimmer), man, loading");
    s.frames("drop", names("jin%d_%d.png", {1, 3, 5, 7}, 5));
    s.frames("man", names("man%d.png", {1, 2, 3, 4, 5}));
    s.frames("loading", names("dice%d.png", {1, 2, 3, 4, 5, 6}), 0.8);
    s.heading("ufo, aircraft");
    s.frames("ufo", names("d_ufo_%d.png", {1, 4, 7, 15, 30}), 0.7);
    s.frames("AirCraft", names("aircraft%d.png", {1, 3, 5, 8}));
    s.heading("duck, duck play (half size), item icons and boards");
    s.picture("img_single/d_duck_play0.png", 0.7);
    s.frames("duckPlay", names("d_duck_play%d.png", {21, 24, 27}), 0.4);
    s.picture("img_single/d_shangxia_icon.png", 0.7);
    s.picture("img_single/d_ufo_icon.png", 0.7);
    s.picture("img_single/d_zuoyou_icon.png", 0.7);
    s.picture("img_single/d_ban1_1.png", 0.5);
    s.picture("img_single/d_ban2_2.png", 0.5);
    s.heading("buttons, stars, digits, fonts");
    s.picture("img_single/volume_on.png");
    s.picture("img_single/volume_oof.png");
    s.picture("ui4/btn_restart.png");
    s.picture("ui4/btn_close.png");
    s.picture("ui4/btn_ok.png", 0.7);
    s.picture("ui4/btn_video.png", 0.6);
    s.picture("ui4/star_on.png", 0.7);
    s.picture("ui4/star_off.png", 0.7);
    s.picture("ui4/count_7.png", 0.6);
    s.picture("fonts/Font0.png", 0.45);
    s.picture("fonts/Font1.png", 0.6);
    s.heading("panels (quarter size)");
    s.picture("ui4/panel_items.png", 0.3);
    s.picture("ui4/panel_gameover.png", 0.3);
    s.picture("ui4/ad_interstitial.png", 0.2);
    // The mock-ups take fixed positions and do not move the page's cursor, so they only have to
    // come before write().
    mockScreen(s.cr(), root, 1210, 20);
    mockTutorial(s.cr(), root, 1210, 740);
    s.write(file);

    // Second page: the UI kit, next to the first file ("x.png" -> "x-kit.png").
    Sheet k(root, font, 1400, 1500);
    k.limitX = 1390;
    k.heading("ui4 kit (half size)");
    for (const char* n : {"header_bar",
                          "score_plate",
                          "best_plate",
                          "trophy",
                          "tray_plate",
                          "duck_nest",
                          "duck_big",
                          "duck_meter_frame",
                          "figure_plate",
                          "board_panel",
                          "cell_slot",
                          "btn_restart",
                          "btn_close",
                          "btn_ok",
                          "btn_play",
                          "btn_video",
                          "btn_no_thanks",
                          "btn_rate",
                          "btn_download",
                          "panel_items",
                          "panel_gameover",
                          "panel_countdown",
                          "countdown_ring",
                          "count_3",
                          "star_on",
                          "star_off",
                          "panel_rate",
                          "ad_interstitial",
                          "ad_icon",
                          "txt_game_over",
                          "txt_score",
                          "txt_best",
                          "txt_new_best",
                          "txt_continue",
                          "txt_choose_item",
                          "txt_rate",
                          "logo",
                          "deco_lantern_left",
                          "deco_lantern_right",
                          "fx_rocket",
                          "fx_beam",
                          "fx_blast",
                          "fx_spark"})
        k.picture(std::string("ui4/") + n + ".png", 0.5);
    k.heading("house-ad frames, loading, particles (full size)");
    for (const char* n :
         {"img_single/overqvIncon.png", "img_single/game_icon.png",
          "img_single/tubiaobiankuang1.png", "ui6/load.png", "ui6/loding1.png", "ui1/0.png",
          "particle/spark.png", "particle/glow.png", "img_single/steak.png", "img_single/yuan.png"})
        k.picture(n, 1.0);
    std::string kitFile = file;
    const auto dot = kitFile.rfind(".png");
    // Anything after the last ".png" is dropped too, and a name without ".png" simply gets
    // "-kit.png" added.
    kitFile = (dot == std::string::npos ? kitFile : kitFile.substr(0, dot)) + "-kit.png";
    k.write(kitFile);
}

}  // namespace assetgen
